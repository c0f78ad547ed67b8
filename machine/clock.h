// The master clock and the event scheduler: one integer timeline in PIT
// input clocks, events ordered by (time, insertion sequence).
#pragma once

#include <cstdint>

#include "machine/pc.h"

namespace pc {

constexpr Clock kNever = INT64_MAX;
constexpr Clock kAlways = INT64_MIN;

// What an event does when it fires; the PC dispatches on it.
enum class EventKind : uint8_t {
    kPitPeriodEnd,  // channel 0 reached the end of a period
    kVgaRetrace,    // a vertical retrace begins
    kRunLimit,      // the virtual-time bound of the run
};

struct Event {
    Clock time = 0;     // clock at which it fires
    uint64_t seq = 0;   // insertion order, breaks ties between equal times
    EventKind kind = EventKind::kRunLimit;
};

using EventId = uint64_t;  // the event's seq; 0 = none
constexpr int kMaxEvents = 16;

struct Scheduler {
    Clock now = 0;                  // the current clock
    // The first clock at which a platform call must look at events and
    // interrupts: the earliest event's, or every clock while the CPU would
    // take an interrupt. A port access compares it alone.
    Clock attention = kNever;
    Clock next_time = kNever;       // time of the earliest event, kNever if none
    Clock hold = kNever;            // kAlways while the CPU would take an interrupt
    Event heap[kMaxEvents] = {};    // binary min-heap on (time, seq)
    int size = 0;                   // events in the heap
    uint64_t next_seq = 1;          // seq of the next event added
};

EventId sched_add(Scheduler& s, Clock time, EventKind kind);
// Removes a pending event; an id that already fired or is 0 does nothing.
void sched_cancel(Scheduler& s, EventId id);
// Removes and returns the earliest event; the heap must not be empty.
Event sched_pop(Scheduler& s);
// Whether the CPU would take an interrupt now, kept in `attention`.
void sched_hold(Scheduler& s, bool interrupt_waiting);

}  // namespace pc
