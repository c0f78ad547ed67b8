// Songs whose samples need more than the card's 1024 KB: made 8-bit, then
// the largest resampled with their pitch kept, or refused when asked to.
#include <gtest/gtest.h>

#include <cmath>

#include "formats/sample_fit.h"
#include "tests/formats/mxm_reading.h"
#include "tests/formats/tracker_builders.h"

namespace {

using tracker::XmSample;

// Makes XM songs too large for card memory and checks how the import shrinks them, through the
// sample headers, the decoded card memory and the exact warning. Halving the 16-bit samples is
// tried first and is enough in one song; the other has 8-bit samples only, so its longest ones
// lose frames. The last test calls resample_to directly on a few frames, where the averages can be
// worked out by hand.
TEST(SampleFit, SixteenBitSamplesBecome8BitFirst) {
    tracker::XmSong song;
    // Five times 120000 frames of 2 bytes is 1200000 bytes, 1171.9 KB and so reported as 1172. As
    // 8-bit they take 600000 bytes, which fits without resampling.
    for (int i = 0; i < 5; ++i)
        song.instruments.push_back(tracker::xm_instrument(XmSample{std::vector<int16_t>(120000, 0x1234), true}));
    std::vector<uint8_t> file = song.build();
    formats::ImportResult refused = formats::import_song(file.data(), file.size(), {.fit = false});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.fault, "its samples need 1172 KB of card memory, more than the card's 1024 KB");

    formats::ImportResult r = mxm_read::import_ok(file);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0],
              "its samples need 1172 KB of card memory, more than the card's 1024 KB: 5 16-bit samples were made 8-bit");
    std::vector<uint8_t> memory = mxm_read::card_memory(r.module);
    for (uint32_t n = 1; n <= 5; ++n) {
        SampleHeader h = mxm_read::sample(r.module, n, 0);
        EXPECT_EQ(h.voice_mode & 0x04, 0);
        EXPECT_EQ(read_u24(h.end) - read_u24(h.start), 120000u);  // every frame kept
        // The high byte of 0x1234 is what remains.
        EXPECT_EQ(mxm_read::card_frame(memory, h, 7), 0x12);
        EXPECT_EQ(h.relative_pitch, 0);
    }
}

TEST(SampleFit, LargestSamplesResampledWithTheirPitchLowered) {
    tracker::XmSong song;
    XmSample big{std::vector<int16_t>(900000, 40)};
    // The loop covers the last two thirds, so its start has to shrink in proportion with the
    // sample.
    big.loop_type = 1, big.loop_start = 300000, big.loop_length = 600000;
    XmSample middle{std::vector<int16_t>(700000, -40)};
    XmSample small{std::vector<int16_t>(1000, 7)};
    song.instruments = {tracker::xm_instrument(big), tracker::xm_instrument(middle), tracker::xm_instrument(small)};
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    SampleHeader b = mxm_read::sample(r.module, 1, 0), m = mxm_read::sample(r.module, 2, 0),
                 s = mxm_read::sample(r.module, 3, 0);
    uint32_t big_frames = read_u24(b.end) - read_u24(b.start), middle_frames = read_u24(m.end) - read_u24(m.start);
    // The two largest capped at one length, the small one untouched.
    EXPECT_EQ(big_frames, middle_frames);
    EXPECT_LT(big_frames + middle_frames + 1000, 1048576u - 3 * 17);
    // Together the two bounds allow one total only. Of 1048576 bytes, 17 per sample are set aside
    // and the small sample takes 1000, leaving 1047525 for two equal lengths: 523762 each, with
    // one byte over.
    EXPECT_GT(big_frames + middle_frames + 1000, 1048576u - 3 * 17 - 2);
    EXPECT_EQ(read_u24(s.end) - read_u24(s.start), 1000u);
    EXPECT_EQ(s.relative_pitch, 0);
    // Each played slower by as much as its rate fell, to 1/256 semitone; the loop moved with it.
    EXPECT_NEAR(b.relative_pitch, -3072 * std::log2(900000.0 / big_frames), 0.5);
    EXPECT_NEAR(m.relative_pitch, -3072 * std::log2(700000.0 / middle_frames), 0.5);
    EXPECT_NEAR(double(read_u24(b.loop_start) - read_u24(b.start)) / big_frames, 1.0 / 3, 1e-5);
    std::vector<uint8_t> memory = mxm_read::card_memory(r.module);
    // Averaging a constant sample gives the same constant, so any frame will do for the check.
    EXPECT_EQ(mxm_read::card_frame(memory, b, 1234), 40);
    EXPECT_EQ(mxm_read::card_frame(memory, m, 1234), -40);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "its samples need 1564 KB of card memory, more than the card's 1024 KB: the 2 largest were "
                             "resampled to at most " + std::to_string(big_frames) + " frames each (the lowest to " +
                                 std::to_string(int(std::lround(100.0 * big_frames / 900000))) + "% of its rate), their pitch kept");
}

TEST(SampleFit, ResampleAveragesTheFramesEachNewOneCovers) {
    formats::SongSample s;
    s.frames = {0, 4, 8, 12, 100, 100, 100, 100};
    s.loop = formats::LoopKind::forward, s.loop_start = 4, s.loop_length = 4;
    ASSERT_TRUE(formats::resample_to(s, 4));
    // Two old frames go into each new one: (0 + 4) / 2 = 2 and (8 + 12) / 2 = 10. The loop begins
    // on a pair boundary, so its frames do not mix with those before it.
    EXPECT_EQ(s.frames, (std::vector<int16_t>{2, 10, 100, 100}));
    EXPECT_EQ(s.loop_start, 2u);
    EXPECT_EQ(s.loop_length, 2u);
    EXPECT_EQ(s.relative_pitch, -3072);
    // Halving again would need -32000 - 3072 = -35072, below the 16-bit minimum of -32768. The
    // call must fail and leave the frames as they are.
    s.relative_pitch = -32000;  // no room for another octave
    EXPECT_FALSE(formats::resample_to(s, 2));
    EXPECT_EQ(s.frames.size(), 4u);
}

}  // namespace
