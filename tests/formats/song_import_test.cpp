// Whole songs through the importer: header values, orders and restart,
// channels and their panning, and the songs it refuses, with the reason.
#include <gtest/gtest.h>

#include "tests/formats/mxm_reading.h"
#include "tests/formats/tracker_builders.h"

namespace {

// Songs are described in the tracker builders, turned into file bytes by build(), imported, and
// read back out of the resulting module through the mxm_read helpers. Accepted songs are compared
// field by field: header, pattern cells, sample settings and the names returned beside the module.
// Refused songs go straight to import_song with fitting off, and the exact fault text is checked.
// The tests share no state. An ASSERT on the import result comes before the module is read, so a
// failed import ends the test there.
TEST(XmSongImport, HeaderOrdersAndPatterns) {
    tracker::XmSong song;
    song.channels = 6;
    song.orders = {1, 0, 3, 1};  // pattern 3 is not in the file: an empty 64-row pattern
    song.restart = 2;
    song.linear = false;
    song.speed = 3;
    song.bpm = 150;
    song.patterns.resize(2);
    song.patterns[1].rows = 20;
    // The last row-and-channel position used here is off both edges of the 20 by 6 grid, so a
    // row/channel mix-up shows. The check below finds it at index 5 * 6 + 4 = 34, as cells are
    // stored row by row.
    song.patterns[1].at(5, 4, {61, 1, 0x30, 0x0A, 0x02});
    song.instruments.push_back(tracker::xm_instrument(tracker::XmSample{{1, 2}}));
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    ModuleHeader h = mxm_read::header(r.module);
    EXPECT_EQ(h.order_count, 4u);
    EXPECT_EQ(h.restart_order, 2u);
    EXPECT_EQ(h.channel_count, 6u);
    EXPECT_EQ(h.instrument_count, 1u);
    EXPECT_EQ(h.initial_speed, 3);
    EXPECT_EQ(h.initial_bpm, 150);
    EXPECT_EQ(h.flags, kFlagDelta);  // period mode, sample panning on every note
    EXPECT_EQ(std::vector<uint8_t>(h.order_list, h.order_list + 4), (std::vector<uint8_t>{1, 0, 3, 1}));
    // The XM builder writes no panning per channel, so all six channels are expected at the middle
    // of 0..255.
    for (int c = 0; c < 6; ++c) EXPECT_EQ(h.initial_panning[c], 128);
    EXPECT_EQ(mxm_read::pattern_rows(r.module, 1), 20u);
    EXPECT_EQ(mxm_read::pattern_rows(r.module, 3), 64u);
    EXPECT_EQ(mxm_read::pattern(r.module, 1)[5 * 6 + 4], (mxm_read::Cell{61, 1, 0x30, 0x0A, 0x02}));
    // Period mode needs wide limits: the lowest period must lie under 6848 / 16 = 428 and the
    // highest above 6848 * 16 = 109568, four octaves either way of 6848.
    EXPECT_LT(h.min_pitch, 6848 / 16);
    EXPECT_GT(h.max_pitch, 6848 * 16);

    // build() starts afresh on every call, so the same song can be changed and built again. Only
    // the linear bit differs from the first file, and only kFlagLinear may join the flags.
    song.linear = true;
    r = mxm_read::import_ok(song.build());
    EXPECT_EQ(mxm_read::header(r.module).flags, kFlagLinear | kFlagDelta);
}

TEST(ModSongImport, ChannelTagsPanningAndPitchLimits) {
    const struct {
        const char* tag;
        uint32_t channels;
    } tags[] = {{"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}, {"FLT8", 8}, {"12CH", 12}, {"32CH", 32}};
    for (auto [tag, channels] : tags) {
        tracker::ModSong song;
        song.tag = tag;
        song.channels = channels;
        song.orders = {0, 0};
        song.restart = 1;
        // The cell sits in the last channel, so it is found again only if the importer takes the
        // channel count from the tag. With a wrong count the cells of row 0 would be split at the
        // wrong place.
        song.patterns[0][{0, channels - 1}] = {107, 1, 0, 0};  // beyond ProTracker's highest note
        song.samples.push_back({{1, 2, 3, 4}, 0xF, 50});
        formats::ImportResult r = mxm_read::import_ok(song.build());
        ASSERT_TRUE(r.ok) << tag;
        ModuleHeader h = mxm_read::header(r.module);
        EXPECT_EQ(h.channel_count, channels) << tag;
        EXPECT_EQ(h.restart_order, 1u) << tag;
        EXPECT_EQ(h.flags, kFlagKeepPanning | kFlagDelta) << tag;
        EXPECT_EQ(h.initial_speed, 6);
        EXPECT_EQ(h.initial_bpm, 125);
        const uint8_t lrrl[4] = {0, 255, 255, 0};
        // Channels repeat left, right, right, left in groups of four: channel 4 is left again and
        // channel 5 right. kFlagKeepPanning above goes with this layout, where the XM song has no
        // such flag.
        for (uint32_t c = 0; c < channels; ++c) EXPECT_EQ(h.initial_panning[c], lrrl[c % 4]) << tag << " " << c;
        // The Amiga periods at the PAL clock's pitch, 2^(40/3072) longer.
        EXPECT_EQ(h.min_pitch, 1727) << tag;   // 107 x 16 x 1.009066, down
        EXPECT_EQ(h.max_pitch, 13821) << tag;  // 856 x 16 x 1.009066, up
        // A tagged MOD has 31 sample headers however few are used, and each becomes an instrument.
        EXPECT_EQ(h.instrument_count, 31u);
        // Period 107 is a quarter of 428, which imports as note 49, so it lies two octaves higher:
        // 49 + 24 = 73.
        EXPECT_EQ(mxm_read::pattern(r.module, 0)[channels - 1].note, 73) << tag;
        SampleHeader s = mxm_read::sample(r.module, 1, 0);
        // Pitch counts 3072 steps to the octave, 256 to the semitone, so an eighth of a semitone
        // is 32. The further 40 down matches periods 2^(40/3072) longer.
        EXPECT_EQ(s.relative_pitch, -32 - 40);  // finetune -1 (an eighth of a semitone down) at the PAL clock
        EXPECT_EQ(s.default_volume, 50);
    }
}

TEST(ModSongImport, FifteenSampleModuleWithoutTag) {
    tracker::ModSong song;
    song.samples.push_back({{5, 6, 7, 8}});
    song.patterns[0][{3, 1}] = {428, 1, 0xC, 0x20};
    std::vector<uint8_t> full = song.build();
    // Drop samples 16..31 and the tag: the Soundtracker layout.
    std::vector<uint8_t> old(full.begin(), full.begin() + 20 + 15 * 30);
    old.insert(old.end(), full.begin() + 950, full.begin() + 1080);
    old.insert(old.end(), full.begin() + 1084, full.end());
    formats::ImportResult r = mxm_read::import_ok(old);
    ASSERT_TRUE(r.ok) << r.fault;
    EXPECT_EQ(mxm_read::header(r.module).instrument_count, 15u);
    // The volume effect stays an effect: 0x0C with 0x20 arrives in the last two fields, and the
    // cell's volume field remains 0.
    EXPECT_EQ(mxm_read::pattern(r.module, 0)[3 * 4 + 1], (mxm_read::Cell{49, 1, 0, 0x0C, 0x20}));
}

TEST(SongImport, RefusesWhatMxmCannotHold) {
    tracker::XmSong wide;
    wide.channels = 33;
    tracker::ModSong wide_mod;
    // The builder doesn't tie the tag to the channel count, so both have to be set to 33.
    wide_mod.tag = "33CH";
    wide_mod.channels = 33;
    tracker::XmSong heavy;  // two 8-bit samples of 600000 frames
    // 1200000 bytes are 1171.9 KB, which the fault text rounds up to 1172.
    heavy.instruments = {tracker::xm_instrument({std::vector<int16_t>(600000, 1)}),
                         tracker::xm_instrument({std::vector<int16_t>(600000, 2)})};
    tracker::XmSong heavy16;  // 16-bit samples whose banks cannot hold them
    // Each sample takes 140000 bytes, about 137 KB. All five fit in 1024 KB, but two won't share a
    // 256 KB bank, so the four banks hold four samples and the fifth has no place.
    for (int i = 0; i < 5; ++i) heavy16.instruments.push_back(tracker::xm_instrument({std::vector<int16_t>(70000, 3), true}));
    tracker::XmSong vast;  // more frames than an import takes, checked before they are held
    vast.instruments = {tracker::xm_instrument({std::vector<int16_t>((size_t{16} << 20) + 1, 1)})};
    std::vector<uint8_t> truncated = tracker::XmSong{}.build();
    // The XM header runs to byte 336, so the cut falls within the order table, yet the fault names
    // the first pattern.
    truncated.resize(200);
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        const char* fault;
    } cases[] = {
        {"33-channel XM", wide.build(), "the song has 33 channels; MXM plays at most 32"},
        {"33-channel MOD", wide_mod.build(), "the song has 33 channels; MXM plays at most 32"},
        {"1.2 MB of samples", heavy.build(), "its samples need 1172 KB of card memory, more than the card's 1024 KB"},
        {"five 16-bit samples of 137 KB", heavy16.build(),
         "its 16-bit samples (684 KB) cannot be placed in the card's 256 KB banks without one crossing a bank edge"},
        {"16 MB of samples and a frame", vast.build(), "its samples claim 16777217 frames, more than an import takes"},
        {"XM cut short", truncated, "pattern 0 runs past the end of the file"},
        {"no song at all", std::vector<uint8_t>(3000, 0xEE), "it is not an XM, S3M, IT or MOD file"},
        {"empty file", {}, "it is not an XM, S3M, IT or MOD file"},
    };
    // Without fitting, as mxm import --no-fit asks (the fitted songs: sample_fit_test.cpp).
    for (const auto& c : cases) {
        // The empty case passes size 0 with a data pointer that may be null.
        formats::ImportResult r = formats::import_song(c.file.data(), c.file.size(), {.fit = false});
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.fault, c.fault) << c.name;
        EXPECT_TRUE(r.module.empty()) << c.name;
    }
}

}  // namespace

namespace {

// The names a tracker leaves come back with the module (which has no room
// for them): the title, each instrument's name, each sample's, in order.
TEST(SongImport, KeepsTheTrackersNames) {
    tracker::XmSong xm;
    xm.title = "Island night";
    xm.instruments.push_back(tracker::xm_instrument(tracker::XmSample{{1, 2}}));
    xm.instruments.back().name = "Lead";
    xm.instruments.push_back(tracker::xm_instrument(tracker::XmSample{{3, 4}}));
    xm.instruments.back().name = "Bass";
    tracker::ModSong mod;
    mod.title = "Harbour";
    mod.samples = {tracker::ModSample{{1, 2}}, tracker::ModSample{{3, 4}}};
    mod.samples[0].name = "Kick";
    mod.samples[1].name = "Snare";
    struct Case {
        std::vector<uint8_t> file;
        std::string title;
        std::vector<std::string> instruments;
    };
    for (const Case& c : {Case{xm.build(), "Island night", {"Lead", "Bass"}},
                          Case{mod.build(), "Harbour", {"Kick", "Snare"}}}) {
        const formats::ImportResult r = mxm_read::import_ok(c.file);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.title, c.title);
        // The MOD has 31 sample slots and may return more names than were set, so only the first
        // two are compared. The assertion also keeps begin() + 2 within the vector.
        ASSERT_GE(r.instrument_names.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(r.instrument_names.begin(), r.instrument_names.begin() + 2), c.instruments);
        ASSERT_EQ(r.sample_names.size(), r.instrument_names.size());
        // There is one list of sample names per instrument. A MOD sample's name serves for both
        // the instrument and its sample, while the XM builder names every sample "sample".
        EXPECT_EQ(r.sample_names[0], std::vector<std::string>{c.title == "Harbour" ? "Kick" : "sample"});
    }
}

}  // namespace
