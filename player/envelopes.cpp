// Placeholder until envelopes land.
#include "player/envelopes.h"

void apply_envelopes(PlayerState&, ChannelState&) {}
