// MXM effect numbers that the readers produce or test: the letters 0..Z as
// 0x00..0x23, the extended commands Ex as 0x24 + x.
#pragma once

#include <cstdint>

namespace formats {

constexpr uint8_t kFxArpeggio = 0x00;
constexpr uint8_t kFxPortaUp = 0x01;
constexpr uint8_t kFxPortaDown = 0x02;
constexpr uint8_t kFxTonePorta = 0x03;
constexpr uint8_t kFxVibrato = 0x04;
constexpr uint8_t kFxTonePortaVolSlide = 0x05;
constexpr uint8_t kFxVibratoVolSlide = 0x06;
constexpr uint8_t kFxTremolo = 0x07;
constexpr uint8_t kFxSetPanning = 0x08;
constexpr uint8_t kFxSampleOffset = 0x09;
constexpr uint8_t kFxVolumeSlide = 0x0A;
constexpr uint8_t kFxPositionJump = 0x0B;
constexpr uint8_t kFxSetVolume = 0x0C;
constexpr uint8_t kFxPatternBreak = 0x0D;
constexpr uint8_t kFxExtended = 0x0E;  // the trackers' E: MXM keeps Ex at 0x24 + x
constexpr uint8_t kFxSpeedTempo = 0x0F;
constexpr uint8_t kFxGlobalVolume = 0x10;       // G
constexpr uint8_t kFxGlobalVolumeSlide = 0x11;  // H
constexpr uint8_t kFxKeyOff = 0x14;             // K
constexpr uint8_t kFxEnvelopePosition = 0x15;   // L
constexpr uint8_t kFxPanningSlide = 0x19;       // P
constexpr uint8_t kFxMultiRetrigger = 0x1B;     // R
constexpr uint8_t kFxTremor = 0x1D;             // T
constexpr uint8_t kFxExtraFinePorta = 0x21;     // X
constexpr uint8_t kFxExtendedBase = 0x24;       // E0 .. EF = 0x24 .. 0x33

// Extended command arguments (the x of Exy).
constexpr uint8_t kExFilter = 0x0;
constexpr uint8_t kExFinePortaUp = 0x1;
constexpr uint8_t kExFinePortaDown = 0x2;
constexpr uint8_t kExVibratoWave = 0x4;
constexpr uint8_t kExFinetune = 0x5;
constexpr uint8_t kExTremoloWave = 0x7;
constexpr uint8_t kExFineVolumeUp = 0xA;
constexpr uint8_t kExFineVolumeDown = 0xB;
constexpr uint8_t kExInvertLoop = 0xF;

// Volume-column bytes.
constexpr uint8_t kVolSetFirst = 0x10;
constexpr uint8_t kVolSetLast = 0x50;
constexpr uint8_t kVolSlideDown = 0x60;  // first of the commands after set volume

}  // namespace formats
