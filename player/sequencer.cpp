// Placeholder until the sequencer lands.
#include "player/sequencer.h"

#include "player/effects.h"

void player_tick() {}
void dispatch_effect(PlayerState& state, ChannelState& channel, uint32_t channel_index, uint32_t index) {
    if (index < kEffectTableSize) effect_dispatch_table[index](state, channel, channel_index);
}
