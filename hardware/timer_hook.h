// Hooking IRQ 0 (vector 8) by the player's timer method.
#pragma once

#include "player/player_state.h"

// Reads the previous handler into the state, then installs timer_isr.
void timer_hook_vector(PlayerState& state);
// Puts the saved previous handler back.
void timer_unhook_vector(const PlayerState& state);
