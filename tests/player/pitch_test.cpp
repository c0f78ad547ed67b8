// Pitch arithmetic: the four tables, the conversion, note pitches, the card's
// frequency word in both modes, clamping, arpeggio and glissando.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "player/pitch.h"

namespace {

// Checks the pitch arithmetic from the bottom up: tables against the exponentials they round, then
// the conversion, note pitches, and the steps that read the player's state. That state is the mode
// flag, the pitch limits and the active voice count, which PitchState sets before each call. In
// both modes a larger pitch value is a lower sound. Linear mode counts 256 to a semitone with 0 at
// note 49; period mode has 6848 there and doubles for each octave down.
long nearest(double value) { return std::lround(value); }

// An octave is 3072 units, so one index step is worth 4096, 256, 16 and 1 units in the four
// tables. Four indices of 0..15 therefore span 16 bits, with base entry 8 standing for x = 0. In
// the last three tables 32768 stands for a factor of 1.
TEST(PitchTables, EveryEntryIsItsExpressionRounded) {
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(long(pitch_base_table[i]), nearest(6848.0 * std::pow(2.0, 4.0 * (8 - i) / 3.0)));
        EXPECT_EQ(long(pitch_semitone_table[i]), nearest(32768.0 * std::pow(2.0, -i / 12.0)));
        EXPECT_EQ(long(pitch_sixteenth_table[i]), nearest(32768.0 * std::pow(2.0, -i / 192.0)));
        EXPECT_EQ(long(pitch_fine_table[i]), nearest(32768.0 * std::pow(2.0, -i / 3072.0)));
    }
}

// Exact results are pinned, including the effect of truncation: 2559 gives 3842 and 2560 gives
// 3843, although the true curve falls.
TEST(PitchToFrequency, ListedValuesAndTheSixteenBitWrap) {
    struct Case {
        int32_t x;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 6848},          {3072, 3424},  {-3072, 13696}, {256, 6463},
        {1, 6846},          {-1, 6848},    {-32768, 11131415}, {32767, 2},
        {2559, 3842},       {2560, 3843},  {32768, 11131415},  // only 16 bits count
        {65536, 6848},      {-65536 - 3072, 13696},
    };
    for (const Case& c : cases) EXPECT_EQ(pitch_to_frequency(c.x), c.expected) << "x = " << c.x;
}

// The step of 7 is odd, so the samples reach each value of the low four bits.
TEST(PitchToFrequency, StaysWithinTruncationOfTheExponential) {
    // Rounded table entries and four truncating steps keep it within a few
    // hundredths of a percent of the exact curve.
    for (int32_t x = -32768; x <= 32767; x += 7) {
        double exact = 6848.0 * std::pow(2.0, -x / 3072.0);
        double got = pitch_to_frequency(x);
        // The fixed part of the margin matters for small results: at x = 32767 the exact value is
        // about 4.2 and the conversion gives 2.
        ASSERT_LE(got, exact * 1.0002 + 1.0) << x;
        ASSERT_GE(got, exact * 0.9995 - 4.0) << x;
    }
}

TEST(NoteToPitch, PeriodsOfNotes37To60) {
    const uint32_t periods[24] = {13696, 12927, 12201, 11516, 10870, 10260, 9684, 9140, 8628, 8143, 7686, 7255,
                                  6848,  6463,  6100,  5758,  5435,  5130,  4842, 4570, 4314, 4071, 3843, 3627};
    for (int i = 0; i < 24; ++i) EXPECT_EQ(note_to_pitch(uint8_t(37 + i), 0, false), int32_t(periods[i])) << 37 + i;
}

// The linear value is 256 x (49 - note) - relative, and the period is the conversion of its
// negative. Note 66 with -3328 gives -4352 + 3328 = -1024, and converting 1024 gives 5435.
TEST(NoteToPitch, LinearAndPeriodExamples) {
    struct Case {
        uint8_t note;
        int16_t relative;
        int32_t linear;
        int32_t period;
    };
    const Case cases[] = {
        {49, 0, 0, 6848},     {37, 0, 3072, 13696},     {61, 0, -3072, 3424},     {1, 0, 12288, 109568},
        {96, 0, -12032, 453}, {66, -3328, -1024, 5435}, {66, -5334, 982, 8545},
        // 256 x (49 - 96) - 32767 = -44799 lies outside 16 bits and wraps to 20737.
        {96, 32767, 20737, int32_t(pitch_to_frequency(-20737))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "note " << int(c.note) << " r " << c.relative);
        EXPECT_EQ(note_to_pitch(c.note, c.relative, true), c.linear);
        EXPECT_EQ(note_to_pitch(c.note, c.relative, false), c.period);
    }
}

class PitchState : public testing::Test {
protected:
    std::unique_ptr<PlayerState> state = std::make_unique<PlayerState>();
    void mode(bool linear) { state->header.flags = linear ? kFlagLinear : 0; }
    uint16_t word(int32_t out_pitch, uint32_t voices) {
        state->active_voices = voices;
        ChannelState channel{};
        channel.out_pitch = out_pitch;
        // A value the step cannot produce, since it clears bit 0; it would show through if the
        // step left the field alone.
        channel.gf1_frequency = 0xFFFF;
        pitch_frequency_step(*state, channel);
        return channel.gf1_frequency;
    }
    uint16_t note_word(uint8_t note, bool linear, uint32_t voices) {
        // The mode must be set first: the frequency step reads it from the header, and it has to
        // match the form in which the note's pitch was computed.
        mode(linear);
        return word(note_to_pitch(note, 0, linear), voices);
    }
};

TEST_F(PitchState, FrequencyWordsOfListedNotesAt14Voices) {
    struct Case {
        uint8_t note;
        uint16_t linear;
        uint16_t period;
    };
    // Bit 0 of the word is cleared, so octaves do not always double exactly. Note 37 has period
    // 13696: 94929 x 14 / 13696 is 97.04, cut to 97 and then to 96, while note 49 gives 194.
    const Case cases[] = {{1, 12, 12},    {13, 24, 24},   {25, 48, 48},     {37, 96, 96},    {49, 194, 194},
                          {61, 388, 388}, {73, 776, 776}, {85, 1552, 1554}, {96, 2930, 2932}};
    for (const Case& c : cases) {
        EXPECT_EQ(note_word(c.note, true, 14), c.linear) << int(c.note);
        EXPECT_EQ(note_word(c.note, false, 14), c.period) << int(c.note);
    }
}

TEST_F(PitchState, ModesAgreeUpToNote76) {
    for (int note = 1; note <= 96; ++note) {
        int linear = note_word(uint8_t(note), true, 14);
        int period = note_word(uint8_t(note), false, 14);
        if (note <= 76) {
            EXPECT_EQ(period, linear) << note;
        } else if (note == 77) {
            // Pins the first note where the modes part; beyond it nothing is asked about
            // agreement.
            EXPECT_NE(period, linear);
        }
        EXPECT_EQ(linear & 1, 0) << note;
    }
}

TEST_F(PitchState, VoicesScaleTheWordAndNoCardGivesZero) {
    EXPECT_EQ(note_word(49, false, 14), 194);
    // The word grows with the voice count: 94929 x 32 / 6848 = 443.6, cut to 443 and then to 442.
    EXPECT_EQ(note_word(49, false, 32), 442);
    EXPECT_EQ(note_word(49, true, 32), 442);
    mode(false);
    EXPECT_EQ(word(note_to_pitch(66, -3328, false), 14), 244);
    EXPECT_EQ(word(note_to_pitch(66, -5334, false), 14), 154);
    struct Case {
        bool linear;
        int32_t out_pitch;
        uint32_t voices;
        uint16_t expected;
    };
    // Period 99 comes out as itself without bit 0, even with no voices, whereas 100 is already
    // divided. Above that limit, and in linear mode, zero voices give 0.
    const Case cases[] = {
        {false, 0, 14, 0},     {false, 99, 14, 98}, {false, 100, 14, 13290},  // 94929 x 14 / 100 = 13290.06
        {false, 100, 32, 30376},  // 30377.28, bit 0 cleared
        {false, -1, 14, 0},       // read unsigned: a huge period
        {false, 99, 0, 98},    {false, 6848, 0, 0},  {true, 0, 0, 0}, {true, -3072, 0, 0},
    };
    for (const Case& c : cases) {
        mode(c.linear);
        EXPECT_EQ(word(c.out_pitch, c.voices), c.expected) << c.out_pitch << " at " << c.voices << " voices";
    }
}

TEST_F(PitchState, ClampUsesMinThenMax) {
    struct Case {
        int32_t min, max, x, expected;
    };
    // The order shows when the limits cross: with 500 and 100, an input of 50 is first raised to
    // 500 and then lowered to 100.
    const Case cases[] = {
        {107, 438272, 50, 107},    {107, 438272, 107, 107},    {107, 438272, 6848, 6848},
        {107, 438272, 438272, 438272}, {107, 438272, 500000, 438272},
        {500, 100, 50, 100},       {500, 100, 300, 100},       {500, 100, 900, 100},  // min above max: max
    };
    for (const Case& c : cases) {
        state->header.min_pitch = c.min;
        state->header.max_pitch = c.max;
        EXPECT_EQ(clamp_pitch(*state, c.x), c.expected) << c.min << ".." << c.max << " x " << c.x;
    }
}

TEST_F(PitchState, ArpeggioStepsInBothModesAreClamped) {
    state->header.min_pitch = 107;
    state->header.max_pitch = 438272;
    mode(true);
    // Linear pitches go below zero, so the lower limit has to be negative here; period mode gets
    // 107 back further down. Seven semitones from -19000 is -20792, which the limit holds at
    // -20000.
    state->header.min_pitch = -20000;
    EXPECT_EQ(pitch_arpeggio_step(*state, 0, 12), -3072);
    EXPECT_EQ(pitch_arpeggio_step(*state, 100, 0), 100);
    EXPECT_EQ(pitch_arpeggio_step(*state, -19000, 7), -20000);
    mode(false);
    state->header.min_pitch = 107;
    EXPECT_EQ(pitch_arpeggio_step(*state, 6848, 12), 3424);
    EXPECT_EQ(pitch_arpeggio_step(*state, 6848, 7), 6848 * 21870 / 32768);
    EXPECT_EQ(pitch_arpeggio_step(*state, 150, 15), 107);
}

// The relative pitch is added, the sum rounded to a multiple of 256, and the relative pitch taken
// off again: 118 + 10 = 128 rounds up to 256 and gives 246, while 117 + 10 = 127 goes to 0 and
// gives -10.
TEST_F(PitchState, LinearGlissandoRoundsHalfwayToTheLowerNote) {
    mode(true);
    struct Case {
        int32_t pitch;
        int16_t relative;
        int32_t expected;
    };
    const Case cases[] = {
        {127, 0, 0},    {128, 0, 256},   {-128, 0, 0},     {-129, 0, -256},  {300, 0, 256},
        {118, 10, 246}, {117, 10, -10},  {-3000, 0, -3072}, {-1280, -100, -1180},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pitch_glissando_step(*state, c.pitch, c.relative), c.expected) << c.pitch << " r " << c.relative;
}

TEST_F(PitchState, PeriodGlissandoPicksNearestAndLowerNoteOnATie) {
    mode(false);
    struct Case {
        int32_t pitch;
        int16_t relative;
        int32_t expected;
    };
    // 5929 is 171 away from both neighbours and takes the larger period. Pitches beyond the scale
    // settle on its ends, notes 1 (109568) and 96 (453).
    const Case cases[] = {
        {5929, 0, 6100},  // halfway between notes 51 (6100) and 52 (5758)
        {5930, 0, 6100},  {5928, 0, 5758}, {6848, 0, 6848}, {1000000, 0, 109568}, {0, 0, 453},
        {5435, -3328, 5435},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pitch_glissando_step(*state, c.pitch, c.relative), c.expected) << c.pitch;
}

}  // namespace
