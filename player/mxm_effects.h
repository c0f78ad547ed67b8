// MXM effect numbers: the letters 0..Z as 0x00..0x23, the extended
// commands Ex as 0x24 + x; and the volume column's bytes.
#pragma once

#include <cstdint>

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
constexpr uint8_t kFxExtended = 0x0E;           // the trackers' E: MXM keeps Ex at 0x24 + x
constexpr uint8_t kFxSpeedTempo = 0x0F;
constexpr uint8_t kFxGlobalVolume = 0x10;       // G
constexpr uint8_t kFxGlobalVolumeSlide = 0x11;  // H
constexpr uint8_t kFxKeyOff = 0x14;             // K
constexpr uint8_t kFxEnvelopePosition = 0x15;   // L
constexpr uint8_t kFxPanningSlide = 0x19;       // P
constexpr uint8_t kFxMultiRetrigger = 0x1B;     // R
constexpr uint8_t kFxSync = 0x1C;               // S
constexpr uint8_t kFxTremor = 0x1D;             // T
constexpr uint8_t kFxExtraFinePorta = 0x21;     // X
constexpr uint8_t kFxExtendedBase = 0x24;       // E0 .. EF = 0x24 .. 0x33
constexpr uint8_t kFxFinePortaUp = 0x25;        // E1
constexpr uint8_t kFxFinePortaDown = 0x26;      // E2
constexpr uint8_t kFxGlissando = 0x27;          // E3
constexpr uint8_t kFxVibratoWave = 0x28;        // E4
constexpr uint8_t kFxPatternLoop = 0x2A;        // E6
constexpr uint8_t kFxTremoloWave = 0x2B;        // E7
constexpr uint8_t kFxCoarsePanning = 0x2C;      // E8
constexpr uint8_t kFxRetrigger = 0x2D;          // E9
constexpr uint8_t kFxFineVolumeUp = 0x2E;       // EA
constexpr uint8_t kFxFineVolumeDown = 0x2F;     // EB
constexpr uint8_t kFxNoteCut = 0x30;            // EC
constexpr uint8_t kFxNoteDelay = 0x31;          // ED
constexpr uint8_t kFxPatternDelay = 0x32;       // EE
constexpr uint8_t kFxExtendedSync = 0x33;       // EF
constexpr uint8_t kFxCount = 0x34;              // effect numbers 0 .. EF

// Volume-column bytes: the command in the high nibble, its value in the low.
constexpr uint8_t kVolSetFirst = 0x10;    // 0x10..0x50 set volume 0..64
constexpr uint8_t kVolSetLast = 0x50;
constexpr uint8_t kVolSlideDown = 0x60;   // first of the commands after set volume
constexpr uint8_t kVolTonePorta = 0xF0;   // 0xF0..0xFF tone portamento
