// Panning commands of the effect and volume columns; slides saturate at 0
// (left) and 255 (right).
#include "player/effect_handlers.h"

namespace {

constexpr uint8_t kCoarseUnit = 17;  // nibble into both nibbles: 0x0F -> 0xFF

}  // namespace

EFFECT_HANDLER(effect_set_panning) { store_panning(channel, state.cell_param); }

// Effect E8y reads the parameter, column C its nibble.
EFFECT_HANDLER(effect_coarse_panning) { store_panning(channel, uint8_t(kCoarseUnit * param_y(state))); }

EFFECT_HANDLER(volcol_coarse_panning) { store_panning(channel, uint8_t(kCoarseUnit * (state.cell_volume & 0x0F))); }

EFFECT_HANDLER(effect_pan_slide_setup) {
    if (state.cell_param != 0) channel.pan_slide_mem = state.cell_param;
}

// High nibble: to the left by it; otherwise to the right by the whole byte.
EFFECT_HANDLER(effect_pan_slide_step) {
    uint8_t v = channel.panning;
    uint8_t m = channel.pan_slide_mem;
    if (!state.first_tick) v = (m >> 4) != 0 ? panning_down(v, m >> 4) : panning_up(v, m);
    store_panning(channel, v);
}

EFFECT_HANDLER(volcol_pan_slide_left_step) {
    uint8_t v = channel.panning;
    if (!state.first_tick) v = panning_down(v, channel.volcol_param);
    store_panning(channel, v);
}

EFFECT_HANDLER(volcol_pan_slide_right_step) {
    uint8_t v = channel.panning;
    if (!state.first_tick) v = panning_up(v, channel.volcol_param);
    store_panning(channel, v);
}
