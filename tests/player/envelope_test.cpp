// apply_envelopes tick by tick on a started player: envelope shapes, the
// panning formula, the volume chain, fadeout, auto-vibrato and the channel
// without an instrument record.
#include <string>

#include "tests/support/notes_fixture.h"

namespace {

using namespace notes;

// out_volume 32 scales to 64 at full master, global and fade volume, and an
// envelope value E then leaves exactly E.
constexpr uint8_t kVolumeShowingEnvelope = 32;

class EnvelopeTest : public NotesTest {
protected:
    // Some records here lie past the bounds check's limits on purpose.
    void start_with(const Instrument& instrument) {
        start(song(6, {{}}, instrument), true);
        ChannelState& c = channel();
        c.instrument_ptr = record(1);
        c.key_on = 1;
        c.fade_volume = 0x8000;
    }
    // One apply_envelopes per tick; the key is released before tick release_at.
    std::vector<int64_t> ticks(uint32_t count, int release_at, uint8_t volume, uint8_t panning,
                               int64_t (*value)(const ChannelState&)) {
        std::vector<int64_t> values;
        for (uint32_t t = 0; t < count; ++t) {
            ChannelState& c = channel();
            if (int(t) == release_at) c.key_on = 0;
            c.out_volume = volume;
            c.out_panning = panning;
            apply_envelopes(state(), c);
            values.push_back(value(c));
        }
        return values;
    }
};

int64_t out_volume(const ChannelState& c) { return c.out_volume; }
int64_t out_panning(const ChannelState& c) { return c.out_panning; }

struct ShapeCase {
    const char* name;
    Envelope envelope;
    int release_at;
    std::vector<int64_t> expected;
};

// Points are (ticks, value) pairs.
const ShapeCase kShapes[] = {
    {"linear", envelope({{4, 64}, {0, 0}}), -1, {64, 48, 32, 16, 0, 0}},
    {"rising rounds toward zero", envelope({{3, 0}, {0, 10}}), -1, {0, 3, 6, 10, 10}},
    {"falling rounds toward zero", envelope({{3, 10}, {0, 0}}), -1, {10, 7, 4, 0, 0}},
    {"sustain holds, release goes on from t 0", envelope({{2, 0}, {3, 64}, {0, 20}}, 1), 5,
     {0, 32, 64, 64, 64, 64, 50, 35, 20, 20}},
    {"loop period 4", envelope({{2, 64}, {2, 32}, {2, 64}, {0, 64}}, kNoIndex, 0, 2), -1,
     {64, 48, 32, 48, 64, 48, 32, 48, 64}},
    {"loop end on the last point stops", envelope({{2, 64}, {2, 32}, {0, 64}}, kNoIndex, 0, 2), -1,
     {64, 48, 32, 48, 64, 64, 64}},
    // Outside the data's limits: no division by zero, no read past 12 points.
    {"zero-tick segment shows its value and is left", envelope({{0, 10}, {2, 50}, {0, 0}}), -1, {10, 50, 25, 0, 0}},
    {"count past the 12 points holds point 11",
     envelope({{1, 0}, {1, 5}, {1, 10}, {1, 15}, {1, 20}, {1, 25}, {1, 30}, {1, 35}, {1, 40}, {1, 45}, {1, 50},
               {1, 55}},
              kNoIndex, 0, kNoIndex, 20),
     -1, {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 55, 55}},
};

TEST_F(EnvelopeTest, VolumeShapes) {
    for (const ShapeCase& c : kShapes) {
        Instrument instrument = single_sample_instrument();
        instrument.volume_envelope = c.envelope;
        start_with(instrument);
        EXPECT_EQ(ticks(uint32_t(c.expected.size()), c.release_at, kVolumeShowingEnvelope, 128, out_volume), c.expected)
            << c.name;
    }
}

// Envelope values 0, 16, 32, 48, 64 on five ticks: a 4-tick ramp from 0 to 64.
TEST_F(EnvelopeTest, PanningFollowsTheNearerEnd) {
    const struct {
        uint8_t panning;
        std::vector<int64_t> expected;
    } kRows[] = {
        {128, {1, 64, 128, 191, 255}}, {100, {0, 50, 100, 150, 200}}, {200, {145, 172, 200, 227, 255}},
        {0, {0, 0, 0, 0, 0}},           {255, {255, 255, 255, 255, 255}},
    };
    for (const auto& row : kRows) {
        Instrument instrument = single_sample_instrument();
        instrument.panning_envelope = envelope({{4, 0}, {0, 64}});
        start_with(instrument);
        EXPECT_EQ(ticks(5, -1, 32, row.panning, out_panning), row.expected) << int(row.panning);
    }
}

// A 256-tick panning segment has a zero low byte: it stays on its first value.
TEST_F(EnvelopeTest, PanningSegmentOf256TicksDoesNotDivideByZero) {
    Instrument instrument = single_sample_instrument();
    instrument.panning_envelope = envelope({{256, 0}, {0, 64}});
    start_with(instrument);
    EXPECT_EQ(ticks(3, -1, 32, 128, out_panning), (std::vector<int64_t>{1, 1, 1}));
}

TEST_F(EnvelopeTest, VolumeChain) {
    const struct {
        uint8_t volume, master, global;
        uint16_t fade;
        uint8_t expected;
        uint16_t card;  // volume_table entry 2 x expected
    } kRows[] = {
        {64, 64, 64, 32768, 128, 0xEFFF}, {1, 64, 64, 32768, 2, 0x9000},   {32, 64, 64, 32768, 64, 0xE000},
        {63, 64, 64, 32768, 126, 0xEF80}, {64, 64, 32, 32768, 64, 0xE000},  {64, 64, 64, 128, 0, 0},
        {40, 32, 64, 32768, 40, 0xD400},
        // Outside the ranges the widths wrap: a = 400 keeps 144, the result 288 keeps 32.
        {200, 128, 64, 32768, 32, 0xD000},
    };
    start_with(single_sample_instrument());
    for (const auto& row : kRows) {
        ChannelState& c = channel();
        state().master_volume = row.master;
        state().global_volume = row.global;
        c.fade_volume = row.fade;
        c.out_volume = row.volume;
        apply_envelopes(state(), c);
        EXPECT_EQ(c.out_volume, row.expected) << int(row.volume) << " " << int(row.global) << " " << row.fade;
        EXPECT_EQ(c.gf1_volume, row.card) << int(row.volume);
    }
}

TEST_F(EnvelopeTest, FadeoutAfterKeyOff) {
    Instrument instrument = single_sample_instrument();
    instrument.fadeout = 128;
    start_with(instrument);
    // The release tick itself is not yet faded; the next one is.
    std::vector<int64_t> volumes = ticks(2, 0, 64, 128, out_volume);
    EXPECT_EQ(volumes, (std::vector<int64_t>{128, 127}));
    EXPECT_EQ(channel().fade_volume, 32768 - 2 * 128);
    ticks(253, -1, 64, 128, out_volume);
    EXPECT_EQ(channel().fade_volume, 128);
    ticks(1, -1, 64, 128, out_volume);
    EXPECT_EQ(channel().fade_volume, 0);
    ticks(1, -1, 64, 128, out_volume);
    EXPECT_EQ(channel().fade_volume, 0);
    EXPECT_EQ(channel().out_volume, 0);

    channel().fade_volume = 100;  // less than one step left: 0, not a wrap
    ticks(1, -1, 64, 128, out_volume);
    EXPECT_EQ(channel().fade_volume, 0);

    channel().key_on = 1;
    channel().fade_volume = 5000;
    ticks(3, -1, 64, 128, out_volume);
    EXPECT_EQ(channel().fade_volume, 5000);
}

TEST_F(EnvelopeTest, AutoVibrato) {
    const struct {
        const char* name;
        uint8_t wave, depth, sweep, position;
        std::vector<int64_t> raise;  // out_pitch moves from 1000 by these
    } kRows[] = {
        // Square's first entry is -64: v = -60 at full depth, swept in over 4 ticks.
        {"square with sweep", 2, 15, 4, 0, {0, 15, 30, 45, 60, 60}},
        // Waves past the four tables are masked to 0..3.
        {"wave 6 reads square", 6, 15, 4, 0, {0, 15, 30, 45, 60, 60}},
        // Ramp entry 253 is -1: -1 x 1 / 16 rounds toward minus infinity.
        {"ramp -1 by depth 1", 1, 1, 0, 253, {1, 1, 1}},
        // Sweep 255 is -1 as a signed byte: v x 1 / -1 gives +60, no division by 0.
        {"sweep above 127", 2, 15, 255, 0, {0, -60, -120}},
    };
    for (const auto& row : kRows) {
        Instrument instrument = single_sample_instrument();
        instrument.autovib_wave = row.wave;
        instrument.autovib_depth = row.depth;
        instrument.autovib_sweep = row.sweep;
        start_with(instrument);
        channel().autovib_pos = row.position;
        std::vector<int64_t> raise;
        for (size_t t = 0; t < row.raise.size(); ++t) {
            channel().out_pitch = 1000;
            apply_envelopes(state(), channel());
            raise.push_back(channel().out_pitch - 1000);
        }
        EXPECT_EQ(raise, row.raise) << row.name;
    }
}

TEST_F(EnvelopeTest, PitchIsClampedEveryTickWithARecordOnly) {
    start_with(single_sample_instrument());
    state().header.max_pitch = 500;
    channel().out_pitch = 900;
    apply_envelopes(state(), channel());
    EXPECT_EQ(channel().out_pitch, 500);

    channel().instrument_ptr = nullptr;
    channel().out_pitch = 900;
    apply_envelopes(state(), channel());
    EXPECT_EQ(channel().out_pitch, 900);
}

TEST_F(EnvelopeTest, ChannelWithoutRecordUsesItsVolumeAsItComes) {
    start_with(single_sample_instrument());
    ChannelState& c = channel();
    c.instrument_ptr = nullptr;
    c.key_on = 0;
    c.fade_volume = 1000;
    const struct {
        uint8_t volume, panning;
        uint16_t card;
        uint8_t pan;
    } kRows[] = {
        {64, 200, 0xE000, 12},  // entry 128: no doubling, no scaling
        {50, 15, 0xD900, 0},    // entry 100
        {200, 255, 0xEFFF, 15}, // past 128 the index stops at entry 256 instead of reading past the table
    };
    for (const auto& row : kRows) {
        c.out_volume = row.volume;
        c.out_panning = row.panning;
        apply_envelopes(state(), c);
        EXPECT_EQ(c.out_volume, row.volume);
        EXPECT_EQ(c.gf1_volume, row.card) << int(row.volume);
        EXPECT_EQ(c.gf1_pan, row.pan) << int(row.panning);
        EXPECT_EQ(c.fade_volume, 1000);
    }
}

}  // namespace
