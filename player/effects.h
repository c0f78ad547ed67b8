// Effect and volume-column commands: the 136-entry dispatch table.
#pragma once

#include <cstdint>

#include "player/mxm_effects.h"
#include "player/player_state.h"

using EffectHandler = void (*)(PlayerState& state, ChannelState& channel, uint32_t channel_index);

constexpr uint32_t kEffectTableSize = 136;
constexpr uint32_t kTick0Effect = 0x00;      // + effect number 0x00..0x33
constexpr uint32_t kPerTickEffect = 0x34;    // + effect number
constexpr uint32_t kTick0VolumeColumn = 0x68;  // + high nibble
constexpr uint32_t kPerTickVolumeColumn = 0x78;
constexpr uint8_t kEffectCount = kFxCount;

extern const EffectHandler effect_dispatch_table[kEffectTableSize];
