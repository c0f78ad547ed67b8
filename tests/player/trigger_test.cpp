// trigger_note on a started player: each case feeds some earlier cells, puts
// marker values into the channel, feeds one more cell and checks the fields
// that must have changed and those that must have been left alone.
#include <cctype>
#include <optional>
#include <string>

#include "tests/support/notes_fixture.h"

namespace {

using namespace notes;

// The cases fill this by position, so the field order is part of the table's format: {97} is a
// note alone, {49, 1, 0, 9, 0x12} is note, instrument, volume, effect and parameter. Fields left
// out are 0, which here means an empty column.
struct TriggerCell {
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
    bool delayed = false;
};

// Marker values put into the channel before the last cell: a field that
// still holds one was not written.
constexpr uint8_t kMarkVolume = 33;
// Like the other markers, this must differ from the values a trigger can load in these cases. The
// samples have panning 60, 200 and 10 and volume 40, 20 and 50, so 77 and 33 can only mean that
// the field was kept.
constexpr uint8_t kMarkPanning = 77;
constexpr uint16_t kMarkFade = 1234;
constexpr uint32_t kMarkEnvPoint = 3;
constexpr uint8_t kMarkVibratoPos = 11;
constexpr uint8_t kMarkWave = 2;

// Instruments are numbered from 1, so 0 is free to stand for a null pointer in Expect::record.
constexpr int kRecordNone = 0;

// An empty optional means the field is not compared, so a case names only what it is about. Zero
// is a real expectation: .restart = 0 demands that no restart happened. The cases use designated
// initialisers, which must follow the declaration order here, so moving a field breaks the table.
struct Expect {
    std::optional<uint8_t> key_on{}, instrument{}, last_note{}, restart{}, set_loop{}, voice_on{}, volume{},
        panning{};
    std::optional<uint16_t> fade_volume{};
    std::optional<uint32_t> sample_start{}, start_offset{}, vol_env_point{};
    std::optional<int32_t> pitch{}, porta_target{};
    std::optional<int> record{};  // instrument_ptr: instrument number, kRecordNone = null
    std::optional<uint8_t> vibrato_pos{}, vibrato_wave{}, default_volume{};
};

// flags stands last so that most cases can omit it and get linear pitch; the period mode case
// passes 0 instead.
struct Case {
    const char* name;
    std::vector<TriggerCell> before;
    TriggerCell cell;
    Expect expect;
    uint8_t flags = kFlagLinear;
};

// Linear pitch of note n with relative pitch r: 12288 - ((n - 1) x 256 + r).
constexpr int32_t linear(int n, int r) { return 12288 - ((n - 1) * 256 + r); }

// Instrument 1: notes 1..60 sample 0 at 0x1000 (volume 40, panning 60,
// r 0), notes 61..95 sample 1 at 0x2000 (volume 20, panning 200, r 256),
// note 96 names sample 5 of 2. Instrument 2: one sample at 0x3000
// (volume 50, panning 10, r -512).
ModuleBuilder two_instruments(uint8_t flags) {
    // The last three numbers of a Sample are volume, panning and relative pitch. They differ from
    // sample to sample, as do the start addresses, so a checked value also tells which sample it
    // was loaded from.
    Instrument first;
    first.samples = {Sample{0x1000, 0x1100, 0x1200, 8, 40, 60, 0}, Sample{0x2000, 0x2100, 0x2200, 0, 20, 200, 256}};
    // The map is indexed by note - 1: notes 61..95 fill entries 60..94, and note 96 owns entry 95,
    // set just below. Entries 0..59 are left as they are and must name sample 0.
    for (int note = 61; note <= 95; ++note) first.sample_map[note - 1] = 1;
    first.sample_map[95] = 5;
    Instrument second;
    second.samples = {Sample{0x3000, 0x3100, 0x3200, 0, 50, 10, -512}};
    ModuleBuilder builder = song(6, {{}}, first);
    builder.instrument(2, second);
    builder.header.flags = flags;
    return builder;
}

// Pitches follow from linear(): note 61 on the second sample gives 12288 - (60 * 256 + 256) =
// -3328. A tone portamento to note 61 instead expects linear(61, 0) = -3072, because the sample
// that is already playing, with relative pitch 0, stays in use and not the one the map names. A
// sample offset parameter counts in units of 256, so 0x12 expects 0x1200.
const Case kCases[] = {
    {"new note with instrument", {}, {49, 1},
     {.key_on = 1, .instrument = 1, .last_note = 49, .restart = 1, .set_loop = 1, .voice_on = 1, .volume = 40,
      .panning = 60, .fade_volume = 32768, .sample_start = 0x1000, .start_offset = 0, .vol_env_point = 0,
      .pitch = linear(49, 0), .porta_target = linear(49, 0), .record = 1, .vibrato_pos = 0, .vibrato_wave = kMarkWave}},
    {"period mode pitch", {}, {49, 1}, {.pitch = 6848, .porta_target = 6848}, 0},
    {"sample map picks the second sample", {}, {61, 1},
     {.volume = 20, .panning = 200, .sample_start = 0x2000, .pitch = linear(61, 256)}},
    {"instrument only, key held: defaults, fade and envelopes reset", {{49, 1}}, {0, 2},
     {.key_on = 1, .instrument = 2, .restart = 0, .volume = 40, .panning = 60, .fade_volume = 32768,
      .sample_start = 0x1000, .vol_env_point = 0, .pitch = linear(49, 0), .record = 1}},
    {"instrument only after key off: only the instrument", {{49, 1}, {97}}, {0, 2},
     {.key_on = 0, .instrument = 2, .restart = 0, .volume = kMarkVolume, .panning = kMarkPanning,
      .fade_volume = kMarkFade, .vol_env_point = kMarkEnvPoint}},
    {"note 97 with an instrument: key off, instrument selected", {{49, 1}}, {97, 2},
     {.key_on = 0, .instrument = 2, .last_note = 49, .restart = 0, .volume = kMarkVolume, .fade_volume = kMarkFade}},
    {"note after key off without instrument", {{49, 1}, {97}}, {61, 0},
     {.key_on = 0, .instrument = 1, .last_note = 61, .restart = 1, .volume = kMarkVolume, .panning = kMarkPanning,
      .fade_volume = kMarkFade, .sample_start = 0x2000, .vol_env_point = kMarkEnvPoint, .pitch = linear(61, 256),
      .record = 1, .default_volume = 40}},
    {"instrument above the count keeps the current one and keys on", {{49, 1}, {97}}, {49, 200},
     {.key_on = 1, .instrument = 1, .restart = 1, .volume = 40, .fade_volume = 32768, .record = 1}},
    {"new instrument's defaults and record", {{49, 1}}, {49, 2},
     {.volume = 50, .panning = 10, .sample_start = 0x3000, .pitch = linear(49, -512), .record = 2}},
    {"sample offset without memory starts at 0", {}, {49, 1, 0, 9, 0}, {.start_offset = 0}},
    {"sample offset 0 reuses the last one", {{49, 1, 0, 9, 0x12}}, {49, 1, 0, 9, 0}, {.start_offset = 0x1200}},
    {"sample offset without a note changes nothing", {}, {0, 1, 0, 9, 0x30}, {.restart = 0, .start_offset = kNone32}},
    {"tone portamento effect 3: only the target", {{49, 1}}, {61, 2, 0, 3, 0},
     {.key_on = 1, .instrument = 2, .restart = 0, .set_loop = 0, .volume = 40, .sample_start = 0x1000,
      .start_offset = kNone32, .pitch = linear(49, 0), .porta_target = linear(61, 0), .record = 1}},
    {"tone portamento effect 5", {{49, 1}}, {61, 0, 0, 5, 0},
     {.restart = 0, .pitch = linear(49, 0), .porta_target = linear(61, 0)}},
    {"tone portamento volume column F", {{49, 1}}, {61, 0, 0xF0, 0, 0},
     {.restart = 0, .pitch = linear(49, 0), .porta_target = linear(61, 0)}},
    {"volume byte 0xEF is a new note", {{49, 1}}, {61, 0, 0xEF, 0, 0}, {.restart = 1, .pitch = linear(61, 256)}},
    {"note delay: row's first tick selects and keys on only", {{49, 1}}, {61, 2, 0, 0x31, 2},
     {.key_on = 1, .instrument = 2, .last_note = 61, .restart = 0, .volume = kMarkVolume, .fade_volume = kMarkFade,
      .pitch = linear(49, 0), .record = 1}},
    {"note delay 0 plays at once", {{49, 1}}, {61, 1, 0, 0x31, 0}, {.restart = 1, .pitch = linear(61, 256)}},
    {"delayed trigger keeps volume and panning", {{49, 1}}, {61, 1, 0, 0xFF, 2, true},
     {.key_on = 1, .restart = 1, .volume = kMarkVolume, .panning = kMarkPanning, .fade_volume = 32768,
      .vol_env_point = 0, .pitch = linear(61, 256)}},
    {"flags bit 1 keeps the panning on key-on", {}, {49, 1},
     {.volume = 40, .panning = kMarkPanning}, kFlagLinear | kFlagKeepPanning},
    {"sample map entry past the count: restart only", {}, {96, 1},
     {.key_on = 1, .restart = 1, .voice_on = 0, .volume = kMarkVolume, .sample_start = 0, .record = kRecordNone}},
    {"no instrument ever: the cell is ignored", {}, {49, 0},
     {.key_on = 0, .instrument = 0, .last_note = 0, .restart = 0, .pitch = 0}},
    // Notes above 97 would index past the sample map: taken as no note.
    {"note 98 with instrument, key held: like an instrument-only cell", {{49, 1}}, {98, 1},
     {.key_on = 1, .last_note = 49, .restart = 0, .volume = 40, .fade_volume = 32768, .pitch = linear(49, 0)}},
    {"note 255 on a fresh channel neither keys on nor off", {}, {255, 1},
     {.key_on = 0, .instrument = 1, .last_note = 0, .restart = 0, .volume = kMarkVolume, .record = kRecordNone}},
};

class TriggerTest : public NotesTest, public testing::WithParamInterface<Case> {
protected:
    // Writes all six inputs each time, so nothing of an earlier cell is left in the player state.
    // What does carry over between cells is what trigger_note itself stored, such as the key
    // state, the current instrument or the last sample offset.
    void feed(const TriggerCell& cell) {
        PlayerState& s = state();
        s.cell_note = cell.note;
        s.cell_instrument = cell.instrument;
        s.cell_volume = cell.volume;
        s.cell_effect = cell.effect;
        s.cell_param = cell.param;
        s.delayed_trigger = cell.delayed ? 1 : 0;
        trigger_note(s, channel());
    }
    // Overwrites only fields whose change or survival the cases look for. Key state, instrument,
    // last note, sample start and pitch are left alone, since the next cell has to build on them.
    // Clearing restart and set_loop makes a later 1 the work of the last cell, and kNone32 in
    // start_offset tells "no offset set" from a real offset of 0.
    void mark() {
        ChannelState& c = channel();
        c.volume = c.out_volume = kMarkVolume;
        c.panning = c.out_panning = kMarkPanning;
        c.fade_volume = kMarkFade;
        c.vol_env_point = c.pan_env_point = kMarkEnvPoint;
        c.vibrato_pos = kMarkVibratoPos;
        c.vibrato_wave = kMarkWave;
        c.restart = c.set_loop = 0;  // taken by the card
        c.start_offset = kNone32;
    }
};

// Both sides are widened to int64_t so that fields of different width and sign compare by value,
// negative pitches included, and so that a uint8_t is printed as a number and not as a character.
template <typename T, typename U>
void check(const char* field, const std::optional<T>& want, U got) {
    if (want) {
        EXPECT_EQ(int64_t(*want), int64_t(got)) << field;
    }
}

TEST_P(TriggerTest, Cell) {
    const Case& c = GetParam();
    start(two_instruments(c.flags));
    for (const TriggerCell& cell : c.before) {
        feed(cell);
        mark();
    }
    // Needed when there are no earlier cells, since the loop then never ran and the fresh channel
    // would go into the last cell without markers. After a loop it only repeats the same writes.
    mark();
    feed(c.cell);
    const ChannelState& ch = channel();
    const Expect& e = c.expect;
    check("key_on", e.key_on, ch.key_on);
    check("instrument", e.instrument, ch.instrument);
    check("last_note", e.last_note, ch.last_note);
    check("restart", e.restart, ch.restart);
    check("set_loop", e.set_loop, ch.set_loop);
    check("voice_on", e.voice_on, ch.voice_on);
    check("volume", e.volume, ch.volume);
    check("panning", e.panning, ch.panning);
    check("fade_volume", e.fade_volume, ch.fade_volume);
    check("sample_start", e.sample_start, ch.sample_start);
    check("start_offset", e.start_offset, ch.start_offset);
    check("vol_env_point", e.vol_env_point, ch.vol_env_point);
    check("pitch", e.pitch, ch.pitch);
    check("porta_target", e.porta_target, ch.porta_target);
    check("vibrato_pos", e.vibrato_pos, ch.vibrato_pos);
    check("vibrato_wave", e.vibrato_wave, ch.vibrato_wave);
    check("default_volume", e.default_volume, ch.default_volume);
    // mark() gives volume and out_volume the same marker, so one expected value serves both:
    // either the cell wrote the two alike or it left both alone.
    if (e.volume) {
        EXPECT_EQ(ch.out_volume, *e.volume) << "out_volume";
    }
    // An empty restart also compares unequal to 1, so out_pitch is checked only in cases that
    // explicitly expect a restart. Tone portamento cases, with restart 0, are left out.
    if (e.pitch && e.restart == 1) {
        EXPECT_EQ(ch.out_pitch, *e.pitch) << "out_pitch";
    }
    // Two levels of "nothing" meet here: an empty record skips the check, while kRecordNone
    // requires a null pointer.
    if (e.record) {
        const InstrumentRecord* want = *e.record == kRecordNone ? nullptr : record(uint32_t(*e.record));
        EXPECT_EQ(ch.instrument_ptr, want) << "instrument_ptr";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TriggerTest, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    // Test names may hold only letters, digits and underscores, so "note delay 0 plays at once"
    // becomes note_delay_0_plays_at_once. Names must still be unique after this, so two cases may
    // not differ in punctuation alone. The cast keeps a negative char away from isalnum, where it
    // would be undefined.
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(uint8_t(*p)) ? *p : '_';
    return name;
});

}  // namespace
