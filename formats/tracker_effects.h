// The trackers' extended commands Exy, whose x MXM keeps as effect
// kFxExtendedBase + x.
#pragma once

#include <cstdint>

#include "player/mxm_effects.h"

namespace formats {

constexpr uint8_t kExFilter = 0x0;
constexpr uint8_t kExFinePortaUp = 0x1;
constexpr uint8_t kExFinePortaDown = 0x2;
constexpr uint8_t kExVibratoWave = 0x4;
constexpr uint8_t kExFinetune = 0x5;
constexpr uint8_t kExTremoloWave = 0x7;
constexpr uint8_t kExFineVolumeUp = 0xA;
constexpr uint8_t kExFineVolumeDown = 0xB;
constexpr uint8_t kExInvertLoop = 0xF;

}  // namespace formats
