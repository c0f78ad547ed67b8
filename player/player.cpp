// Placeholder until the player's control interface lands.
#include "player/player.h"

uint32_t player_init(uint32_t, void*, uint32_t, uint8_t*, uint8_t) { return 0; }
void player_build_tables(PlayerState&) {}
void player_start(uint32_t) {}
void player_stop() {}
void player_set_master_volume(uint8_t) {}
uint8_t player_get_sync() { return 0; }
uint16_t player_get_position() { return 0; }
