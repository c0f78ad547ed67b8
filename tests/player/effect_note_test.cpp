// Note control: key off, note cut, note delay, retrigger, multi retrigger
// and set envelope position.
#include "player/mxm_effects.h"
#include "tests/support/notes_fixture.h"

namespace {

using namespace notes;

// These readers supply the observed value for a RowCase, whose expected list has one number per
// tick, row after row: three rows at speed 4 make 12 numbers.
int64_t key_on(const PlayerState&, const ChannelState& c) { return c.key_on; }
int64_t volume(const PlayerState&, const ChannelState& c) { return c.volume; }
int64_t pitch(const PlayerState&, const ChannelState& c) { return c.pitch; }
// 1 on a tick that asked the card to (re)start the sample.
int64_t restarted(const PlayerState&, const ChannelState& c) { return c.start_offset == 0 ? 1 : 0; }

// Number of the command's per-tick half. The volume table test first runs the plain command to
// hand over the parameter, then this one; the pair changes the volume once.
constexpr uint32_t kMultiRetrigStep = kPerTickEffect + kFxMultiRetrigger;

// Instrument 1's sample: default volume 40, relative pitch 0; note 61 is
// pitch -3072.
const RowCase kCases[] = {
    {"key off at tick 2; parameter 0 and parameter >= speed never act", 4,
     {{note(49, 1, kFxKeyOff, 2)}, {note(49, 1, kFxKeyOff, 0)}, {note(49, 1, kFxKeyOff, 4)}},
     key_on,
     {1, 1, 0, 0,
      1, 1, 1, 1,
      1, 1, 1, 1}},
    {"note cut at tick 2; EC0 never acts", 4,
     {{fx(kFxNoteCut, 2, 0x30)}, {fx(kFxNoteCut, 0, 0x30)}},
     volume,
     {32, 32, 0, 0,
      32, 32, 32, 32}},
    {"note delay plays on tick 2; ED0 at once", 4,
     {{note(49)}, {note(61, 1, kFxNoteDelay, 2, 0x2A)}, {note(49, 1, kFxNoteDelay, 0)}},
     pitch,
     {0, 0, 0, 0,
      0, 0, -3072, -3072,
      0, 0, 0, 0}},
    {"note delay keeps the volume its row's column set", 4,
     {{note(49)}, {note(61, 1, kFxNoteDelay, 2, 0x2A)}},
     volume,
     {40, 40, 40, 40,
      26, 26, 26, 26}},
    {"key off with a delay replays the last note keyed on", 4,
     {{note(61)}, {note(97, 0, kFxNoteDelay, 2)}},
     key_on,
     {1, 1, 1, 1,
      0, 0, 1, 1}},
    {"retrigger every 2 ticks from tick 0; E90 never", 6,
     {{fx(kFxRetrigger, 2)}, {fx(kFxRetrigger, 0)}, {fx(kFxRetrigger, 4)}},
     restarted,
     {1, 0, 1, 0, 1, 0,
      0, 0, 0, 0, 0, 0,
      1, 0, 0, 0, 1, 0}},
    {"multi retrigger: y 0 every tick; the count runs across rows", 3,
     {{fx(kFxMultiRetrigger, 0x80, 0x30)}, {fx(kFxMultiRetrigger, 0x01)}, {fx(kFxMultiRetrigger, 0)}},
     restarted,
     {1, 1, 1,
      0, 1, 0,
      1, 0, 1}},
    {"multi retrigger x 8 leaves the volume", 3, {{fx(kFxMultiRetrigger, 0x80, 0x30)}}, volume, {32, 32, 32}},
};

class EffectNoteTest : public NotesTest {};

TEST_F(EffectNoteTest, Rows) {
    // In the multi retrigger case, interval y fires on every (y + 1)th tick. With y 1 the row
    // reads 0 1 0, and the next row, whose parameter 0 keeps that interval, goes on with 1 0 1
    // because the count isn't reset between rows. A volume column of 0x10 or more there sets the
    // value less 0x10, so 0x2A is 26.
    for (const RowCase& c : kCases) check_rows(c);
}

// One retrigger (interval 0) from volume v with volume change x.
TEST_F(EffectNoteTest, MultiRetrigVolumeTable) {
    // x 1 to 5 subtract 1, 2, 4, 8 and 16, and 9 to 13 add the same amounts. 6 takes five eighths
    // (64 gives 40), 7 halves, 14 multiplies by one and a half, 15 doubles, and 0 and 8 change
    // nothing. Results are held to 0..64: 10 - 16 ends at 0, and 60 x 3 / 2 = 90 ends at 64.
    const struct {
        uint8_t x, before, after;
    } kRows[] = {
        {0, 32, 32},  {1, 32, 31},  {2, 32, 30},  {3, 32, 28},  {4, 32, 24},  {5, 32, 16},  {6, 32, 20},
        {7, 32, 16},  {8, 32, 32},  {9, 32, 33},  {10, 32, 34}, {11, 32, 36}, {12, 32, 40}, {13, 32, 48},
        {14, 32, 48}, {15, 32, 64}, {15, 20, 40}, {15, 64, 64}, {5, 10, 0},   {13, 60, 64}, {14, 60, 64},
        {6, 64, 40},  {1, 0, 0},
    };
    start(song(6, {{}}));
    for (const auto& row : kRows) {
        ChannelState& c = channel();
        c.volume = row.before;
        c.out_volume = 99;  // only a written volume changes it
        // x goes in the high four bits. The low four are the interval, left at 0 so that the very
        // next step retriggers.
        run(kFxMultiRetrigger, uint8_t(row.x << 4));
        run(kMultiRetrigStep);
        EXPECT_EQ(c.volume, row.after) << "x " << int(row.x) << " on " << int(row.before);
        // A result equal to the old volume still counts as written: x 15 on 64 leaves the volume
        // at 64 but must replace the 99.
        EXPECT_EQ(c.out_volume, row.x == 0 || row.x == 8 ? 99 : row.after) << "x " << int(row.x);
        EXPECT_EQ(c.start_offset, 0u);
    }
}

// Volume envelope segments 4 and 6 ticks (last point 2), panning one
// segment of 10 (last point 1).
TEST_F(EffectNoteTest, SetEnvelopePosition) {
    Instrument instrument = single_sample_instrument();
    // Each pair is a segment's length in ticks and the point's value. Position 7 passes the first
    // 4 ticks and lands 3 ticks into the segment from point 1; in the panning envelope it is still
    // within the first 10, at point 0 tick 7.
    instrument.volume_envelope = envelope({{4, 64}, {6, 0}, {0, 32}});
    instrument.panning_envelope = envelope({{10, 0}, {0, 64}});
    const struct {
        uint8_t position;
        uint32_t vol_point;
        uint16_t vol_tick;
        uint32_t pan_point;
        uint16_t pan_tick;
    } kRows[] = {
        {0, 0, 0, 0, 0}, {3, 0, 3, 0, 3}, {4, 1, 0, 0, 4}, {7, 1, 3, 0, 7}, {10, 2, 0, 1, 0}, {255, 2, 0, 1, 0},
    };
    // The song's only row is empty, so no note sets the channel's instrument and the test can
    // switch the record by hand.
    start(song(6, {{}}, instrument));
    ChannelState& c = channel();
    for (const auto& row : kRows) {
        c.instrument_ptr = nullptr;  // without a record nothing moves
        // 9 is beyond the last point of both envelopes, so a result of 9 can only mean that the
        // point was left alone. It also shows that the position is counted from the envelope's
        // start, not from the current point.
        c.vol_env_point = c.pan_env_point = 9;
        run(kFxEnvelopePosition, row.position);
        EXPECT_EQ(c.vol_env_point, 9u);
        c.instrument_ptr = record(1);
        // Position 255 lies past both envelopes and ends like 10 does, on the last point with tick
        // 0.
        run(kFxEnvelopePosition, row.position);
        EXPECT_EQ(c.vol_env_point, row.vol_point) << int(row.position);
        EXPECT_EQ(c.vol_env_tick, row.vol_tick) << int(row.position);
        EXPECT_EQ(c.pan_env_point, row.pan_point) << int(row.position);
        EXPECT_EQ(c.pan_env_tick, row.pan_tick) << int(row.position);
    }
}

// A count past the 12 points: the walk stops on point 11.
TEST_F(EffectNoteTest, SetEnvelopePositionNeverWalksPastTwelvePoints) {
    Instrument instrument = single_sample_instrument();
    // Twelve points 2 ticks apart put point k at tick 2k, so the last, point 11, is at tick 22.
    std::vector<std::pair<uint16_t, uint16_t>> points(12, {2, 0});
    instrument.volume_envelope = envelope(points, kNoIndex, 0, kNoIndex, 200);
    start(song(6, {{}}, instrument), true);  // a count the bounds check refuses
    channel().instrument_ptr = record(1);
    // 21 = 10 x 2 + 1: point 10, one tick in, the last position before the final point.
    run(kFxEnvelopePosition, 21);
    EXPECT_EQ(channel().vol_env_point, 10u);
    EXPECT_EQ(channel().vol_env_tick, 1u);
    // With a count of 200, the count alone would let the walk run on to 250 ticks. It has to end
    // at point 11, and the ticks left over are dropped, so the tick is 0.
    run(kFxEnvelopePosition, 250);
    EXPECT_EQ(channel().vol_env_point, 11u);
    EXPECT_EQ(channel().vol_env_tick, 0u);
}

}  // namespace
