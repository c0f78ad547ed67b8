// The player's control interface, called by the slideshow.
#pragma once

#include <cstdint>

#include "player/player_state.h"

// Returns 1 when the module was loaded, 0 when it fails the bounds check
// (module_find_fault) for its module_bytes; a refused module is not touched.
uint32_t player_init(uint32_t gus_port, void* state_block, uint32_t max_pit_period, uint8_t* module,
                     uint32_t module_bytes, uint8_t timer_method);
// player_init's steps once the module has passed the bounds check: its extent
// kept, loading, the upload and the tables. Tests call it to reach the
// player's own limits with modules the check refuses.
void player_load(PlayerState& state, uint8_t* module, uint32_t module_bytes);
void player_build_tables(PlayerState& state);
void player_start(uint32_t start_order);
void player_stop();
void player_set_master_volume(uint8_t volume);
uint8_t player_get_sync();
// Low byte of row in bits 0..7, low byte of order in bits 8..15.
uint16_t player_get_position();
// Patterns entered since player_start, counting every jump, break and wrap.
uint32_t player_get_pattern_starts();
// Row count of the longest pattern the order list names (1: row 1 never comes).
uint32_t player_get_longest_pattern();
