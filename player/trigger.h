// Note triggering: a cell's note and instrument into channel state.
#pragma once

#include "player/player_state.h"

void trigger_note(PlayerState& state, ChannelState& channel);
