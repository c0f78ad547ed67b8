// The 8254 channel 0 as a device: a state, a sequence of port accesses at
// given clocks, then what the counter reads.
#include <gtest/gtest.h>

#include <memory>

#include "machine/pit.h"

namespace {

using namespace pc;

constexpr uint8_t kModeRate = 0x34;  // channel 0, low then high byte, mode 2
constexpr uint8_t kLatch = 0x00;

struct PitBench {
    std::unique_ptr<Scheduler> sched = std::make_unique<Scheduler>();
    Pit pit;

    PitBench() { pit_power_on(pit, *sched); }
    void program(uint16_t count) {
        pit_write(pit, *sched, kPitControlPort, kModeRate);
        pit_write(pit, *sched, kPitChannel0Port, static_cast<uint8_t>(count));
        pit_write(pit, *sched, kPitChannel0Port, static_cast<uint8_t>(count >> 8));
    }
    uint8_t read() { return pit_read(pit, *sched, kPitChannel0Port); }
    uint16_t read_word() {
        const uint8_t low = read();
        return static_cast<uint16_t>(low | read() << 8);
    }
};

// A latch read only half (its low byte) and then a new mode: the control word
// resets the read logic, so the next reads give the new count's counter, low
// byte first, not what the old latch froze.
TEST(Pit, ControlWordDropsAHalfReadLatch) {
    PitBench b;
    b.sched->now = 100;
    b.program(1000);  // counting from clock 101
    b.sched->now = 400;
    pit_write(b.pit, *b.sched, kPitControlPort, kLatch);  // freezes 1000 - 299 = 701
    EXPECT_EQ(b.read(), 701 & 0xFF);
    b.program(500);  // counting from clock 401
    b.sched->now = 451;
    EXPECT_EQ(b.read_word(), 450);
    // And a latch after it freezes the new counter.
    pit_write(b.pit, *b.sched, kPitControlPort, kLatch);
    b.sched->now = 461;
    EXPECT_EQ(b.read_word(), 450);
    EXPECT_EQ(b.read_word(), 440) << "the latch is read: live again";
}

// A second latch command before the first latch is read keeps the first.
TEST(Pit, SecondLatchKeepsTheFirst) {
    PitBench b;
    b.program(1000);  // counting from clock 1
    b.sched->now = 11;
    pit_write(b.pit, *b.sched, kPitControlPort, kLatch);
    b.sched->now = 21;
    pit_write(b.pit, *b.sched, kPitControlPort, kLatch);
    EXPECT_EQ(b.read_word(), 990);
}

}  // namespace
