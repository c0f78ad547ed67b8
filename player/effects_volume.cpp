// Volume commands of the effect and volume columns, and the song's global
// volume. Every change saturates at 0 and 64.
#include "player/effect_handlers.h"

namespace {

constexpr uint8_t kVolumeColumnFull = 5;  // column 5 sets 64 whatever its nibble

// High nibble set: slide up by it; otherwise down by the whole byte, so with
// both nibbles set the upward slide wins.
uint8_t slide(uint8_t v, uint8_t memory) {
    return (memory >> 4) != 0 ? volume_up(v, memory >> 4) : volume_down(v, memory);
}

}  // namespace

EFFECT_HANDLER(effect_set_volume) {
    store_volume(channel, state.cell_param < kVolumeMax ? state.cell_param : kVolumeMax);
}

// One handler for columns 1..5: the command nibble gives the sixteens.
EFFECT_HANDLER(volcol_set_volume) {
    uint8_t n = channel.volume_command;
    store_volume(channel, n == kVolumeColumnFull ? kVolumeMax : uint8_t(16 * (n - 1) + state.cell_volume));
}

// Shared by effects 5, 6 and A, and so is the memory.
EFFECT_HANDLER(effect_volume_slide_setup) {
    if (state.cell_param != 0) channel.vol_slide_mem = state.cell_param;
}

EFFECT_HANDLER(effect_volume_slide_step) {
    uint8_t v = channel.volume;
    if (!state.first_tick) v = slide(v, channel.vol_slide_mem);
    store_volume(channel, v);
}

// Columns 6, 7, D and E: no memory, a zero nibble is stored too.
EFFECT_HANDLER(volcol_param_store) { channel.volcol_param = state.cell_volume; }

EFFECT_HANDLER(volcol_slide_down_step) {
    uint8_t v = channel.volume;
    if (!state.first_tick) v = volume_down(v, channel.volcol_param);
    store_volume(channel, v);
}

EFFECT_HANDLER(volcol_slide_up_step) {
    uint8_t v = channel.volume;
    if (!state.first_tick) v = volume_up(v, channel.volcol_param);
    store_volume(channel, v);
}

EFFECT_HANDLER(effect_fine_volume_up) {
    if (state.cell_param != 0) channel.fine_vol_up_mem = state.cell_param;
    store_volume(channel, volume_up(channel.volume, channel.fine_vol_up_mem));
}

EFFECT_HANDLER(effect_fine_volume_down) {
    if (state.cell_param != 0) channel.fine_vol_down_mem = state.cell_param;
    store_volume(channel, volume_down(channel.volume, channel.fine_vol_down_mem));
}

EFFECT_HANDLER(volcol_fine_volume_up) { store_volume(channel, volume_up(channel.volume, state.cell_volume)); }

EFFECT_HANDLER(volcol_fine_volume_down) { store_volume(channel, volume_down(channel.volume, state.cell_volume)); }

EFFECT_HANDLER(effect_set_global_volume) {
    state.global_volume = state.cell_param < kVolumeMax ? state.cell_param : kVolumeMax;
}

EFFECT_HANDLER(effect_global_slide_setup) {
    if (state.cell_param != 0) channel.global_slide_mem = state.cell_param;
}

EFFECT_HANDLER(effect_global_slide_step) {
    if (!state.first_tick) state.global_volume = slide(state.global_volume, channel.global_slide_mem);
}
