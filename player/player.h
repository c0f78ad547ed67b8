// The player's control interface, called by the slideshow.
#pragma once

#include <cstdint>

#include "player/player_state.h"

// Returns 1 when the module was loaded, 0 when it lacks the MXM magic.
uint32_t player_init(uint32_t gus_port, void* state_block, uint32_t max_pit_period, uint8_t* module,
                     uint8_t timer_method);
void player_build_tables(PlayerState& state);
void player_start(uint32_t start_order);
void player_stop();
void player_set_master_volume(uint8_t volume);
uint8_t player_get_sync();
// Low byte of row in bits 0..7, low byte of order in bits 8..15.
uint16_t player_get_position();
