// The PC's insides, for the machine's own files and for tests that inspect
// device state: every device of one PC in one struct.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/bios.h"
#include "machine/bus.h"
#include "machine/card_slot.h"
#include "machine/clock.h"
#include "machine/cpu.h"
#include "machine/dos.h"
#include "machine/dpmi.h"
#include "machine/handlers.h"
#include "machine/int61.h"
#include "machine/memory.h"
#include "machine/pc.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/trace.h"
#include "machine/vga.h"

namespace pc {

constexpr uint8_t kWholeWayTraced = 1;  // a trace sink is attached
constexpr uint8_t kWholeWayStop = 2;    // pc_request_stop was called

struct Pc {
    Config config;                 // as created
    Scheduler sched;               // the clock and pending events
    Cpu cpu;                       // interrupt flag, stack, nesting
    Memory mem;                    // low megabyte and DPMI arena
    Pic pic;                       // 8259, IRQ 0
    Pit pit;                       // 8254 channel 0
    Vga vga;                       // DAC, timing, mode
    VectorTable vectors;           // protected-mode interrupt vectors
    HandlerTable handlers;         // the program's handlers by far pointer
    Dpmi dpmi;                     // arena bookkeeping
    CardSlot slot;                 // the GF1 card, if any
    BusMap bus;                    // who answers each port, for what is in the slot
    Trace trace;                   // the trace sink
    FrameSink frame_sink;          // receives each retrace's frame
    std::vector<uint8_t> screen_rgb;  // the last screen image built, 320 x 200 x 3
    uint64_t screen_rgb_version = UINT64_MAX;  // the screen version it shows; none yet
    // What sends every platform call the whole way (kWholeWay...), in one
    // word for the quick way to read; atomic, since a signal handler may
    // ask for the stop.
    std::atomic<uint8_t> whole_way{0};
    EventId limit_event = 0;       // the run's time bound, if any
    bool running = false;          // inside pc_run
};

// The PC the platform functions act on during a run (nullptr outside).
Pc* pc_bound();
// Binds the platform to pc outside pc_run, for device tests that call the
// platform directly; pass nullptr to unbind.
void pc_bind(Pc* pc);

// Runs one due event (the clock already at or past its time).
void pc_dispatch_event(Pc& pc, const Event& event);

}  // namespace pc
