// Song flow and timing: position jump, pattern break, loop and delay, speed
// and tempo, and the sync value the caller polls.
#include "player/effect_handlers.h"

namespace {

constexpr uint8_t kTempoFrom = 0x20;  // parameters from 32 up are a tempo in BPM

}  // namespace

EFFECT_HANDLER(effect_position_jump) {
    state.next_order = state.cell_param;
    state.next_row = 0;
}

// A jump already pending in a lower channel keeps its order; the row is
// read as two decimal digits.
EFFECT_HANDLER(effect_pattern_break) {
    if (state.next_order == kNone32) state.next_order = state.order + 1;
    state.next_row = 10u * param_x(state) + param_y(state);
}

EFFECT_HANDLER(effect_pattern_loop) {
    uint8_t y = param_y(state);
    if (y == 0) {
        channel.loop_row = uint8_t(state.row);
        return;
    }
    channel.loop_count = uint8_t(channel.loop_count + 1);
    if (channel.loop_count <= y) {
        state.next_row = channel.loop_row;
        state.next_order = state.order;
    } else {
        // A later loop end without its own start comes back to the next row.
        channel.loop_count = 0;
        channel.loop_row = uint8_t(state.row + 1);
    }
}

EFFECT_HANDLER(effect_pattern_delay) { state.pattern_delay = state.cell_param; }

// The timer takes the new tick_period up from its next interrupt by itself.
EFFECT_HANDLER(effect_speed_tempo) {
    if (state.cell_param >= kTempoFrom) {
        state.tick_period = kTickPeriodDividend / state.cell_param;
    } else if (state.cell_param != 0) {
        state.speed = state.cell_param;
    }
}

EFFECT_HANDLER(effect_sync) { state.sync_value = state.cell_param; }
