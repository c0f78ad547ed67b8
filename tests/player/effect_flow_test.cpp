// Song flow and timing commands played through player_tick: the position
// that player_get_position reports after each tick, speed, tempo and sync.
#include "tests/support/notes_fixture.h"

namespace {

using namespace notes;

constexpr uint8_t kJump = 0x0B, kBreak = 0x0D, kSpeed = 0x0F, kSync = 0x1C, kLoop = 0x2A, kDelay = 0x32;
constexpr uint8_t kExtendedSync = 0x33;

Cell effect_on(uint8_t channel, uint8_t effect, uint8_t param) { return Cell{channel, 0, 0, 0, effect, param}; }

struct Position {
    uint32_t order, row;
    bool operator==(const Position&) const = default;
};

void PrintTo(const Position& p, std::ostream* out) { *out << "(" << p.order << "," << p.row << ")"; }

class EffectFlowTest : public NotesTest {
protected:
    // Orders 0..count-1 play patterns 0..count-1 of 32 rows; pattern 0 row 0
    // holds the given cells.
    void start_orders(uint32_t count, uint8_t speed, const std::vector<Cell>& row0, uint32_t rows0 = 32) {
        ModuleBuilder builder = song(speed, {{}});
        std::vector<uint8_t> orders;
        for (uint32_t i = 0; i < count; ++i) {
            orders.push_back(uint8_t(i));
            builder.pattern(i, i == 0 ? Pattern(rows0).at(0, row0) : Pattern(32));
        }
        builder.orders(orders);
        start(builder);
    }
    std::vector<Position> positions(uint32_t ticks) {
        std::vector<Position> out;
        for (int64_t v : play(ticks, [] { return int64_t(player_get_position()); }))
            out.push_back({uint32_t(v >> 8), uint32_t(v & 0xFF)});
        return out;
    }
};

TEST_F(EffectFlowTest, JumpsAndBreaksInOneRow) {
    const struct {
        const char* name;
        std::vector<Cell> row0;
        std::vector<Position> expected;
    } kRows[] = {
        // 0x16 is read as two decimal digits: row 16.
        {"break 0x16", {effect_on(0, kBreak, 0x16)}, {{0, 0}, {1, 16}, {1, 17}}},
        {"jump", {effect_on(0, kJump, 2)}, {{0, 0}, {2, 0}, {2, 1}}},
        {"jump then break in a higher channel", {effect_on(0, kJump, 2), effect_on(1, kBreak, 0x05)},
         {{0, 0}, {2, 5}, {2, 6}}},
        {"break then jump in a higher channel", {effect_on(0, kBreak, 0x05), effect_on(1, kJump, 2)},
         {{0, 0}, {2, 0}, {2, 1}}},
        {"jump past the order count goes to the restart order", {effect_on(0, kJump, 9)}, {{0, 0}, {0, 0}, {0, 0}}},
    };
    for (const auto& row : kRows) {
        start_orders(3, 1, row.row0);
        EXPECT_EQ(positions(uint32_t(row.expected.size())), row.expected) << row.name;
    }
}

TEST_F(EffectFlowTest, PatternLoopPlaysRowsFourToEightThreeTimes) {
    ModuleBuilder builder = song(1, {{}});
    builder.pattern(0, Pattern(12).at(4, {effect_on(0, kLoop, 0)}).at(8, {effect_on(0, kLoop, 2)}));
    start(builder);
    std::vector<int64_t> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 4, 5, 6, 7, 8, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1};
    EXPECT_EQ(play(uint32_t(expected.size()), [this] { return int64_t(state().row); }), expected);
}

// A loop end with no start of its own after a finished loop: back to the
// row after the first loop's end.
TEST_F(EffectFlowTest, LoopEndWithoutStartReturnsAfterTheLastLoop) {
    ModuleBuilder builder = song(1, {{}});
    builder.pattern(0, Pattern(8).at(1, {effect_on(0, kLoop, 1)}).at(3, {effect_on(0, kLoop, 1)}));
    start(builder);
    std::vector<int64_t> expected = {0, 1, 0, 1, 2, 3, 2, 3, 4, 5};
    EXPECT_EQ(play(uint32_t(expected.size()), [this] { return int64_t(state().row); }), expected);
}

TEST_F(EffectFlowTest, PatternDelayRepeatsTheRow) {
    ModuleBuilder builder = song(2, {{}, {fx(kDelay, 2)}, {}});
    start(builder);
    std::vector<int64_t> expected = {0, 0, 1, 1, 1, 1, 1, 1, 2, 2};
    EXPECT_EQ(play(uint32_t(expected.size()), [this] { return int64_t(state().row); }), expected);
}

// The module's initial speed is 6 and its tempo 125 BPM (2983615 / 125 = 23868).
TEST_F(EffectFlowTest, SpeedAndTempo) {
    const struct {
        uint8_t param, speed;
        uint32_t tick_period;
    } kRows[] = {
        {0x1F, 31, 23868}, {0x20, 6, 93237}, {0x00, 6, 23868}, {0x01, 1, 23868}, {0xFF, 6, 11700},
    };
    for (const auto& row : kRows) {
        start(song(6, {{fx(kSpeed, row.param)}}));
        player_tick();
        EXPECT_EQ(state().speed, row.speed) << int(row.param);
        EXPECT_EQ(state().tick_period, row.tick_period) << int(row.param);
    }
}

TEST_F(EffectFlowTest, SyncAsTheCallerReadsIt) {
    start(song(1, {{fx(kSync, 0x42)}, {}, {fx(kExtendedSync, 7)}, {}}));
    EXPECT_EQ(player_get_sync(), 0);
    std::vector<int64_t> expected = {0x42, 0x42, 7, 7};
    EXPECT_EQ(play(4, [] { return int64_t(player_get_sync()); }), expected);
}

}  // namespace
