// The song view's reading of a module: patterns cell for cell as the
// module holds them, the tracker's names, samples found by card address,
// and cells printed as trackers print them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/song/song_source.h"
#include "tests/formats/mxm_reading.h"
#include "tests/formats/tracker_builders.h"
#include "web/web_song_view.h"

namespace {

// Builds a small two-pattern MOD, converts it through host::song_from_bytes and compares the web
// view of the resulting module with what mxm_read finds in the same bytes. The expected cells are
// therefore the converted ones, not the MOD's own periods and effects. Title, names, channel count
// and orders are checked against literals, and sample lookup is probed at the edges of the address
// ranges. A second test feeds hand-written cells straight to the text printer and needs no module.
tracker::ModSong two_pattern_mod() {
    tracker::ModSong mod;
    mod.title = "Harbour";
    mod.orders = {1, 0, 1};
    mod.patterns.resize(2);
    // Keys are {row, channel}; the filled cells include the first and the last row of a 64-row
    // pattern, so a slip in row or channel order shows.
    mod.patterns[0][{0, 0}] = {428, 1, 0xC, 0x20};
    mod.patterns[0][{17, 3}] = {214, 2, 0xE, 0x63};
    mod.patterns[1][{63, 2}] = {0, 0, 0xF, 0x03};
    mod.samples = {tracker::ModSample{std::vector<int8_t>(64, 20)}, tracker::ModSample{std::vector<int8_t>(32, -20)}};
    mod.samples[0].name = "Kick";
    mod.samples[1].name = "Snare";
    return mod;
}

TEST(WebSongView, PatternsNamesAndSamplesAsTheModuleHoldsThem) {
    const std::vector<uint8_t> file = two_pattern_mod().build();
    const host::SongSource source = host::song_from_bytes("harbour.mod", file);
    ASSERT_TRUE(source.ok) << source.error;
    const web::SongView view = web::song_view_of(source.module, source);
    EXPECT_EQ(view.title, "Harbour");
    ASSERT_GE(view.instrument_names.size(), 2u);
    EXPECT_EQ(view.instrument_names[0], "Kick");
    EXPECT_EQ(view.instrument_names[1], "Snare");
    EXPECT_EQ(view.channels, 4u);
    EXPECT_EQ(view.orders, (std::vector<uint8_t>{1, 0, 1}));
    ASSERT_EQ(view.patterns.size(), 2u);
    for (uint32_t p = 0; p < 2; ++p) {
        const std::vector<mxm_read::Cell> cells = mxm_read::pattern(source.module, p);
        ASSERT_EQ(view.patterns[p].rows, mxm_read::pattern_rows(source.module, p));
        ASSERT_EQ(view.patterns[p].cells.size(), cells.size() * web::kCellBytes);
        for (size_t i = 0; i < cells.size(); ++i) {
            // Cells lie flat, kCellBytes apart, so cell i starts at i * kCellBytes.
            const uint8_t* v = &view.patterns[p].cells[i * web::kCellBytes];
            EXPECT_EQ((mxm_read::Cell{v[0], v[1], v[2], v[3], v[4]}), cells[i]) << "pattern " << p << " cell " << i;
        }
    }
    // Each sample found at its first and last address, and nothing past the last.
    ASSERT_EQ(view.samples.size(), 2u);
    for (size_t s = 0; s < view.samples.size(); ++s) {
        const web::ViewSample& sample = view.samples[s];
        EXPECT_EQ(web::song_view_sample_at(view, sample.sixteen_bit, sample.start), int(s));
        EXPECT_EQ(web::song_view_sample_at(view, sample.sixteen_bit, sample.end), int(s));
        // The instrument number counts from 1, so 1 is the MOD's samples[0], Kick.
        EXPECT_EQ(view.samples[s].name, sample.instrument == 1 ? "Kick" : "Snare");
    }
    const uint32_t last = std::max(view.samples[0].end, view.samples[1].end);
    EXPECT_EQ(web::song_view_sample_at(view, false, last + 1), -1);
    // The width is part of the lookup: an address that finds an 8-bit sample must find nothing
    // when asked for as 16-bit.
    EXPECT_EQ(web::song_view_sample_at(view, true, view.samples[0].start), -1);
}

TEST(WebSongView, CellsPrintedAsTrackersPrintThem) {
    struct Case {
        std::vector<uint8_t> cell;  // note, instrument, volume byte, effect, parameter
        const char* text;
    };
    // Notes count from 1, twelve to an octave: 49 is (49 - 1) / 12 = octave 4, remainder 0, so
    // C-4; 96 gives octave 7, remainder 11, so B-7. 97 prints as ===. Effect 0 prints as dots only
    // when its parameter is 0 too.
    for (const Case& c : {Case{{0, 0, 0, 0, 0}, "... .. .. ..."},
                          Case{{49, 1, 0x50, 0x0A, 0x0F}, "C-4 01 50 A0F"},
                          Case{{1, 0x1F, 0, 0x0C, 0x20}, "C-0 1F .. C20"},
                          Case{{96, 0, 0, 0x21, 0x15}, "B-7 .. .. X15"},
                          Case{{97, 0, 0x10, 0, 0}, "=== .. 10 ..."},
                          Case{{0, 0, 0, 0x2A, 0x03}, "... .. .. E63"},
                          Case{{0, 0, 0, 0x00, 0x37}, "... .. .. 037"}}) {
        EXPECT_EQ(web::song_view_cell_text(c.cell.data()), c.text);
    }
}

}  // namespace
