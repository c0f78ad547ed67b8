// The waveforms and the volume table that player_init builds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "player/player.h"

namespace {

class Tables : public testing::Test {
protected:
    std::unique_ptr<PlayerState> state = std::make_unique<PlayerState>();
    void SetUp() override { player_build_tables(*state); }
    // The four waveforms lie end to end with 256 entries each, so w runs from 0 to 3 and j must
    // stay within 0..255: wave(1, 256) would read the first entry of waveform 2.
    int wave(int w, int j) { return state->waveform_table[256 * w + j]; }
};

// Rises by one every two entries and wraps after j = 128: 128 gives 129 / 2 = 64, 129 gives 65 -
// 128 = -63, and 255 gives 128 - 128 = 0.
int ramp(int j) { return j <= 128 ? (j + 1) / 2 : (j + 1) / 2 - 128; }

TEST_F(Tables, WaveformsEntryByEntry) {
    for (int j = 0; j < 256; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(wave(0, j), std::lround(64 * std::sin(2 * M_PI * j / 256)));
        EXPECT_EQ(wave(1, j), ramp(j));
        EXPECT_EQ(wave(2, j), j >= 1 && j <= 128 ? 64 : -64);
        EXPECT_EQ(wave(3, j), -ramp(j));
    }
}

TEST_F(Tables, SineLandmarksAndQuarterTable) {
    const int quarter[64] = {0,  2,  3,  5,  6,  8,  9,  11, 12, 14, 16, 17, 19, 20, 22, 23, 24, 26, 27, 29, 30, 32,
                             33, 34, 36, 37, 38, 39, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56,
                             56, 57, 58, 59, 59, 60, 60, 61, 61, 62, 62, 62, 63, 63, 63, 64, 64, 64, 64, 64};
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(wave(0, i), quarter[i]) << i;
        // With i below 64 the mirrored halves stop short of the peaks at 64 and 192; the two
        // flat-top loops below cover those.
        EXPECT_EQ(wave(0, 128 - i), quarter[i]) << i;
        EXPECT_EQ(wave(0, 128 + i), -quarter[i]) << i;
    }
    for (int j = 59; j <= 69; ++j) EXPECT_EQ(wave(0, j), 64) << j;
    for (int j = 187; j <= 197; ++j) EXPECT_EQ(wave(0, j), -64) << j;
    EXPECT_EQ(wave(0, 58), 63);
    EXPECT_EQ(wave(0, 70), 63);
    const int ramp_start[] = {0, 1, 1, 2, 2};
    for (int j = 0; j < 5; ++j) EXPECT_EQ(wave(1, j), ramp_start[j]);
    const int ramp_end[] = {64, 64, -63, -63, -62};  // j = 127..131
    for (int j = 0; j < 5; ++j) EXPECT_EQ(wave(1, 127 + j), ramp_end[j]);
    EXPECT_EQ(wave(1, 254), -1);
    EXPECT_EQ(wave(1, 255), 0);
}

TEST_F(Tables, VolumeTableListedValuesAndRule) {
    struct Case {
        int k;
        uint16_t expected;
    };
    const Case cases[] = {{0, 0},        {1, 0x7000},   {2, 0x8000},   {3, 0x8800},   {4, 0x9000},
                          {64, 0xD000},  {96, 0xD800},  {128, 0xE000}, {192, 0xE800}, {255, 0xEFE0},
                          {256, 0xEFFF}};
    for (const Case& c : cases) EXPECT_EQ(state->volume_table[c.k], c.expected) << c.k;
    for (int k = 1; k <= 255; ++k) {
        // e ends as the bit length of k. For k = 3 it is 2, so the entry is 4096 * 8 + (3 - 2) *
        // 2048 = 0x8800. The rule does not reach 0 or 256, where it would give 0xF000 instead of
        // 0xEFFF, so only the list above checks them.
        int e = 0;
        while ((1 << e) <= k) ++e;
        EXPECT_EQ(state->volume_table[k], 4096 * (6 + e) + (k - (1 << (e - 1))) * (1 << (13 - e))) << k;
    }
    for (int m = 0; m <= 7; ++m) EXPECT_EQ(state->volume_table[1 << m], 4096 * (7 + m)) << m;
}

}  // namespace
