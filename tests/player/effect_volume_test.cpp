// Volume and panning commands played through player_tick on channel 0
// without an instrument, so out_volume and out_panning come out unscaled.
// Expected values are written one row per line, one value per tick.
#include "tests/support/notes_fixture.h"

namespace {

using namespace notes;

int64_t volume(const PlayerState&, const ChannelState& c) { return c.volume; }
int64_t out_volume(const PlayerState&, const ChannelState& c) { return c.out_volume; }
int64_t panning(const PlayerState&, const ChannelState& c) { return c.panning; }
int64_t global_volume(const PlayerState& s, const ChannelState&) { return s.global_volume; }

constexpr uint8_t kVolumeSlide = 0x0A, kPortaSlide = 0x05, kVibratoSlide = 0x06, kSetVolume = 0x0C;
constexpr uint8_t kFineUp = 0x2E, kFineDown = 0x2F, kTremolo = 0x07, kTremoloWave = 0x2B, kTremor = 0x1D;
constexpr uint8_t kGlobal = 0x10, kGlobalSlide = 0x11;
constexpr uint8_t kSetPanning = 0x08, kCoarsePanning = 0x2C, kPanSlide = 0x19;

const RowCase kCases[] = {
    {"slide memory shared by 5, 6 and A, overwritten by 0F", 3,
     {{fx(kVolumeSlide, 0x30, 0x40)}, {fx(kPortaSlide, 0)}, {fx(kVibratoSlide, 0x0F)}, {fx(kVolumeSlide, 0)}},
     volume,
     {48, 51, 54,
      54, 57, 60,
      60, 45, 30,
      30, 15, 0}},
    {"slide saturates at 64 and 0; with both nibbles up wins", 3,
     {{fx(kVolumeSlide, 0x12, 0x4E)}, {fx(kVolumeSlide, 0xF0)}, {fx(kVolumeSlide, 0x0F)}, {fx(kVolumeSlide, 0x0F)},
      {fx(kVolumeSlide, 0)}},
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
     {{fx(kFineUp, 5, 0x3C)}, {fx(kFineUp, 0)}, {fx(kFineDown, 0x0A)}, {fx(kFineDown, 0)}, {vol(0x93)}, {vol(0x8F)},
      {fx(kFineUp, 0, 0x4F)}, {fx(kFineDown, 0, 0x12)}},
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
     {{fx(kSetVolume, 0x50)}, {fx(kSetVolume, 0x20)}, {vol(0x5F)}, {vol(0x10)}, {vol(0x2F)}, {vol(0x50)}},
     volume,
     {64, 32, 64, 0, 31, 64}},
    // Sine: entry 16 is 24, 32 is 45, 48 is 59, 64 is 64, 80 is 59.
    {"tremolo on the tick's volume; the position waits on the first tick", 4,
     {{fx(kTremolo, 0x48, 0x30)}, {fx(kTremolo, 0)}},
     out_volume,
     {32, 32, 44, 54,
      61, 61, 64, 61}},
    {"tremolo saturates below 0 and above 64", 4,
     {{fx(kTremoloWave, 2, 0x12)}, {fx(kTremolo, 0x4F)}, {fx(kTremolo, 0, 0x4A)}},
     out_volume,
     {2, 2, 2, 2,
      0, 0, 62, 62,
      64, 64, 64, 64}},
    {"tremor T12: on 2, off 3 over the later ticks", 6,
     {{fx(kTremor, 0x12, 0x30)}, {fx(kTremor, 0)}},
     out_volume,
     {32, 32, 32, 0, 0, 0,
      32, 32, 32, 0, 0, 0}},
    {"global volume and its slide", 3,
     {{fx(kGlobal, 0x30)}, {fx(kGlobalSlide, 0x20)}, {fx(kGlobalSlide, 0)}, {fx(kGlobalSlide, 0x0F)},
      {fx(kGlobal, 0x50)}, {fx(kGlobalSlide, 0x01)}},
     global_volume,
     {48, 48, 48,
      48, 50, 52,
      52, 54, 56,
      56, 41, 26,
      64, 64, 64,
      64, 63, 62}},
    {"panning slide: memory, left by the high nibble (which wins), saturation", 3,
     {{fx(kSetPanning, 0x10)}, {fx(kPanSlide, 0x05)}, {fx(kPanSlide, 0)}, {fx(kPanSlide, 0x30)}, {fx(kPanSlide, 0xF0)},
      {fx(kPanSlide, 0)}, {fx(kSetPanning, 0xFA)}, {fx(kPanSlide, 0x05)}, {fx(kPanSlide, 0x35)}},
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
     {{fx(kSetPanning, 0xFA)}, {vol(0xE8)}, {vol(0xD0)}, {vol(0xDF)}, {}, {vol(0xC3)}, {fx(kCoarsePanning, 0x0A)}},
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

TEST_F(EffectVolumeTest, Rows) {
    for (const RowCase& c : kCases) check_rows(c);
}

// Out values follow the base values on every tick of a set command.
TEST_F(EffectVolumeTest, StoresReachTheTickValues) {
    const RowCase kStored[] = {
        {"volume", 2, {{fx(kSetVolume, 0x21)}, {fx(kFineDown, 3)}}, out_volume, {33, 33, 30, 30}},
        {"panning", 2, {{fx(kSetPanning, 0x21)}, {fx(kCoarsePanning, 3)}},
         [](const PlayerState&, const ChannelState& c) { return int64_t(c.out_panning); }, {33, 33, 51, 51}},
    };
    for (const RowCase& c : kStored) check_rows(c);
}

}  // namespace
