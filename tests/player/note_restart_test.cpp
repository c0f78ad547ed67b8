// What a new note starts afresh: the positions and counters of the waveform
// and retrigger commands (the waveform selections stay), and on key-on the
// envelope positions and the auto-vibrato sweep. Each case plays the same row
// twice, the second time after the first row has moved every position on:
// the second row's ticks must repeat the first row's.
#include <algorithm>

#include "player/mxm_effects.h"
#include "tests/support/notes_fixture.h"

namespace {

using namespace notes;

int64_t out_volume(const PlayerState&, const ChannelState& c) { return c.out_volume; }
int64_t out_panning(const PlayerState&, const ChannelState& c) { return c.out_panning; }
int64_t out_pitch(const PlayerState&, const ChannelState& c) { return c.out_pitch; }
int64_t restarted(const PlayerState&, const ChannelState& c) { return c.start_offset == 0 ? 1 : 0; }

class NoteRestartTest : public NotesTest {
protected:
    // The rows' ticks as recorded, with the second half compared to the first.
    void expect_second_row_repeats_first(const char* name, uint8_t speed, const Cell& first, const Cell& second,
                                         Field field, const Instrument& instrument = single_sample_instrument()) {
        SCOPED_TRACE(name);
        start(song(speed, {{first}, {second}}, instrument));
        std::vector<int64_t> values = play(2u * speed, [&] { return field(state(), channel()); });
        std::vector<int64_t> row0(values.begin(), values.begin() + speed);
        std::vector<int64_t> row1(values.begin() + speed, values.end());
        EXPECT_EQ(row1, row0);
        // The case must move something within the row, or it proves nothing.
        EXPECT_NE(std::count(row0.begin(), row0.end(), row0[0]), std::ptrdiff_t(row0.size())) << "row 0 is flat";
    }
};

// Each second row carries the command with parameter 0 where its tick-0
// handler would otherwise restart the counter itself (R00, T00), so only the
// note restarts it.
TEST_F(NoteRestartTest, NewNoteRestartsWaveformAndRetriggerCounters) {
    expect_second_row_repeats_first("tremolo position", 7, note(49, 1, kFxTremolo, 0x8F), note(49, 1, kFxTremolo, 0x8F),
                                    out_volume);
    expect_second_row_repeats_first("arpeggio step", 5, note(49, 1, kFxArpeggio, 0x37), note(49, 1, kFxArpeggio, 0x37),
                                    out_pitch);
    expect_second_row_repeats_first("multi retrigger count", 5, note(49, 1, kFxMultiRetrigger, 0x02),
                                    note(49, 1, kFxMultiRetrigger, 0x00), restarted);
    expect_second_row_repeats_first("tremor count", 5, note(49, 1, kFxTremor, 0x12), note(49, 1, kFxTremor, 0x00),
                                    out_volume);
}

TEST_F(NoteRestartTest, KeyOnRestartsPanningEnvelopeAndAutoVibratoSweep) {
    Instrument panned = single_sample_instrument();
    // Row 0 ends inside the second segment: both the point and the tick moved.
    panned.panning_envelope = envelope({{4, 0}, {4, 64}, {0, 32}});
    expect_second_row_repeats_first("panning envelope point and tick", 6, note(49), note(49), out_panning, panned);

    Instrument swept = single_sample_instrument();
    swept.autovib_wave = 2;  // square: -64 at position 0, so rate 0 holds a constant depth
    swept.autovib_depth = 8;
    swept.autovib_sweep = 4;
    expect_second_row_repeats_first("auto-vibrato sweep", 6, note(49), note(49), out_pitch, swept);
}

// Rate 64 walks the sine in quarters: entries 0, 64, 128, 192 are 0, 64, 0,
// -64; depth 15 gives 64 x 15 >> 4 = 60, which lowers the pitch value.
TEST_F(NoteRestartTest, AutoVibratoStepsItsPositionByTheRate) {
    Instrument instrument = single_sample_instrument();
    instrument.autovib_depth = 15;
    instrument.autovib_rate = 64;
    start(song(8, {{note(49)}}, instrument));
    EXPECT_EQ(play(8, [&] { return int64_t(channel().out_pitch); }),
              (std::vector<int64_t>{0, -60, 0, 60, 0, -60, 0, 60}));
}

}  // namespace
