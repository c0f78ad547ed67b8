// Effect numbers and volume-column bytes of XM and MOD songs as the imported
// module carries them, and the warnings for those with no counterpart.
#include <gtest/gtest.h>

#include <algorithm>

#include "formats/mod_reader.h"
#include "tests/formats/mxm_reading.h"
#include "tests/formats/tracker_builders.h"

namespace {

using mxm_read::Cell;

struct Case {
    uint8_t effect, param, volume;  // as the tracker stores them
    Cell expected;                  // note, instrument, volume, effect, param in the module
    bool warned;
};

// Every case on its own row of channel 1 of a single pattern.
const Case kXmCases[] = {
    {0x00, 0x37, 0, {0, 0, 0, 0x00, 0x37}, false},  // arpeggio
    {0x01, 0x10, 0, {0, 0, 0, 0x01, 0x10}, false},  // portamento up
    {0x01, 0x00, 0, {0, 0, 0, 0x01, 0x00}, false},  // with its memory
    {0x02, 0x08, 0, {0, 0, 0, 0x02, 0x08}, false},
    {0x03, 0x20, 0, {0, 0, 0, 0x03, 0x20}, false},
    {0x04, 0x48, 0, {0, 0, 0, 0x04, 0x48}, false},
    {0x05, 0x02, 0, {0, 0, 0, 0x05, 0x02}, false},
    {0x06, 0x20, 0, {0, 0, 0, 0x06, 0x20}, false},
    {0x07, 0x44, 0, {0, 0, 0, 0x07, 0x44}, false},
    {0x08, 0x80, 0, {0, 0, 0, 0x08, 0x80}, false},
    {0x09, 0x10, 0, {0, 0, 0, 0x09, 0x10}, false},
    {0x0A, 0x0F, 0, {0, 0, 0, 0x0A, 0x0F}, false},
    {0x0B, 0x02, 0, {0, 0, 0, 0x0B, 0x02}, false},
    {0x0C, 0x30, 0, {0, 0, 0, 0x0C, 0x30}, false},
    {0x0D, 0x16, 0, {0, 0, 0, 0x0D, 0x16}, false},
    {0x0F, 0x06, 0, {0, 0, 0, 0x0F, 0x06}, false},  // speed
    {0x0F, 0x80, 0, {0, 0, 0, 0x0F, 0x80}, false},  // tempo
    {0x10, 0x20, 0, {0, 0, 0, 0x10, 0x20}, false},  // G global volume
    {0x11, 0x01, 0, {0, 0, 0, 0x11, 0x01}, false},  // H global volume slide
    {0x14, 0x03, 0, {0, 0, 0, 0x14, 0x03}, false},  // K key off at tick 3
    {0x14, 0x00, 0, {97, 0, 0, 0, 0}, false},       // K00: a key-off note
    {0x15, 0x08, 0, {0, 0, 0, 0x15, 0x08}, false},  // L envelope position
    {0x19, 0x20, 0, {0, 0, 0, 0x19, 0x20}, false},  // P panning slide
    {0x1B, 0x31, 0, {0, 0, 0, 0x1B, 0x31}, false},  // R multi retrigger
    {0x1D, 0x21, 0, {0, 0, 0, 0x1D, 0x21}, false},  // T tremor
    {0x21, 0x12, 0, {0, 0, 0, 0x21, 0x12}, false},  // X1 extra-fine up
    {0x21, 0x25, 0, {0, 0, 0, 0x21, 0x25}, false},  // X2 extra-fine down
    {0x0E, 0x12, 0, {0, 0, 0, 0x25, 0x02}, false},  // E1 fine portamento up
    {0x0E, 0x22, 0, {0, 0, 0, 0x26, 0x02}, false},
    {0x0E, 0x31, 0, {0, 0, 0, 0x27, 0x01}, false},  // E3 glissando
    {0x0E, 0x42, 0, {0, 0, 0, 0x28, 0x02}, false},  // E4 vibrato waveform
    {0x0E, 0x60, 0, {0, 0, 0, 0x2A, 0x00}, false},  // E6 pattern loop
    {0x0E, 0x63, 0, {0, 0, 0, 0x2A, 0x03}, false},
    {0x0E, 0x72, 0, {0, 0, 0, 0x2B, 0x02}, false},  // E7 tremolo waveform
    {0x0E, 0x8F, 0, {0, 0, 0, 0x2C, 0x0F}, false},  // E8 coarse panning
    {0x0E, 0x93, 0, {0, 0, 0, 0x2D, 0x03}, false},  // E9 retrigger
    {0x0E, 0xA2, 0, {0, 0, 0, 0x2E, 0x02}, false},
    {0x0E, 0xB2, 0, {0, 0, 0, 0x2F, 0x02}, false},
    {0x0E, 0xC2, 0, {0, 0, 0, 0x30, 0x02}, false},  // EC note cut
    {0x0E, 0xD2, 0, {0, 0, 0, 0x31, 0x02}, false},  // ED note delay
    {0x0E, 0xE3, 0, {0, 0, 0, 0x32, 0x03}, false},  // EE pattern delay
    {0x0E, 0x01, 0, {0, 0, 0, 0, 0}, true},         // E0 filter
    {0x0E, 0x53, 0, {0, 0, 0, 0, 0}, true},         // E5 finetune
    {0x0E, 0xF1, 0, {0, 0, 0, 0, 0}, true},         // EF
    {0x0F, 0x00, 0, {0, 0, 0, 0, 0}, true},         // F00 stop
    {0x21, 0x33, 0, {0, 0, 0, 0, 0}, true},         // X3
    {0x12, 0x11, 0, {0, 0, 0, 0, 0}, true},         // I
    {0x1C, 0x05, 0, {0, 0, 0, 0, 0}, true},         // S
    {0x23, 0x01, 0, {0, 0, 0, 0, 0}, true},         // Z
    {0x30, 0x01, 0, {0, 0, 0, 0, 0}, true},         // no letter
    {0, 0, 0x05, {0, 0, 0, 0, 0}, false},           // volume bytes below 0x10 do nothing
    {0, 0, 0x10, {0, 0, 0x10, 0, 0}, false},
    {0, 0, 0x50, {0, 0, 0x50, 0, 0}, false},
    {0, 0, 0x55, {0, 0, 0, 0, 0}, true},            // 0x51..0x5F do nothing in FT2
    {0, 0, 0x65, {0, 0, 0x65, 0, 0}, false},
    {0, 0, 0x75, {0, 0, 0x75, 0, 0}, false},
    {0, 0, 0x85, {0, 0, 0x85, 0, 0}, false},
    {0, 0, 0x95, {0, 0, 0x95, 0, 0}, false},
    {0, 0, 0xA5, {0, 0, 0xA5, 0, 0}, false},
    {0, 0, 0xB5, {0, 0, 0xB5, 0, 0}, false},
    {0, 0, 0xC5, {0, 0, 0xC5, 0, 0}, false},
    {0, 0, 0xD5, {0, 0, 0xD5, 0, 0}, false},
    {0, 0, 0xE5, {0, 0, 0xE5, 0, 0}, false},
    {0, 0, 0xF5, {0, 0, 0xF5, 0, 0}, false},
};

TEST(XmImport, MapsEveryEffectAndVolumeByte) {
    tracker::XmSong song;
    song.patterns[0].rows = uint16_t(std::size(kXmCases));
    for (size_t row = 0; row < std::size(kXmCases); ++row) {
        const Case& c = kXmCases[row];
        song.patterns[0].at(uint32_t(row), 1, {0, 0, c.volume, c.effect, c.param});
    }
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    std::vector<Cell> cells = mxm_read::pattern(r.module, 0);
    size_t warned = 0;
    for (size_t row = 0; row < std::size(kXmCases); ++row) {
        const Case& c = kXmCases[row];
        EXPECT_EQ(cells[row * 4 + 1], c.expected)
            << "row " << row << ": effect " << int(c.effect) << " param " << int(c.param) << " volume " << int(c.volume);
        warned += c.warned;
    }
    // One line per kind: each dropped case here is of its own kind.
    EXPECT_EQ(r.warnings.size(), warned);
}

struct ModCase {
    uint8_t effect, param;
    Cell expected;
    bool warned;
};

const ModCase kModCases[] = {
    {0x0, 0x47, {0, 0, 0, 0x00, 0x47}, false},
    {0x1, 0x05, {0, 0, 0, 0x01, 0x05}, false},
    {0x1, 0x00, {0, 0, 0, 0, 0}, false},     // ProTracker keeps no slide memory: nothing
    {0x2, 0x00, {0, 0, 0, 0, 0}, false},
    {0x3, 0x00, {0, 0, 0, 0x03, 0}, false},  // tone portamento does remember
    {0x4, 0x34, {0, 0, 0, 0x04, 0x34}, false},
    {0x5, 0x00, {0, 0, 0, 0x03, 0}, false},  // 500: the portamento half only
    {0x5, 0x12, {0, 0, 0, 0x05, 0x12}, false},
    {0x6, 0x00, {0, 0, 0, 0x04, 0}, false},  // 600: the vibrato half only
    {0x6, 0x03, {0, 0, 0, 0x06, 0x03}, false},
    {0x7, 0x34, {0, 0, 0, 0x07, 0x34}, false},
    {0x8, 0x40, {0, 0, 0, 0x08, 0x40}, false},
    {0x9, 0x20, {0, 0, 0, 0x09, 0x20}, false},
    {0xA, 0x00, {0, 0, 0, 0, 0}, false},
    {0xA, 0x20, {0, 0, 0, 0x0A, 0x20}, false},
    {0xB, 0x01, {0, 0, 0, 0x0B, 0x01}, false},
    {0xC, 0x40, {0, 0, 0, 0x0C, 0x40}, false},
    {0xD, 0x10, {0, 0, 0, 0x0D, 0x10}, false},
    {0xD, 0x63, {0, 0, 0, 0x0D, 0x63}, false},  // row 63, the last
    {0xD, 0x3F, {0, 0, 0, 0x0D, 0x3F}, false},  // 3 x 10 + 15: row 45
    {0xD, 0x64, {0, 0, 0, 0x0D, 0x00}, false},  // past the last row: row 0
    {0xD, 0x9F, {0, 0, 0, 0x0D, 0x00}, false},
    {0xD, 0xA0, {0, 0, 0, 0x0D, 0x00}, false},
    {0xE, 0x10, {0, 0, 0, 0, 0}, false},
    {0xE, 0x13, {0, 0, 0, 0x25, 0x03}, false},
    {0xE, 0x24, {0, 0, 0, 0x26, 0x04}, false},
    {0xE, 0x31, {0, 0, 0, 0x27, 0x01}, false},
    {0xE, 0x41, {0, 0, 0, 0x28, 0x01}, false},
    {0xE, 0x62, {0, 0, 0, 0x2A, 0x02}, false},
    {0xE, 0x72, {0, 0, 0, 0x2B, 0x02}, false},
    {0xE, 0x88, {0, 0, 0, 0x2C, 0x08}, false},
    {0xE, 0x93, {0, 0, 0, 0x2D, 0x03}, false},
    {0xE, 0xA0, {0, 0, 0, 0, 0}, false},
    {0xE, 0xA3, {0, 0, 0, 0x2E, 0x03}, false},
    {0xE, 0xB4, {0, 0, 0, 0x2F, 0x04}, false},
    {0xE, 0xC3, {0, 0, 0, 0x30, 0x03}, false},
    {0xE, 0xD2, {0, 0, 0, 0x31, 0x02}, false},
    {0xE, 0xE1, {0, 0, 0, 0x32, 0x01}, false},
    {0xE, 0x01, {0, 0, 0, 0, 0}, true},  // E0 filter
    {0xE, 0x52, {0, 0, 0, 0, 0}, true},  // E5 finetune
    {0xE, 0xF3, {0, 0, 0, 0, 0}, true},  // EF invert loop
    {0xF, 0x00, {0, 0, 0, 0, 0}, true},  // F00 stop
    {0xF, 0x1F, {0, 0, 0, 0x0F, 0x1F}, false},
    {0xF, 0x7D, {0, 0, 0, 0x0F, 0x7D}, false},
};

TEST(ModImport, MapsEveryEffectWithProTrackerMemories) {
    tracker::ModSong song;
    for (size_t row = 0; row < std::size(kModCases); ++row) {
        const ModCase& c = kModCases[row];
        song.patterns[0][{uint32_t(row), 2}] = {0, 0, c.effect, c.param};
    }
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    std::vector<Cell> cells = mxm_read::pattern(r.module, 0);
    size_t warned = 0;
    for (size_t row = 0; row < std::size(kModCases); ++row) {
        EXPECT_EQ(cells[row * 4 + 2], kModCases[row].expected) << "row " << row;
        warned += kModCases[row].warned;
    }
    EXPECT_EQ(r.warnings.size(), warned);
}

TEST(ModImport, PeriodsBecomeNotesAroundC2At428) {
    const std::pair<uint16_t, uint8_t> cases[] = {{428, 49}, {856, 37}, {214, 61}, {113, 72},
                                                  {1712, 25}, {57, 84}, {453, 48}, {0, 0}};
    for (auto [period, note] : cases) EXPECT_EQ(formats::mod_period_note(period), note) << period;
}

TEST(Import, WarnsOncePerKindWithItsFirstPlaceAndCount) {
    tracker::XmSong song;
    song.patterns.resize(2);
    song.orders = {1, 0, 1};
    song.patterns[1].at(3, 2, {0, 0, 0, 0x0E, 0x51}).at(40, 0, {0, 0, 0, 0x0E, 0x52});
    song.patterns[0].at(0, 0, {0, 0, 0, 0x0E, 0x53}).at(1, 1, {0, 0, 0, 0x12, 0x00});
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings[0],
              "effect E5x (set finetune) has no counterpart and was dropped: 3 times, first at order 0 (pattern 1), "
              "row 3, channel 2");
    EXPECT_EQ(r.warnings[1],
              "effect Ixx has no counterpart and was dropped: 1 time, first at order 1 (pattern 0), row 1, channel 1");
}

}  // namespace
