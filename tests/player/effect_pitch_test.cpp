// Pitch commands played through player_tick. Linear mode unless a case says
// otherwise: note 49 with relative pitch 0 is pitch 0, one semitone is 256
// units and a higher note is a smaller value. Period mode: note 49 is 6848,
// note 50 is 6463.
#include "player/mxm_effects.h"
#include "tests/support/notes_fixture.h"

namespace {

using namespace notes;

int64_t pitch(const PlayerState&, const ChannelState& c) { return c.pitch; }
int64_t out_pitch(const PlayerState&, const ChannelState& c) { return c.out_pitch; }

constexpr uint8_t kPeriodMode = 0;

// Cases without a note: the channel has no instrument and its pitch starts at 0.
const RowCase kSlides[] = {
    {"portamento up and down, each with its memory", 3,
     {{fx(kFxPortaUp, 2)}, {fx(kFxPortaUp, 0)}, {fx(kFxPortaDown, 1)}, {fx(kFxPortaDown, 0)}, {fx(kFxPortaUp, 0)}},
     pitch,
     {0, -32, -64,
      -64, -96, -128,
      -128, -112, -96,
      -96, -80, -64,
      -64, -96, -128}},
    {"portamento clamped to min_pitch -40 and max_pitch 20", 4,
     {{fx(kFxPortaUp, 2)}, {fx(kFxPortaDown, 1)}, {fx(kFxPortaDown, 0)}},
     pitch,
     {0, -32, -40, -40,
      -40, -24, -8, 8,
      8, 20, 20, 20},
     kFlagLinear, -40, 20},
    {"fine and extra-fine portamento with their memories", 2,
     {{fx(kFxFinePortaUp, 3)}, {fx(kFxFinePortaUp, 0)}, {fx(kFxFinePortaDown, 1)}, {fx(kFxFinePortaDown, 0)}, {fx(kFxExtraFinePorta, 0x12)},
      {fx(kFxExtraFinePorta, 0x10)}, {fx(kFxExtraFinePorta, 0x23)}, {fx(kFxExtraFinePorta, 0x20)}, {fx(kFxExtraFinePorta, 0x35)}},
     pitch,
     {-48, -48,
      -96, -96,
      -80, -80,
      -64, -64,
      -72, -72,
      -80, -80,
      -68, -68,
      -56, -56,
      -56, -56}},
    {"vibrato depth 0 leaves every position alone, the negative half too", 2,
     {{fx(kFxVibratoWave, 2)}, {fx(kFxVibrato, 0xF0)}, {fx(kFxVibrato, 0)}, {fx(kFxVibrato, 0)}, {fx(kFxVibrato, 0)}},
     out_pitch,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

// Cases with notes of instrument 1 (relative pitch 0).
const RowCase kNotes[] = {
    {"tone portamento stops on its target; column F speed; effect 5", 4,
     {{note(49)}, {note(50, 0, kFxTonePorta, 0x0C)}, {note(49, 0, kFxTonePorta, 0)}, {note(50, 0, 0, 0, 0xF1)},
      {note(49, 0, kFxTonePortaVolSlide, 0)}},
     pitch,
     {0, 0, 0, 0,
      0, -192, -256, -256,
      -256, -64, 0, 0,
      0, -256, -256, -256,
      -256, 0, 0, 0}},
    {"glissando in period mode: nearest note period", 4,
     {{note(49, 1, kFxGlissando, 1)}, {note(50, 0, kFxTonePorta, 0x0C)}},
     out_pitch,
     {6848, 6848, 6848, 6848,
      6848, 6848, 6463, 6463},
     kPeriodMode, 1, 0x7FFFFFFF},
    {"arpeggio runs its cycle across rows; parameter 0 cancels it", 4,
     {{note(49, 1, kFxArpeggio, 0x37)}, {fx(kFxArpeggio, 0x37)}, {fx(kFxArpeggio, 0)}, {fx(kFxArpeggio, 0x37)}},
     out_pitch,
     {0, -768, -1792, 0,
      -768, -1792, 0, -768,
      0, 0, 0, 0,
      -1792, 0, -768, -1792}},
    // 6848 x 27554 >> 15 and 6848 x 21870 >> 15.
    {"arpeggio in period mode", 3, {{note(49, 1, kFxArpeggio, 0x37)}}, out_pitch, {6848, 5758, 4570}, kPeriodMode, 1,
     0x7FFFFFFF},
    // Sine entries: 16 -> 24, 32 -> 45, 48 -> 59, 64 -> 64, 96 -> 45;
    // 128 + j is minus entry j. Square: +64 for 1..128, -64 elsewhere.
    {"vibrato: effect, columns A and B, effect 6, waveform", 4,
     {{note(49, 1, kFxVibrato, 0x84)}, {fx(kFxVibrato, 0)}, {vol(0xB2)}, {fx(kFxVibrato, 0, 0xA4)}, {fx(kFxVibratoVolSlide, 0)},
      {fx(kFxVibratoWave, 2)}, {fx(kFxVibrato, 0)}},
     out_pitch,
     {0, 0, 90, 128,
      90, 90, 0, -90,
      -64, -64, -45, 0,
      45, 45, 59, 64,
      59, 59, 45, 24,
      0, 0, 0, 0,
      64, 64, -64, -64}},
    // -45 x 4 = -180 shifted right by 3 is -23: toward minus infinity.
    {"vibrato's shift keeps the sign and floors", 6, {{note(49, 1, kFxVibrato, 0x81)}, {fx(kFxVibrato, 0)}}, out_pitch,
     {0, 0, 22, 32, 22, 0,
      -23, -23, -32, -23, 0, 22}},
};

// At the pitch limits. Only vibrato's own clamp holds a channel without an
// instrument record (the envelope step clamps the others' every tick); tone
// portamento is never clamped, its target being a note.
// Sine entries 32 -> 45, 64 -> 64, 96 -> 45, 160 -> -45: depth 60 gives 337,
// 480, 337 and -338 (the shift floors).
const RowCase kLimits[] = {
    {"period mode: portamento up stops at min_pitch, down at max_pitch", 3,
     {{note(49, 1, kFxPortaUp, 0x02)}, {fx(kFxPortaDown, 0x04)}},
     pitch,
     {6848, 6816, 6800,
      6800, 6864, 6900},
     kPeriodMode, 6800, 6900},
    {"period mode: vibrato without an instrument, clamped to both limits", 4,
     {{fx(kFxVibrato, 0x8F)}, {fx(kFxVibrato, 0)}},
     out_pitch,
     {0, 0, 20, 20,
      20, 20, 0, -40},
     kPeriodMode, -40, 20},
    {"period mode: vibrato with a note stays inside the limits", 4,
     {{note(49, 1, kFxVibrato, 0x8F)}, {fx(kFxVibrato, 0)}},
     out_pitch,
     {6848, 6848, 6856, 6856,
      6856, 6856, 6848, 6840},
     kPeriodMode, 6840, 6856},
    {"tone portamento passes both limits to reach its target", 3,
     {{note(49)}, {note(61, 0, kFxTonePorta, 0xFF)}, {note(37, 0, kFxTonePorta, 0)}},
     pitch,
     {0, 0, 0,
      0, -3072, -3072,
      -3072, 1008, 3072},
     kFlagLinear, -1000, 1000},
};

class EffectPitchTest : public NotesTest {};

TEST_F(EffectPitchTest, AtThePitchLimits) {
    for (const RowCase& c : kLimits) check_rows(c);
}

TEST_F(EffectPitchTest, Slides) {
    for (const RowCase& c : kSlides) check_rows(c);
}

TEST_F(EffectPitchTest, Notes) {
    for (const RowCase& c : kNotes) check_rows(c);
}

// With relative pitch 64 note 49 is -64 and note 51 is -576; the heard
// pitch is 256 x floor((pitch + 64 + 128) / 256) - 64.
TEST_F(EffectPitchTest, LinearGlissandoRoundsWhatIsHeardOnly) {
    const std::vector<std::vector<Cell>> rows = {{note(49, 1, kFxGlissando, 1)}, {note(51, 0, kFxTonePorta, 0x06)}};
    const RowCase kRows[] = {
        {"pitch slides smoothly", 8, rows, pitch,
         {-64, -64, -64, -64, -64, -64, -64, -64,
          -64, -160, -256, -352, -448, -544, -576, -576}},
        {"out_pitch in semitones", 8, rows, out_pitch,
         {-64, -64, -64, -64, -64, -64, -64, -64,
          -64, -64, -320, -320, -320, -576, -576, -576}},
    };
    for (const RowCase& c : kRows) check_rows(c, single_sample_instrument(64));
}

}  // namespace
