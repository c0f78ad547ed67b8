// Volume and panning commands played through player_tick on channel 0
// without an instrument, so out_volume and out_panning come out unscaled.
// Expected values are written one row per line, one value per tick.
#include "player/mxm_effects.h"
#include "tests/support/notes_fixture.h"

namespace {

using namespace notes;

// The four readers share one signature so that a RowCase can hold any of them; the unused argument
// is there for global_volume, which reads the player state instead of the channel. This one
// returns the base volume, which a slide leaves changed for the next row.
int64_t volume(const PlayerState&, const ChannelState& c) { return c.volume; }
// The tick's own value, which tremolo and tremor change without touching the base: in the T12 case
// it drops to 0 and is 32 again on the next row.
int64_t out_volume(const PlayerState&, const ChannelState& c) { return c.out_volume; }
int64_t panning(const PlayerState&, const ChannelState& c) { return c.panning; }
int64_t global_volume(const PlayerState& s, const ChannelState&) { return s.global_volume; }

// Each entry gives a name, the ticks per row, the rows, the reader and rows x ticks expected
// values. The first row of every case sets the value it reads, so no default enters the numbers.
// In the first case column 0x40 sets 0x40 - 0x10 = 48 on tick 0, then slide 0x30 adds 3 on each
// later tick: 51, 54. Tremolo 0x48 moves 16 sine entries a tick and adds entry x 8 / 16, so entry
// 16 gives 32 + 24 x 8 / 16 = 44.
const RowCase kCases[] = {
    {"slide memory shared by 5, 6 and A, overwritten by 0F", 3,
     {{fx(kFxVolumeSlide, 0x30, 0x40)}, {fx(kFxTonePortaVolSlide, 0)}, {fx(kFxVibratoVolSlide, 0x0F)}, {fx(kFxVolumeSlide, 0)}},
     volume,
     {48, 51, 54,
      54, 57, 60,
      60, 45, 30,
      30, 15, 0}},
    {"slide saturates at 64 and 0; with both nibbles up wins", 3,
     {{fx(kFxVolumeSlide, 0x12, 0x4E)}, {fx(kFxVolumeSlide, 0xF0)}, {fx(kFxVolumeSlide, 0x0F)}, {fx(kFxVolumeSlide, 0x0F)},
      {fx(kFxVolumeSlide, 0)}},
     volume,
     {62, 63, 64,
      64, 64, 64,
      64, 49, 34,
      34, 19, 4,
      4, 0, 0}},
    {"column slides: no memory, carry on in a row without entry", 3,
     {{vol(0x3A)}, {vol(0x74)}, {vol(0x70)}, {vol(0x6F)}, {}, {vol(0x7F)}},
     volume,
     {42, 42, 42,
      42, 46, 50,
      50, 50, 50,
      50, 35, 20,
      20, 5, 0,
      0, 15, 30}},
    {"fine slides: effect memories, column forms without", 2,
     {{fx(kFxFineVolumeUp, 5, 0x3C)}, {fx(kFxFineVolumeUp, 0)}, {fx(kFxFineVolumeDown, 0x0A)}, {fx(kFxFineVolumeDown, 0)}, {vol(0x93)}, {vol(0x8F)},
      {fx(kFxFineVolumeUp, 0, 0x4F)}, {fx(kFxFineVolumeDown, 0, 0x12)}},
     volume,
     {49, 49,
      54, 54,
      44, 44,
      34, 34,
      37, 37,
      22, 22,
      64, 64,
      0, 0}},
    {"set volume: C clamps at 64, column 5 is 64", 1,
     {{fx(kFxSetVolume, 0x50)}, {fx(kFxSetVolume, 0x20)}, {vol(0x5F)}, {vol(0x10)}, {vol(0x2F)}, {vol(0x50)}},
     volume,
     {64, 32, 64, 0, 31, 64}},
    // Sine: entry 16 is 24, 32 is 45, 48 is 59, 64 is 64, 80 is 59.
    {"tremolo on the tick's volume; the position waits on the first tick", 4,
     {{fx(kFxTremolo, 0x48, 0x30)}, {fx(kFxTremolo, 0)}},
     out_volume,
     {32, 32, 44, 54,
      61, 61, 64, 61}},
    {"tremolo saturates below 0 and above 64", 4,
     {{fx(kFxTremoloWave, 2, 0x12)}, {fx(kFxTremolo, 0x4F)}, {fx(kFxTremolo, 0, 0x4A)}},
     out_volume,
     {2, 2, 2, 2,
      0, 0, 62, 62,
      64, 64, 64, 64}},
    {"tremor T12: on 2, off 3 over the later ticks", 6,
     {{fx(kFxTremor, 0x12, 0x30)}, {fx(kFxTremor, 0)}},
     out_volume,
     {32, 32, 32, 0, 0, 0,
      32, 32, 32, 0, 0, 0}},
    {"global volume and its slide", 3,
     {{fx(kFxGlobalVolume, 0x30)}, {fx(kFxGlobalVolumeSlide, 0x20)}, {fx(kFxGlobalVolumeSlide, 0)}, {fx(kFxGlobalVolumeSlide, 0x0F)},
      {fx(kFxGlobalVolume, 0x50)}, {fx(kFxGlobalVolumeSlide, 0x01)}},
     global_volume,
     {48, 48, 48,
      48, 50, 52,
      52, 54, 56,
      56, 41, 26,
      64, 64, 64,
      64, 63, 62}},
    {"panning slide: memory, left by the high nibble (which wins), saturation", 3,
     {{fx(kFxSetPanning, 0x10)}, {fx(kFxPanningSlide, 0x05)}, {fx(kFxPanningSlide, 0)}, {fx(kFxPanningSlide, 0x30)}, {fx(kFxPanningSlide, 0xF0)},
      {fx(kFxPanningSlide, 0)}, {fx(kFxSetPanning, 0xFA)}, {fx(kFxPanningSlide, 0x05)}, {fx(kFxPanningSlide, 0x35)}},
     panning,
     {16, 16, 16,
      16, 21, 26,
      26, 31, 36,
      36, 33, 30,
      30, 15, 0,
      0, 0, 0,
      250, 250, 250,
      250, 255, 255,
      255, 252, 249}},
    {"column panning: slides without memory, coarse panning", 3,
     {{fx(kFxSetPanning, 0xFA)}, {vol(0xE8)}, {vol(0xD0)}, {vol(0xDF)}, {}, {vol(0xC3)}, {fx(kFxCoarsePanning, 0x0A)}},
     panning,
     {250, 250, 250,
      250, 255, 255,
      255, 255, 255,
      255, 240, 225,
      225, 210, 195,
      51, 51, 51,
      170, 170, 170}},
};

class EffectVolumeTest : public NotesTest {};

// Runs the whole table, so a new command case needs only an entry in kCases with one expected
// value for every tick of every row.
TEST_F(EffectVolumeTest, Rows) {
    for (const RowCase& c : kCases) check_rows(c);
}

// Out values follow the base values on every tick of a set command.
TEST_F(EffectVolumeTest, StoresReachTheTickValues) {
    // Two ticks per row: the first value of each pair shows that the store reaches the out value
    // on the tick that carries the command, the second that it holds. 0x21 is 33 and fine slide 3
    // leaves 30; coarse panning 3 is 3 x 17 = 51.
    const RowCase kStored[] = {
        {"volume", 2, {{fx(kFxSetVolume, 0x21)}, {fx(kFxFineVolumeDown, 3)}}, out_volume, {33, 33, 30, 30}},
        {"panning", 2, {{fx(kFxSetPanning, 0x21)}, {fx(kFxCoarsePanning, 3)}},
         [](const PlayerState&, const ChannelState& c) { return int64_t(c.out_panning); }, {33, 33, 51, 51}},
    };
    for (const RowCase& c : kStored) check_rows(c);
}

}  // namespace
