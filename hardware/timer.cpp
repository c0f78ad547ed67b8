// The IRQ 0 handler: the PIT runs in pieces of at most max_pit_period
// counts, a player tick starts every tick_period counts, and the previous
// handler (the BIOS clock) is still fed once per 65536 counts on average.
#include "hardware/timer.h"

#include "hardware/gf1.h"
#include "hardware/timer_hook.h"
#include "hardware/timer_tick_work.h"
#include "platform/platform.h"
#include "player/player_state.h"
#include "player/sequencer.h"

namespace {

constexpr uint16_t kPitChannel0 = 0x40;    // PIT channel 0 counter
constexpr uint16_t kPitControl = 0x43;     // PIT mode/command register
constexpr uint8_t kPitRateGenerator = 0x34; // channel 0, low then high byte, mode 2, binary
constexpr uint8_t kPitLatch0 = 0x00;       // latch channel 0's count
constexpr uint16_t kPicCommand = 0x20;     // 8259 command port
constexpr uint8_t kPicEoi = 0x20;          // non-specific end of interrupt

constexpr uint32_t kBiosPeriodClocks = 0x10000;  // the BIOS clock's period, 65536
constexpr uint32_t kTimeBaseStart = 0xFFFF0000;  // time_base reaches 0 at the second tick

void timer_player_tick() {
    gf1_update_voices();
    player_tick();
}

TimerTickWork tick_work = timer_player_tick;  // replaced only by tests

void timer_program_pit(uint32_t period_clocks) {
    platform_out8(kPitControl, kPitRateGenerator);
    platform_out8(kPitChannel0, static_cast<uint8_t>(period_clocks & 0xFF));
    platform_out8(kPitChannel0, static_cast<uint8_t>((period_clocks >> 8) & 0xFF));
}

// Runs on isr_stack. Further timer interrupts may arrive during the tick;
// in_tick keeps them from starting another.
void timer_run_tick() {
    platform_enable_interrupts();
    tick_work();
    platform_disable_interrupts();
}

void timer_tick_on_private_stack(PlayerState& state) {
    state.in_tick = 1;
    const FarPointer interrupted = platform_current_stack();
    state.saved_stack_offset = interrupted.offset;
    state.saved_stack_selector = interrupted.selector;
    // The flat data segment has base 0: the stack's offset is its address.
    const uint8_t* stack_end = state.isr_stack + sizeof(state.isr_stack);
    const FarPointer stack_top{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stack_end)), state.data_selector};
    platform_call_on_stack(stack_top, timer_run_tick);
    state.in_tick = 0;
}

}  // namespace

void timer_set_tick_work(TimerTickWork work) { tick_work = work != nullptr ? work : timer_player_tick; }

void timer_install() {
    PlayerState& state = *state_anchor;
    state.data_selector = platform_data_selector();
    state.tick_countdown = 0;
    state.bios_accumulator = 0;
    state.in_tick = 0;
    state.pit_period = kBiosPeriodClocks;
    state.time_base = kTimeBaseStart - state.tick_period;
    timer_hook_vector(state);
    timer_program_pit(state.pit_period);
}

void timer_remove() {
    timer_unhook_vector(*state_anchor);
    timer_program_pit(kBiosPeriodClocks);
}

void timer_isr() {
    PlayerState& state = *state_anchor;
    state.time_base += state.pit_period;
    state.bios_accumulator += state.pit_period;
    if (state.bios_accumulator >= kBiosPeriodClocks) {
        state.bios_accumulator -= kBiosPeriodClocks;
        platform_call_as_interrupt({state.old_timer_offset, state.old_timer_selector});
    }
    platform_out8(kPicCommand, kPicEoi);
    // A countdown equal to max_pit_period is used up as well: refilled.
    if (state.tick_countdown > state.max_pit_period) {
        state.tick_countdown -= state.max_pit_period;
    } else {
        state.tick_countdown = state.tick_period;
    }
    state.pit_period = state.tick_countdown < state.max_pit_period ? state.tick_countdown : state.max_pit_period;
    timer_program_pit(state.pit_period);
    // Only a refill makes the countdown equal tick_period; a tick still
    // running then makes this one skipped, not deferred.
    if (state.tick_countdown == state.tick_period && state.in_tick == 0) timer_tick_on_private_stack(state);
}

uint32_t timer_now() {
    const PlayerState& state = *state_anchor;
    const uint32_t saved_flags = platform_save_and_disable_interrupts();
    platform_out8(kPitControl, kPitLatch0);
    const uint32_t low = platform_in8(kPitChannel0);
    const uint32_t high = platform_in8(kPitChannel0);
    const uint32_t period = state.pit_period;
    const uint32_t base = state.time_base;
    platform_restore_interrupts(saved_flags);
    // A counter loaded with 0 (65536) reads 0 until its first count; taken
    // as read it would put the time 65536 counts ahead for that moment, and
    // the next read would go back.
    uint32_t counter = low | (high << 8);
    if (counter == 0) counter = kBiosPeriodClocks;
    return base + period - counter;
}
