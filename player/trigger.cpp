// Placeholder until note triggering lands.
#include "player/trigger.h"

void trigger_note(PlayerState&, ChannelState&) {}
