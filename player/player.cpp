// The player's control interface: init with loading, start, stop and the
// getters the slideshow polls.
#include "player/player.h"

#include <cstring>

#include "hardware/gf1.h"
#include "hardware/timer.h"
#include "player/loader.h"
#include "player/module_fault.h"

namespace {

constexpr uint8_t kFullVolume = 64;

}  // namespace

uint32_t player_init(uint32_t gus_port, void* state_block, uint32_t max_pit_period, uint8_t* module,
                     uint32_t module_bytes, uint8_t timer_method) {
    state_anchor = static_cast<PlayerState*>(state_block);
    std::memset(state_block, 0, kPlayerBlockBytes);
    PlayerState& state = *state_anchor;
    state.timer_method = timer_method;
    state.max_pit_period = max_pit_period;
    state.master_volume = kFullVolume;
    state.gus_port = gus_port;
    // Any module is checked against its length first: loading and playing
    // rely on every limit the check tests.
    ModuleFault fault = module_find_fault(module, module_bytes);
    if (fault.code != ModuleFaultCode::none) return 0;
    player_load(state, module, module_bytes);
    state.longest_pattern = fault.longest_pattern;
    return 1;
}

void player_load(PlayerState& state, uint8_t* module, uint32_t module_bytes) {
    state.module = module;
    state.module_end = module + module_bytes;
    SampleBlock block = loader_load(state, module);
    gf1_upload(block.data, block.length);
    player_build_tables(state);
}

void player_start(uint32_t start_order) {
    PlayerState& state = *state_anchor;
    // next_order holding an order makes the first tick enter it as a jump.
    state.next_order = state.order = start_order;
    state.row = 0;
    gf1_start();
    std::memset(state.channels, 0, sizeof state.channels);
    for (uint32_t i = 0; i < kChannels; ++i) state.channels[i].panning = state.header.initial_panning[i];
    state.global_volume = kFullVolume;
    state.next_row = 0;
    state.pattern_starts = 0;
    state.sync_value = 0;
    state.speed = state.header.initial_speed;
    state.tick = uint8_t(state.speed - 1);  // the first tick ends a row at once
    // A BPM of 0 would divide by zero here; it plays at the slowest tempo, 1.
    uint32_t bpm = state.header.initial_bpm ? state.header.initial_bpm : 1;
    state.tick_period = kTickPeriodDividend / bpm;
    timer_install();
}

void player_stop() {
    timer_remove();
    gf1_shutdown();
}

void player_set_master_volume(uint8_t volume) {
    // Above 64 the final volume would index past the end of volume_table.
    state_anchor->master_volume = volume > kFullVolume ? kFullVolume : volume;
}

uint8_t player_get_sync() { return state_anchor->sync_value; }

uint16_t player_get_position() {
    return uint16_t((state_anchor->row & 0xFF) | (state_anchor->order & 0xFF) << 8);
}

// The start order's row 0 shows from player_start on: it counts as the first
// pattern start already before the tick that enters it.
uint32_t player_get_pattern_starts() {
    return state_anchor->pattern_starts != 0 ? state_anchor->pattern_starts : 1;
}

uint32_t player_get_longest_pattern() { return state_anchor->longest_pattern; }
