// Envelopes, fadeout, auto-vibrato and the card's volume and pan values.
#pragma once

#include "player/player_state.h"

void apply_envelopes(PlayerState& state, ChannelState& channel);
