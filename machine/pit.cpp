// The 8254 channel 0: reload, counting, IRQ 0 at the end of every period.
#include "machine/pit.h"

namespace pc {

namespace {

uint32_t count_from(uint16_t raw) { return raw == 0 ? kPitMaxCount : raw; }

void start_period(Pit& pit, Scheduler& sched, Clock start) {
    pit.period_start = start;
    pit.period_event = sched_add(sched, start + pit.period_clocks, EventKind::kPitPeriodEnd);
}

void control_word(Pit& pit, Scheduler& sched, uint8_t value) {
    if ((value & kPitChannelMask) != 0) return;  // other channels are not wired
    if ((value & kPitAccessMask) == 0) {
        // A second latch before the first was read keeps the first.
        if (!pit.latched) {
            pit.latched = true;
            pit.latched_value = pit_counter(pit, sched.now);
            pit.read_high_next = false;
        }
        return;
    }
    // A new mode stops the counter until its count is complete, and resets
    // the read logic: a latch not yet read in full is dropped.
    pit.latched = false;
    pit.latched_value = pit_counter(pit, sched.now);
    sched_cancel(sched, pit.period_event);
    pit.period_event = 0;
    pit.running = false;
    pit.waiting_for_count = true;
    pit.pending_count = 0;
    pit.write_high_next = false;
    pit.read_high_next = false;
}

void count_byte(Pit& pit, Scheduler& sched, uint8_t value) {
    if (!pit.write_high_next) {
        pit.count_low = value;
        pit.write_high_next = true;
        return;
    }
    pit.write_high_next = false;
    uint32_t count = count_from(static_cast<uint16_t>(pit.count_low | value << 8));
    if (pit.waiting_for_count || !pit.running) {
        pit.waiting_for_count = false;
        pit.running = true;
        pit.period_clocks = count;
        // Counting starts on the clock after this write.
        start_period(pit, sched, sched.now + 1);
    } else {
        pit.pending_count = count;
    }
}

}  // namespace

void pit_power_on(Pit& pit, Scheduler& sched) {
    pit = Pit{};
    pit.running = true;
    start_period(pit, sched, 0);
}

uint16_t pit_counter(const Pit& pit, Clock now) {
    if (!pit.running) return pit.latched_value;
    if (now < pit.period_start) return static_cast<uint16_t>(pit.period_clocks);
    Clock into = now - pit.period_start;
    return static_cast<uint16_t>(pit.period_clocks - static_cast<uint32_t>(into % pit.period_clocks));
}

void pit_write(Pit& pit, Scheduler& sched, uint16_t port, uint8_t value) {
    if (port == kPitControlPort) {
        control_word(pit, sched, value);
    } else if (port == kPitChannel0Port) {
        count_byte(pit, sched, value);
    }
}

uint8_t pit_read(Pit& pit, const Scheduler& sched, uint16_t port) {
    if (port != kPitChannel0Port) return 0xFF;  // channels 1, 2 unwired; 0x43 is write-only
    uint16_t value = pit.latched ? pit.latched_value : pit_counter(pit, sched.now);
    bool high = pit.read_high_next;
    pit.read_high_next = !high;
    if (high) pit.latched = false;
    return static_cast<uint8_t>(high ? value >> 8 : value);
}

void pit_period_end(Pit& pit, Scheduler& sched, Clock at) {
    pit.period_event = 0;
    if (pit.pending_count != 0) {
        pit.period_clocks = pit.pending_count;
        pit.pending_count = 0;
    }
    start_period(pit, sched, at);
}

}  // namespace pc
