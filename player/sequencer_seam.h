// Test seam of the sequencer: the table that dispatch_effect calls. It is
// effect_dispatch_table unless a test installs a table of its own.
#pragma once

#include "player/effects.h"

extern const EffectHandler* sequencer_dispatch_table;
