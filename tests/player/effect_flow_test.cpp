// Song flow and timing commands played through player_tick: the position
// that player_get_position reports after each tick, speed, tempo and sync.
#include <algorithm>

#include "player/mxm_effects.h"
#include "tests/support/notes_fixture.h"

namespace {

using namespace notes;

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
        {"break 0x16", {effect_on(0, kFxPatternBreak, 0x16)}, {{0, 0}, {1, 16}, {1, 17}}},
        {"jump", {effect_on(0, kFxPositionJump, 2)}, {{0, 0}, {2, 0}, {2, 1}}},
        {"jump then break in a higher channel", {effect_on(0, kFxPositionJump, 2), effect_on(1, kFxPatternBreak, 0x05)},
         {{0, 0}, {2, 5}, {2, 6}}},
        {"break then jump in a higher channel", {effect_on(0, kFxPatternBreak, 0x05), effect_on(1, kFxPositionJump, 2)},
         {{0, 0}, {2, 0}, {2, 1}}},
        {"jump past the order count goes to the restart order", {effect_on(0, kFxPositionJump, 9)}, {{0, 0}, {0, 0}, {0, 0}}},
    };
    for (const auto& row : kRows) {
        start_orders(3, 1, row.row0);
        EXPECT_EQ(positions(uint32_t(row.expected.size())), row.expected) << row.name;
    }
}

TEST_F(EffectFlowTest, PatternLoopPlaysRowsFourToEightThreeTimes) {
    ModuleBuilder builder = song(1, {{}});
    builder.pattern(0, Pattern(12).at(4, {effect_on(0, kFxPatternLoop, 0)}).at(8, {effect_on(0, kFxPatternLoop, 2)}));
    start(builder);
    std::vector<int64_t> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 4, 5, 6, 7, 8, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1};
    EXPECT_EQ(play(uint32_t(expected.size()), [this] { return int64_t(state().row); }), expected);
}

// A loop end with no start of its own after a finished loop: back to the
// row after the first loop's end.
TEST_F(EffectFlowTest, LoopEndWithoutStartReturnsAfterTheLastLoop) {
    ModuleBuilder builder = song(1, {{}});
    builder.pattern(0, Pattern(8).at(1, {effect_on(0, kFxPatternLoop, 1)}).at(3, {effect_on(0, kFxPatternLoop, 1)}));
    start(builder);
    std::vector<int64_t> expected = {0, 1, 0, 1, 2, 3, 2, 3, 4, 5};
    EXPECT_EQ(play(uint32_t(expected.size()), [this] { return int64_t(state().row); }), expected);
}

// Channel 0 loops rows 1..2 once, channel 1 rows 0..3 once around it: the
// loop states are the channels' own, and a jump to the current order (the
// loop's re-entry) keeps both. The wrap at the end clears them.
TEST_F(EffectFlowTest, PatternLoopsOnTwoChannelsAtOnce) {
    ModuleBuilder builder = song(1, {{}});
    builder.pattern(0, Pattern(6)
                           .at(0, {effect_on(1, kFxPatternLoop, 0)})
                           .at(1, {effect_on(0, kFxPatternLoop, 0)})
                           .at(2, {effect_on(0, kFxPatternLoop, 1)})
                           .at(3, {effect_on(1, kFxPatternLoop, 1)}));
    start(builder);
    std::vector<int64_t> expected = {0, 1, 2, 1, 2, 3, 0, 1, 2, 1, 2, 3, 4, 5, 0, 1, 2, 1, 2, 3};
    EXPECT_EQ(play(uint32_t(expected.size()), [this] { return int64_t(state().row); }), expected);
}

// A loop end and a break on one row: the higher channel's command runs
// later. A break after the loop keeps the loop's order (the current one) and
// takes row 0; a loop after the break wins with its own order and row. Once
// the loop is done the break leads on to the next order.
TEST_F(EffectFlowTest, LoopAndBreakOnTheSameRow) {
    const struct {
        const char* name;
        uint8_t loop_channel, break_channel;
        std::vector<Position> expected;
    } kRows[] = {
        {"break after the loop", 0, 1, {{0, 0}, {0, 1}, {0, 2}, {0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}}},
        {"loop after the break", 1, 0, {{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {1, 0}, {1, 1}}},
    };
    for (const auto& row : kRows) {
        ModuleBuilder builder = song(1, {{}});
        builder.pattern(0, Pattern(8)
                               .at(1, {effect_on(row.loop_channel, kFxPatternLoop, 0)})
                               .at(2, {effect_on(std::min(row.loop_channel, row.break_channel),
                                                 row.loop_channel < row.break_channel ? kFxPatternLoop : kFxPatternBreak,
                                                 row.loop_channel < row.break_channel ? 1 : 0),
                                       effect_on(std::max(row.loop_channel, row.break_channel),
                                                 row.loop_channel < row.break_channel ? kFxPatternBreak : kFxPatternLoop,
                                                 row.loop_channel < row.break_channel ? 0 : 1)}));
        builder.pattern(1, Pattern(8));
        builder.orders({0, 1});
        start(builder);
        EXPECT_EQ(positions(uint32_t(row.expected.size())), row.expected) << row.name;
    }
}

// In a delayed row every tick of each repetition has first_tick 0, its tick 0
// too: the note commands act again in every repetition, and those waiting for
// tick 0 act at the repetitions' starts. Speed 3; row 1 is played twice
// (EE1 on channel 1); channel 0 plays a note on row 0. Four rows' worth of
// ticks end with row 2.
TEST_F(EffectFlowTest, PatternDelayWithKeyOffNoteCutNoteDelayAndRetrigger) {
    auto key_on = [](const PlayerState&, const ChannelState& c) -> int64_t { return c.key_on; };
    auto volume = [](const PlayerState&, const ChannelState& c) -> int64_t { return c.volume; };
    auto restarted = [](const PlayerState&, const ChannelState& c) -> int64_t { return c.start_offset == 0; };
    const Cell delay = effect_on(1, kFxPatternDelay, 1);
    const RowCase cases[] = {
        {"key off K00 at the repetition's tick 0", 3, {{note(49)}, {fx(kFxKeyOff, 0), delay}, {}, {}}, key_on,
         {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
        {"note cut EC0 at the repetition's tick 0", 3, {{note(49)}, {fx(kFxNoteCut, 0), delay}, {}, {}}, volume,
         {40, 40, 40, 40, 40, 40, 0, 0, 0, 0, 0, 0}},
        {"note delay ED2 plays the note in each repetition", 3, {{note(49)}, {note(50, 1, kFxNoteDelay, 2), delay}, {}, {}},
         restarted, {1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0}},
        {"retrigger E92 on ticks 0 and 2 of each repetition", 3, {{note(49)}, {fx(kFxRetrigger, 2), delay}, {}, {}},
         restarted, {1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0}},
    };
    for (const RowCase& c : cases) {
        check_rows(c);
        EXPECT_EQ(state().row, 2u) << c.name << ": row 1 played twice";
    }
}

TEST_F(EffectFlowTest, PatternDelayRepeatsTheRow) {
    ModuleBuilder builder = song(2, {{}, {fx(kFxPatternDelay, 2)}, {}});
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
        start(song(6, {{fx(kFxSpeedTempo, row.param)}}));
        player_tick();
        EXPECT_EQ(state().speed, row.speed) << int(row.param);
        EXPECT_EQ(state().tick_period, row.tick_period) << int(row.param);
    }
}

TEST_F(EffectFlowTest, SyncAsTheCallerReadsIt) {
    start(song(1, {{fx(kFxSync, 0x42)}, {}, {fx(kFxExtendedSync, 7)}, {}}));
    EXPECT_EQ(player_get_sync(), 0);
    std::vector<int64_t> expected = {0x42, 0x42, 7, 7};
    EXPECT_EQ(play(4, [] { return int64_t(player_get_sync()); }), expected);
}

}  // namespace
