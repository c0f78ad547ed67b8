/*
 * Gives the player's shared state pointer its storage.
 */
#include "player/player_state.h"

// Null until player_init, which must precede player_start and player_tick.
PlayerState* state_anchor = nullptr;
