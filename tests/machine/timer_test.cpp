// PIT periods, the BIOS tick count and IRQ 0 delivery on a running PC.
#include "tests/machine/machine_fixture.h"

namespace {

using namespace machine_test;

uint32_t g_count = 0;       // the count the program programs
int g_halts = 0;            // halts the program makes before exiting
uint32_t g_second_count = 0;  // count written later without a control word, 0 = none

void eoi_handler() { platform_out8(0x20, 0x20); }

void periods_program() {
    set_vector_dos(8, platform_handler_address(eoi_handler));
    program_pit(g_count);
    platform_enable_interrupts();
    for (int i = 0; i < g_halts; ++i) {
        platform_halt();
        if (i == 0 && g_second_count != 0) {
            platform_out8(0x40, static_cast<uint8_t>(g_second_count));
            platform_out8(0x40, static_cast<uint8_t>(g_second_count >> 8));
        }
    }
    terminate(0);
}

class TimerTest : public PcTest {};

// The clock of the last "out8 0040" before the first IRQ: the high byte.
pc::Clock high_byte_clock(const std::vector<TraceEntry>& outs) {
    pc::Clock last = -1;
    for (const TraceEntry& e : outs)
        if (e.a == 0x40 && last < 0) last = e.clock + 1;  // the high byte follows the low
    return last;
}

TEST_F(TimerTest, IrqPeriodsEqualProgrammedCounts) {
    struct Case { uint32_t written; uint32_t period; };
    const Case cases[] = {{1000, 1000}, {23868, 23868}, {2, 2}, {0, 65536}, {65535, 65535}};
    for (const Case& c : cases) {
        make();
        g_count = c.written;
        g_halts = 6;
        g_second_count = 0;
        ASSERT_EQ(run(periods_program).exit_code, 0);
        auto irqs = irq_clocks();
        ASSERT_EQ(irqs.size(), 6u) << c.written;
        // Counting starts on the clock after the high byte; IRQ N clocks later.
        EXPECT_EQ(irqs[0], high_byte_clock(entries("out8")) + 1 + c.period) << c.written;
        for (size_t i = 1; i < irqs.size(); ++i) EXPECT_EQ(irqs[i] - irqs[i - 1], c.period) << c.written;
    }
}

TEST_F(TimerTest, CountWithoutControlWordTakesEffectAtPeriodEnd) {
    g_count = 5000;
    g_second_count = 3000;
    g_halts = 5;
    ASSERT_EQ(run(periods_program).exit_code, 0);
    auto irqs = irq_clocks();
    ASSERT_EQ(irqs.size(), 5u);
    // Written during the second period: that one still runs 5000.
    const pc::Clock expected_gaps[] = {5000, 3000, 3000, 3000};
    for (size_t i = 1; i < irqs.size(); ++i) EXPECT_EQ(irqs[i] - irqs[i - 1], expected_gaps[i - 1]) << i;
}

uint16_t g_latched[3];
pc::Clock g_latch_clock[3];

void latch_program() {
    program_pit(1000);
    for (int i = 0; i < 3; ++i) {
        // Spin a little between the latches: each port access is one clock.
        for (int k = 0; k < 100 + 400 * i; ++k) platform_in8(0x80);
        g_latch_clock[i] = pc::pc_clock(*pc::pc_bound());
        platform_out8(0x43, 0x00);
        uint8_t lo = platform_in8(0x40);
        uint8_t hi = platform_in8(0x40);
        g_latched[i] = static_cast<uint16_t>(lo | hi << 8);
    }
    terminate(0);
}

TEST_F(TimerTest, LatchedCounterRunsDownFromTheCount) {
    ASSERT_EQ(run(latch_program).exit_code, 0);
    pc::Clock start = -1;
    for (const TraceEntry& e : entries("out8"))
        if (e.a == 0x40) start = e.clock + 1;  // clock after the high byte
    ASSERT_GT(start, 0);
    for (int i = 0; i < 3; ++i) {
        pc::Clock into = (g_latch_clock[i] - start) % 1000;
        EXPECT_EQ(g_latched[i], 1000 - into) << i;
    }
}

void bios_ticks_program() {
    platform_enable_interrupts();
    for (int i = 0; i < g_halts; ++i) platform_halt();
    terminate(0);
}

TEST_F(TimerTest, BiosTickCountAdvancesOncePer65536Clocks) {
    g_halts = 4;
    ASSERT_EQ(run(bios_ticks_program).exit_code, 0);
    auto irqs = irq_clocks();
    ASSERT_EQ(irqs.size(), 4u);
    for (size_t i = 0; i < irqs.size(); ++i) EXPECT_EQ(irqs[i], static_cast<pc::Clock>(65536 * (i + 1)));
    EXPECT_EQ(pc::memory_read32(machine->mem, pc::kBiosTickCount), 4u);
    EXPECT_EQ(machine->mem.low[pc::kBiosMidnightFlag], 0);
    // The BIOS acknowledges through the real port: one EOI per interrupt.
    int eois = 0;
    for (const TraceEntry& e : entries("out8")) eois += (e.a == 0x20 && e.b == 0x20);
    EXPECT_EQ(eois, 4);
}

TEST_F(TimerTest, BiosTickCountRollsOverAtMidnight) {
    struct Case { uint32_t before; int halts; uint32_t after; uint8_t flag; };
    const Case cases[] = {{0x1800AE, 1, 0x1800AF, 0}, {0x1800AF, 1, 0, 1}, {0x1800AF, 3, 2, 1}};
    for (const Case& c : cases) {
        make();
        pc::memory_write32(machine->mem, pc::kBiosTickCount, c.before);
        g_halts = c.halts;
        ASSERT_EQ(run(bios_ticks_program).exit_code, 0);
        EXPECT_EQ(pc::memory_read32(machine->mem, pc::kBiosTickCount), c.after) << c.before;
        EXPECT_EQ(machine->mem.low[pc::kBiosMidnightFlag], c.flag) << c.before;
    }
}

void halt_disabled_program() {
    platform_disable_interrupts();
    platform_halt();
    terminate(0);
}

void halt_in_service_handler() { platform_enable_interrupts(); platform_halt(); }

void halt_in_service_program() {
    set_vector_dos(8, platform_handler_address(halt_in_service_handler));
    platform_enable_interrupts();
    platform_halt();
    terminate(0);
}

TEST_F(TimerTest, HaltWithNothingToWakeIsFatal) {
    void (*programs[])() = {halt_disabled_program, halt_in_service_program};
    for (auto program : programs) {
        make();
        pc::RunResult r = run(program);
        EXPECT_TRUE(r.fault);
        EXPECT_EQ(r.exit_code, pc::kFaultExitCode);
        EXPECT_FALSE(r.error.empty());
    }
}

}  // namespace

namespace {

using namespace machine_test;

int g_user_ticks = 0;
uint32_t g_count_seen_by_user = 0;
void user_tick() {
    ++g_user_ticks;
    // The BIOS has counted the tick before it calls INT 1Ch.
    g_count_seen_by_user = *reinterpret_cast<uint32_t*>(platform_linear(0x46C));
}

void user_tick_program() {
    set_vector_dos(0x1C, platform_handler_address(user_tick));
    platform_enable_interrupts();
    for (int i = 0; i < 3; ++i) platform_halt();
    terminate(0);
}

class BiosUserTick : public PcTest {};

TEST_F(BiosUserTick, BiosCallsInt1cOncePerTickAfterCounting) {
    g_user_ticks = 0;
    ASSERT_EQ(run(user_tick_program).exit_code, 0);
    EXPECT_EQ(g_user_ticks, 3);
    EXPECT_EQ(g_count_seen_by_user, 3u);
}

}  // namespace
