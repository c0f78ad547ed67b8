// The IRQ 0 handler on the PC: the PIT schedule at several tempos, the
// previous handler's rate, tempo changes, skipped ticks, the three hooking
// methods and the time query. Ticks are recorded by a test tick.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hardware/timer.h"
#include "hardware/timer_tick_work.h"
#include "platform/platform.h"
#include "tests/hardware/hardware_pc.h"

namespace hwtest {
namespace {

constexpr uint32_t kBiosPeriod = 65536;
constexpr uint32_t kInterruptFlag = 0x200;

struct TickRecord {
    uint32_t irq;        // interrupts delivered so far, this one included
    uint32_t bios;       // the BIOS tick count
    uint32_t time_base;
    uint32_t now;        // timer_now
    FarPointer stack;    // the stack the tick runs on
    FarPointer saved;    // the interrupted stack as the handler kept it
    uint32_t in_tick;
    uint32_t flags;      // the interrupt flag during the tick
};

std::vector<TickRecord> ticks;
std::function<void()> tick_extra;  // runs at the end of a recorded tick

uint32_t irqs_so_far() { return live_irq_count(); }

// Event index spans of timer_install and timer_remove calls.
std::vector<std::pair<size_t, size_t>> outside_spans;

void install_marked() {
    const size_t from = live_events().size();
    timer_install();
    outside_spans.push_back({from, live_events().size()});
}

void remove_marked() {
    const size_t from = live_events().size();
    timer_remove();
    outside_spans.push_back({from, live_events().size()});
}

void recording_tick() {
    const PlayerState& s = *state_anchor;
    TickRecord r{};
    r.irq = irqs_so_far();
    r.bios = bios_ticks();
    r.time_base = s.time_base;
    r.now = timer_now();
    r.stack = platform_current_stack();
    r.saved = {s.saved_stack_offset, s.saved_stack_selector};
    r.in_tick = s.in_tick;
    r.flags = platform_save_and_disable_interrupts();
    platform_restore_interrupts(r.flags);
    ticks.push_back(r);
    if (tick_extra) tick_extra();
}

// Sets up the timer state as player_start leaves it and routes ticks to the
// recorder; restores the player's tick at the end.
class TimerIsr : public ::testing::Test {
protected:
    void SetUp() override {
        ticks.clear();
        outside_spans.clear();
        tick_extra = nullptr;
        timer_set_tick_work(recording_tick);
    }
    void TearDown() override {
        timer_set_tick_work(nullptr);
        tick_extra = nullptr;
    }
    static PlayerState& prepare(uint32_t bpm, uint8_t method = 1) {
        PlayerState& s = fresh_state(true);
        s.tick_period = kTickPeriodDividend / bpm;
        s.timer_method = method;
        return s;
    }
};

// Installs, takes `interrupts` timer interrupts in the main flow, removes.
PcRun run_timer(uint32_t interrupts) {
    return run_program([interrupts] {
        install_marked();
        platform_enable_interrupts();
        while (irqs_so_far() < interrupts) platform_halt();
        platform_disable_interrupts();
        remove_marked();
    });
}

struct Schedule {
    std::vector<uint32_t> programmed;  // reload programmed by interrupt k (k from 1); 0 = 65536
    std::vector<bool> previous_called; // whether interrupt k called the previous handler
    std::vector<uint32_t> install_remove;  // reloads programmed by timer_install and timer_remove
    std::vector<uint32_t> stray;           // any other reload
};

// The PIT reloads (control 0x34, low, high) and the end-of-interrupt writes
// per interrupt: the handler sends one, the BIOS handler one more.
Schedule read_schedule(const std::vector<Event>& events) {
    Schedule s;
    uint32_t irq = 0;
    std::vector<uint32_t> eois;
    int pit_bytes = -1;
    uint32_t reload = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        bool outside = false;
        for (const auto& span : outside_spans) outside |= i >= span.first && i < span.second;
        if (e.kind == Kind::irq) {
            ++irq;
            eois.push_back(0);
            s.programmed.push_back(0xFFFFFFFF);
        } else if (e.kind == Kind::out8 && e.port == 0x43 && e.value == 0x34) {
            pit_bytes = 0;
            reload = 0;
        } else if (e.kind == Kind::out8 && e.port == 0x40 && pit_bytes >= 0) {
            reload |= e.value << (8 * pit_bytes);
            if (++pit_bytes == 2) {
                const uint32_t period = reload == 0 ? 0x10000 : reload;
                if (outside) {
                    s.install_remove.push_back(period);
                } else if (irq > 0 && s.programmed[irq - 1] == 0xFFFFFFFF) {
                    s.programmed[irq - 1] = period;
                } else {
                    s.stray.push_back(period);
                }
                pit_bytes = -1;
            }
        } else if (e.kind == Kind::out8 && e.port == 0x20 && e.value == 0x20 && irq > 0) {
            ++eois[irq - 1];
        }
    }
    for (uint32_t n : eois) s.previous_called.push_back(n == 2);
    return s;
}

struct TempoCase {
    uint32_t bpm;
    std::vector<uint32_t> pattern;  // programmed reloads, repeating
    uint32_t tick_every;            // interrupts per tick
};

class TimerIsrSchedule : public TimerIsr, public ::testing::WithParamInterface<TempoCase> {};

TEST_P(TimerIsrSchedule, PiecesTicksAndThePreviousHandlersRate) {
    const TempoCase c = GetParam();
    prepare(c.bpm);
    constexpr uint32_t kInterrupts = 24;
    const PcRun run = run_timer(kInterrupts);
    const Schedule s = read_schedule(run.events);
    ASSERT_EQ(s.programmed.size(), kInterrupts);
    std::vector<uint32_t> expected_programmed, expected_tick_irqs;
    for (uint32_t k = 0; k < kInterrupts; ++k) {
        expected_programmed.push_back(c.pattern[k % c.pattern.size()]);
        if (k % c.tick_every == 0) expected_tick_irqs.push_back(k + 1);
    }
    EXPECT_EQ(s.programmed, expected_programmed);
    std::vector<uint32_t> tick_irqs;
    for (const TickRecord& t : ticks) tick_irqs.push_back(t.irq);
    EXPECT_EQ(tick_irqs, expected_tick_irqs);
    // The previous handler runs whenever another 65536 counts have passed;
    // the first interrupt ends the 65536 of the installation.
    uint64_t elapsed = kBiosPeriod;
    std::vector<bool> expected_calls;
    for (uint32_t k = 0; k < kInterrupts; ++k) {
        const uint64_t before = k == 0 ? 0 : elapsed;
        if (k > 0) elapsed += expected_programmed[k - 1];
        expected_calls.push_back(elapsed / kBiosPeriod > before / kBiosPeriod);
    }
    EXPECT_EQ(s.previous_called, expected_calls);
    EXPECT_EQ(s.install_remove, (std::vector<uint32_t>{0x10000, 0x10000}));
    EXPECT_TRUE(s.stray.empty());
}

INSTANTIATE_TEST_SUITE_P(Tempos, TimerIsrSchedule,
                         ::testing::Values(TempoCase{125, {23868}, 1}, TempoCase{46, {64861}, 1},
                                           TempoCase{45, {65536, 766}, 2}, TempoCase{32, {65536, 27701}, 2},
                                           TempoCase{255, {11700}, 1}));

TEST_F(TimerIsr, At125BpmThePreviousHandlerRunsAtInterrupts1_4_7_10_12) {
    prepare(125);
    const PcRun run = run_timer(13);
    const Schedule s = read_schedule(run.events);
    std::vector<uint32_t> calls;
    for (uint32_t k = 0; k < s.previous_called.size(); ++k)
        if (s.previous_called[k]) calls.push_back(k + 1);
    EXPECT_EQ(calls, (std::vector<uint32_t>{1, 4, 7, 10, 12}));
    // The BIOS clock as each tick sees it: it has run once more at each call.
    std::vector<uint32_t> bios;
    for (const TickRecord& t : ticks) bios.push_back(t.bios);
    EXPECT_EQ(bios, (std::vector<uint32_t>{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 5, 5}));
}

struct TempoChangeCase {
    const char* name;
    uint32_t from_bpm, to_bpm;
    uint32_t at_tick;  // 1-based tick that carries the tempo command
    std::vector<uint32_t> programmed;
    std::vector<uint32_t> tick_irqs;
};

class TimerIsrTempoChange : public TimerIsr, public ::testing::WithParamInterface<TempoChangeCase> {};

TEST_P(TimerIsrTempoChange, TakesEffectOneIntervalLater) {
    const TempoChangeCase c = GetParam();
    PlayerState& state = prepare(c.from_bpm);
    tick_extra = [&] {
        if (ticks.size() == c.at_tick) state.tick_period = kTickPeriodDividend / c.to_bpm;
    };
    const PcRun run = run_timer(static_cast<uint32_t>(c.programmed.size()));
    EXPECT_EQ(read_schedule(run.events).programmed, c.programmed);
    std::vector<uint32_t> tick_irqs;
    for (const TickRecord& t : ticks) tick_irqs.push_back(t.irq);
    EXPECT_EQ(tick_irqs, c.tick_irqs);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TimerIsrTempoChange,
    ::testing::Values(TempoChangeCase{"From125To32", 125, 32, 3,
                                      {23868, 23868, 23868, 65536, 27701, 65536, 27701, 65536},
                                      {1, 2, 3, 4, 6, 8}},
                      TempoChangeCase{"From32To125", 32, 125, 1, {65536, 27701, 23868, 23868, 23868}, {1, 3, 4, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// A tick that outlasts two tick periods: the interrupts during it keep the
// accounting going but run no tick, and nothing is made up afterwards.
TEST_F(TimerIsr, TickStillRunningMakesTheNextOnesSkipped) {
    prepare(125);
    tick_extra = [] {
        if (ticks.size() != 1) return;
        platform_halt();
        platform_halt();
    };
    const PcRun run = run_timer(7);
    std::vector<uint32_t> tick_irqs;
    for (const TickRecord& t : ticks) tick_irqs.push_back(t.irq);
    EXPECT_EQ(tick_irqs, (std::vector<uint32_t>{1, 4, 5, 6, 7}));
    const Schedule s = read_schedule(run.events);
    EXPECT_EQ(s.programmed, std::vector<uint32_t>(7, 23868));
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_EQ(ticks[1].bios, 2u) << "the previous handler missed interrupt 4";
}

// Where the handler's steps fall in the trace: the previous handler, its own
// end of interrupt, the PIT's next period, the tick.
std::vector<size_t> chained_at;  // event index when the previous handler was entered
FarPointer bios_handler;

void chained_marker() {
    chained_at.push_back(live_events().size());
    platform_call_as_interrupt(bios_handler);
}

// In every interrupt: the previous handler (when due) runs before the
// handler's own end of interrupt, and that comes before the PIT is given its
// next period; the tick comes last.
TEST_F(TimerIsr, StepsRunInOrderChainEoiPitTick) {
    PlayerState& state = prepare(125);
    chained_at.clear();
    std::vector<size_t> tick_at;
    tick_extra = [&tick_at] { tick_at.push_back(live_events().size()); };
    const PcRun run = run_program([&] {
        timer_install();
        bios_handler = {state.old_timer_offset, state.old_timer_selector};
        const FarPointer marker = platform_handler_address(chained_marker);
        state.old_timer_offset = marker.offset;
        state.old_timer_selector = marker.selector;
        platform_enable_interrupts();
        while (live_irq_count() < 8) platform_halt();
        platform_disable_interrupts();
        state.old_timer_offset = bios_handler.offset;
        state.old_timer_selector = bios_handler.selector;
        timer_remove();
    });
    ASSERT_EQ(ticks.size(), 8u);
    ASSERT_GE(chained_at.size(), 2u);
    std::vector<size_t> irqs;
    for (size_t i = 0; i < run.events.size(); ++i)
        if (run.events[i].kind == Kind::irq) irqs.push_back(i);
    ASSERT_EQ(irqs.size(), 8u);
    size_t chained_seen = 0;
    for (size_t k = 0; k < irqs.size(); ++k) {
        SCOPED_TRACE("interrupt " + std::to_string(k + 1));
        const size_t end = k + 1 < irqs.size() ? irqs[k + 1] : tick_at[k];  // timer_remove follows
        const bool chained = chained_seen < chained_at.size() && chained_at[chained_seen] < end;
        const size_t from = chained ? chained_at[chained_seen++] : irqs[k];
        // What this interrupt wrote to the PIC and the PIT, in order.
        std::string steps;
        for (size_t i = irqs[k]; i < end; ++i) {
            const Event& e = run.events[i];
            if (i == from && chained) steps += "chain ";
            if (e.kind == Kind::out8 && e.port == 0x20) steps += "eoi ";
            // The recording tick's own counter latch (0x43 <- 0) is not a step.
            if (e.kind == Kind::out8 && (e.port == 0x40 || (e.port == 0x43 && e.value != 0))) steps += "pit ";
            if (i + 1 == tick_at[k]) steps += "tick ";
        }
        EXPECT_EQ(steps, chained ? "chain eoi eoi pit pit pit tick " : "eoi pit pit pit tick ");
    }
    EXPECT_EQ(chained_seen, chained_at.size());
}

TEST_F(TimerIsr, TickRunsOnThePrivateStackWithInterruptsEnabled) {
    PlayerState& state = prepare(125);
    FarPointer main_stack{};
    FarPointer after{};
    uint32_t in_tick_after = 1;
    const PcRun run = run_program([&] {
        main_stack = platform_current_stack();
        timer_install();
        platform_enable_interrupts();
        platform_halt();
        platform_halt();
        after = platform_current_stack();
        in_tick_after = state.in_tick;
        platform_disable_interrupts();
        timer_remove();
    });
    ASSERT_EQ(ticks.size(), 2u);
    const uint32_t top = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(state.isr_stack + sizeof state.isr_stack));
    for (const TickRecord& t : ticks) {
        EXPECT_EQ(t.stack.offset, top);
        EXPECT_EQ(t.stack.selector, state.data_selector);
        EXPECT_EQ(t.saved.offset, main_stack.offset);
        EXPECT_EQ(t.saved.selector, main_stack.selector);
        EXPECT_EQ(t.in_tick, 1u);
        EXPECT_EQ(t.flags & kInterruptFlag, kInterruptFlag);
    }
    EXPECT_EQ(after.offset, main_stack.offset);
    EXPECT_EQ(after.selector, main_stack.selector);
    EXPECT_EQ(in_tick_after, 0u);
}

// time_base starts so that it reads -tick_period at the first tick and 0 at
// the second; timer_now never goes back, across period ends included.
TEST_F(TimerIsr, TimerNowNeverGoesBack) {
    PlayerState& state = prepare(125);
    std::vector<uint32_t> reads;
    const PcRun run = run_program([&] {
        install_marked();
        platform_enable_interrupts();
        while (irqs_so_far() < 5) reads.push_back(timer_now());
        platform_disable_interrupts();
        timer_remove();
    });
    ASSERT_GE(ticks.size(), 4u);
    EXPECT_EQ(ticks[0].time_base, 0u - state.tick_period);
    EXPECT_EQ(ticks[1].time_base, 0u);
    ASSERT_GT(reads.size(), 1000u);
    uint32_t backwards = 0;
    for (size_t i = 1; i < reads.size(); ++i) {
        if (static_cast<int32_t>(reads[i] - reads[i - 1]) < 0) {
            ++backwards;
            ADD_FAILURE() << "read " << i << ": " << reads[i - 1] << " then " << reads[i];
        }
    }
    EXPECT_EQ(backwards, 0u);
    // The reads end inside the fifth period: after the installation period
    // of 65536, three whole ones of 23868 and part of two more.
    const int64_t span = static_cast<int32_t>(reads.back() - reads.front());
    EXPECT_GT(span, 65536 + 3 * 23868);
    EXPECT_LE(span, 65536 + 5 * 23868);
}

struct MethodCase {
    uint8_t method;
    std::vector<Event> install;  // software interrupts made by timer_install
    std::vector<Event> remove;   // and by timer_remove
};

Event service(uint8_t vector, uint32_t eax) { return {0, Kind::interrupt, vector, eax}; }

FarPointer dos_get_vector8() {
    RegisterBlock regs;
    regs.eax = 0x3508;
    platform_interrupt(0x21, regs);
    return {regs.ebx, regs.es};
}

std::vector<Event> services_between(const std::vector<Event>& events, size_t from, size_t to) {
    std::vector<Event> out;
    for (size_t i = from; i < to; ++i)
        if (events[i].kind == Kind::interrupt) out.push_back({0, Kind::interrupt, events[i].port, events[i].value});
    return out;
}

class TimerIsrMethod : public TimerIsr, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(TimerIsrMethod, InstallsAndRestoresVector8) {
    const MethodCase c = GetParam();
    const bool hooks = !c.install.empty();
    PlayerState& state = prepare(125, c.method);
    FarPointer before{}, during{}, after{}, isr{};
    size_t marks[4] = {};
    uint32_t bios_at_remove = 0, bios_at_end = 0;
    const PcRun run = run_program([&] {
        before = dos_get_vector8();
        isr = platform_handler_address(timer_isr);
        marks[0] = live_events().size();
        install_marked();
        marks[1] = live_events().size();
        during = dos_get_vector8();
        platform_enable_interrupts();
        for (int i = 0; i < 3; ++i) platform_halt();
        platform_disable_interrupts();
        bios_at_remove = bios_ticks();
        marks[2] = live_events().size();
        remove_marked();
        marks[3] = live_events().size();
        after = dos_get_vector8();
        platform_enable_interrupts();
        for (int i = 0; i < 3; ++i) platform_halt();
        bios_at_end = bios_ticks();
    });
    const auto installs = services_between(run.events, marks[0], marks[1]);
    const auto removes = services_between(run.events, marks[2], marks[3]);
    ASSERT_EQ(installs.size(), c.install.size());
    ASSERT_EQ(removes.size(), c.remove.size());
    for (size_t i = 0; i < installs.size(); ++i) {
        EXPECT_EQ(installs[i].port, c.install[i].port);
        EXPECT_EQ(installs[i].value, c.install[i].value);
    }
    for (size_t i = 0; i < removes.size(); ++i) {
        EXPECT_EQ(removes[i].port, c.remove[i].port);
        EXPECT_EQ(removes[i].value, c.remove[i].value);
    }
    const FarPointer expected_during = hooks ? isr : before;
    EXPECT_EQ(during.offset, expected_during.offset);
    EXPECT_EQ(during.selector, expected_during.selector);
    EXPECT_EQ(after.offset, before.offset);
    EXPECT_EQ(after.selector, before.selector);
    if (hooks) {
        EXPECT_EQ(state.old_timer_offset, before.offset);
        EXPECT_EQ(state.old_timer_selector, before.selector);
    }
    EXPECT_EQ(ticks.size(), hooks ? 3u : 0u);
    // The PIT is programmed to 65536 either way, and afterwards the BIOS
    // takes every interrupt itself, one BIOS tick each.
    const Schedule s = read_schedule(run.events);
    EXPECT_EQ(s.install_remove, (std::vector<uint32_t>{0x10000, 0x10000}));
    EXPECT_EQ(bios_at_end - bios_at_remove, 3u);
    std::vector<int64_t> irq_clocks;
    for (size_t i = marks[3]; i < run.events.size(); ++i)
        if (run.events[i].kind == Kind::irq) irq_clocks.push_back(run.events[i].clock);
    ASSERT_EQ(irq_clocks.size(), 3u);
    EXPECT_EQ(irq_clocks[2] - irq_clocks[1], 65536);
}

INSTANTIATE_TEST_SUITE_P(Methods, TimerIsrMethod,
                         ::testing::Values(MethodCase{0, {service(0x31, 0x0204), service(0x31, 0x0205)}, {service(0x31, 0x0205)}},
                                           MethodCase{1, {service(0x21, 0x3508), service(0x21, 0x2508)}, {service(0x21, 0x2508)}},
                                           MethodCase{2, {service(0x61, 0x4A00), service(0x61, 0x4B00)}, {service(0x61, 0x4B00)}},
                                           MethodCase{3, {}, {}}));

}  // namespace
}  // namespace hwtest
