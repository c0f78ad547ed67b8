// The row sequencer: one call per player tick.
#pragma once

#include <cstdint>

#include "player/player_state.h"

void player_tick();
// Calls entry index (0..135) of effect_dispatch_table for one channel.
void dispatch_effect(PlayerState& state, ChannelState& channel, uint32_t channel_index, uint32_t index);
