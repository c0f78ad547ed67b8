// Placeholder until the effect commands land: every entry does nothing.
#include "player/effects.h"

namespace {
void effect_none(PlayerState&, ChannelState&, uint32_t) {}
}  // namespace

#define NONE4 effect_none, effect_none, effect_none, effect_none
#define NONE8 NONE4, NONE4
const EffectHandler effect_dispatch_table[kEffectTableSize] = {
    NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8,
    NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8, NONE8,
};
