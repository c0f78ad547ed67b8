// The 8254 interval timer, channel 0 in mode 2 (rate generator). Only that
// mode is modelled: any mode written counts as mode 2. Channels 1 and 2 are
// not wired and read 0xFF.
#pragma once

#include <cstdint>

#include "machine/clock.h"

namespace pc {

constexpr uint16_t kPitChannel0Port = 0x40;  // channel 0 count / counter read
constexpr uint16_t kPitChannel1Port = 0x41;  // channel 1 (refresh), not wired
constexpr uint16_t kPitChannel2Port = 0x42;  // channel 2 (speaker), not wired
constexpr uint16_t kPitControlPort = 0x43;   // mode/command register
constexpr uint8_t kPitChannelMask = 0xC0;    // control bits 7..6: channel
constexpr uint8_t kPitAccessMask = 0x30;     // control bits 5..4: access, 00 = latch
constexpr uint8_t kPitAccessLowHigh = 0x30;  // low byte then high byte
constexpr uint32_t kPitMaxCount = 65536;     // a count of 0

struct Pit {
    bool running = false;         // counting (a full count was written since the control word)
    uint32_t period_clocks = kPitMaxCount;  // N of the period now running, 1..65536
    Clock period_start = 0;       // clock at which the running period began (counter = N)
    uint32_t pending_count = 0;   // count written without a control word, 0 = none
    bool write_high_next = false; // the next count byte written is the high byte
    uint8_t count_low = 0;        // the low byte already written
    bool waiting_for_count = false;  // a control word arrived, the count is incomplete
    bool latched = false;         // a latch command froze latched_value
    uint16_t latched_value = 0;   // the frozen counter
    bool read_high_next = false;  // the next counter byte read is the high byte
    EventId period_event = 0;     // the pending end of period
};

// Power-on: running at 65536 from clock 0, as the BIOS left it.
void pit_power_on(Pit& pit, Scheduler& sched);
void pit_write(Pit& pit, Scheduler& sched, uint16_t port, uint8_t value);
uint8_t pit_read(Pit& pit, const Scheduler& sched, uint16_t port);
// The period that began at period_start ended at clock at: reload, go on.
void pit_period_end(Pit& pit, Scheduler& sched, Clock at);
// The counter as a read would see it now (N down to 1; 65536 reads as 0).
uint16_t pit_counter(const Pit& pit, Clock now);

}  // namespace pc
