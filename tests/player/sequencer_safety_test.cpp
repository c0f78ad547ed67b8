// Modules that pass the bounds check are played without a read outside them,
// whatever order and row targets commands set while playing; and pattern data
// that the check would refuse is still read only inside the module. The module
// lies in an allocation of exactly its size, so the sanitizer build catches
// any read past its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "player/module_check.h"
#include "tests/player/player_fixture.h"

namespace {

using namespace module_builder;

std::vector<uint8_t> varied_module() {
    ModuleBuilder b;
    b.header.channel_count = 5;
    b.header.initial_speed = 1;
    b.orders({0, 1, 2, 1, 3});
    b.header.restart_order = 2;
    b.pattern(0, Pattern(3).at(0, {{0, 49, 1, 0x40, 0x0D, 0x12}, {4, 97, 0}}).at(2, {{2, 0, 0, 0x20}}));
    b.pattern(1, Pattern(1).at(0, {{1, 0, 0, 0, 0, 0, 0}, {3, 1, 1, 0xF5, 0x33, 0xFF}}));
    b.pattern(2, Pattern(7).at(6, {{0, 96, 1, 0x11, 0x0B, 0x09}}));
    b.pattern(3, Pattern(2));
    Instrument i;
    i.samples = {Sample{.start = 0, .end = 15}};
    b.instrument(1, i);
    b.sample_data8(std::vector<uint8_t>(16, 0));
    return b.build();
}

class SequencerSafety : public PlayerFixture {};

TEST_F(SequencerSafety, CheckedModulesPlayInsideTheirBytesWithAnyTargets) {
    const std::vector<uint8_t> base = varied_module();
    const size_t patterns_from = 0x750 + 256 + 16;
    std::mt19937 random(12345);
    int played = 0;
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<uint8_t> bytes = base;
        int changes = 1 + int(random() % 3);
        for (int k = 0; k < changes; ++k)
            bytes[patterns_from + random() % (bytes.size() - patterns_from)] = uint8_t(random());
        if (trial % 4 == 0) bytes.resize(bytes.size() - random() % 24);
        if (!module_check(bytes.data(), bytes.size()).ok) continue;
        ++played;
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        ASSERT_EQ(player_init(0, block->bytes, 65536, exact.get(), uint32_t(bytes.size()), 1), 1u);
        start(0);
        const uint32_t order_count = state().header.order_count;  // by value: the header is packed
        for (int call = 0; call < 300; ++call) {
            player_tick();
            ASSERT_LT(state().row, state().pattern_rows) << "trial " << trial << " call " << call;
            ASSERT_LT(state().order, order_count) << "trial " << trial << " call " << call;
            if (random() % 3 == 0) {  // what breaks, jumps and loops may ask for
                state().next_order = random() % 2 ? state().order : uint32_t(random() % 300);
                state().next_row = random() % 300;
            }
        }
    }
    EXPECT_GT(played, 50);
}

// Two channels, an instrument, and orders 0, 1 of the given patterns at speed 1.
ModuleBuilder two_pattern_song(const Pattern& first, const Pattern& second) {
    ModuleBuilder b;
    b.header.channel_count = 4;
    b.header.initial_speed = 1;
    b.orders({0, 1});
    b.pattern(0, first);
    b.pattern(1, second);
    Instrument i;
    i.samples = {Sample{.start = 0, .end = 15}};
    b.instrument(1, i);
    b.sample_data8(std::vector<uint8_t>(16, 0));
    return b;
}

// Row count 0, or an order that names a pattern whose offset is 0 (the header
// would be read as a pattern of 5 million rows): one empty row, then on.
TEST_F(SequencerSafety, MissingOrEmptyPatternPlaysAsOneEmptyRow) {
    const Pattern played = Pattern(2).at(0, {{1, 49, 1}});
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "offset 0" : "no rows");
        std::vector<uint8_t> bytes = two_pattern_song(Pattern(1), played).build();
        const uint32_t second = header_of(bytes).pattern_offsets[1];
        if (missing) {
            header_of(bytes).pattern_offsets[1] = 0;
        } else {
            std::memset(bytes.data() + second, 0, 4);  // its rows still follow
        }
        load_past_check_and_start(bytes);
        player_tick();  // order 0, its one row
        player_tick();  // order 1
        EXPECT_EQ(order(), 1u);
        EXPECT_EQ(row(), 0u);
        EXPECT_EQ(state().pattern_rows, 1u);
        EXPECT_EQ(state().channels[1].instrument, 0) << "nothing of the pattern's stored rows is decoded";
        player_tick();
        EXPECT_EQ(order(), 0u) << "the empty row over, the song goes on";
        EXPECT_EQ(player_get_pattern_starts(), 3u);
    }
}

// Entries out of channel order, twice for one channel, or for a channel at or
// above channel_count: those left over when the channels are done are stepped
// over by their flags, and the next row is decoded from its own first entry.
TEST_F(SequencerSafety, EntriesLeftAtTheRowsEndAreSteppedOver) {
    struct Case {
        const char* name;
        std::vector<Cell> row0;
        std::vector<uint8_t> triggered;  // channels with an instrument after row 0
    };
    const Case cases[] = {
        {"out of order", {{2, 49, 1, 0x30}, {1, 50, 1, 0x30, 0x0F, 3}}, {2}},
        {"channel twice", {{1, 49, 1}, {1, 97, 0, 0x30, 0x0F, 3}}, {1}},
        {"channel 5 of 4", {{0, 49, 1}, {5, 50, 1, 0x30, 0x0F, 3}}, {0}},
        {"channel 31 of 4", {{31, 50, 1, 0x30, 0x0F, 3}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pattern first(2);
        first.at(0, c.row0).at(1, {{3, 60, 1, 0x20}});
        load_past_check_and_start(two_pattern_song(first, Pattern(1)).build());
        player_tick();
        for (uint8_t ch = 0; ch < 4; ++ch) {
            const bool expected = std::find(c.triggered.begin(), c.triggered.end(), ch) != c.triggered.end();
            EXPECT_EQ(state().channels[ch].instrument, expected ? 1 : 0) << "channel " << int(ch);
        }
        EXPECT_EQ(state().speed, 1) << "no left-over effect ran";
        player_tick();
        EXPECT_EQ(row(), 1u);
        EXPECT_EQ(state().channels[3].instrument, 1);
        EXPECT_EQ(state().channels[3].volume, 16) << "row 1's own volume byte";
    }
}

// Pattern data cut short by the module's end (a row count larger than the rows
// stored, a row without its end): the rest plays as empty rows, and a break
// into that part reads nothing past the end either.
TEST_F(SequencerSafety, PatternCutAtTheModulesEndPlaysEmptyRows) {
    Pattern last(1);
    last.at(0, {{0, 49, 1}});
    std::vector<uint8_t> bytes = two_pattern_song(Pattern(1).at(0, {{1, 0, 0, 0, 0x0D, 0x40}}), last).build();
    // Pattern 1 is the module's last part once the sample data is gone.
    header_of(bytes).sample8_bytes = 0;
    bytes.resize(header_of(bytes).sample_data_offset);
    const uint32_t rows = 1000;
    std::memcpy(bytes.data() + header_of(bytes).pattern_offsets[1], &rows, 4);
    bytes.pop_back();  // row 0 loses its end
    load_past_check_and_start(bytes);
    player_tick();  // order 0: break to row 40 (decimal digits) of order 1
    player_tick();
    EXPECT_EQ(order(), 1u);
    EXPECT_EQ(row(), 40u);
    EXPECT_EQ(state().pattern_pos, state().module_end);
    for (int call = 0; call < 2000; ++call) player_tick();
    EXPECT_EQ(state().channels[0].instrument, 0) << "row 0 was never decoded";
}

}  // namespace
