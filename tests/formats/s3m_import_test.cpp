// S3M songs built in memory through the import: each effect family as the
// module carries it (with Scream Tracker's one memory per channel), the
// header's orders, pans and volumes, the samples, and the files refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/formats/mxm_reading.h"
#include "tests/formats/scream_builders.h"

namespace {

using mxm_read::Cell;

constexpr uint8_t L(char c) { return uint8_t(c - 'A' + 1); }

struct Case {
    uint8_t command, param;
    Cell expected;
    bool warned;  // a warning of its own kind
};

// One case a row, in this order: the memories run from row to row.
const Case kS3mCases[] = {
    {L('A'), 0x03, {0, 0, 0, 0x0F, 0x03}, false},  // speed
    {L('A'), 0x40, {0, 0, 0, 0x0F, 0x1F}, true},   // speeds above 31 are tempos in MXM
    {L('C'), 0x12, {0, 0, 0, 0x0D, 0x12}, false},  // break to row 12, stored as decimal digits
    {L('C'), 0x70, {0, 0, 0, 0x0D, 0x00}, false},  // past the 64 rows: row 0
    {L('D'), 0x05, {0, 0, 0, 0x0A, 0x05}, false},  // down
    {L('D'), 0x30, {0, 0, 0, 0x0A, 0x30}, false},  // up
    {L('D'), 0x00, {0, 0, 0, 0x0A, 0x30}, false},  // memory
    {L('D'), 0xF2, {0, 0, 0, 0x2F, 0x02}, false},  // fine down: EB2
    {L('D'), 0x3F, {0, 0, 0, 0x2E, 0x03}, false},  // fine up: EA3
    {L('D'), 0x0F, {0, 0, 0, 0x0A, 0x0F}, false},  // D0F is a plain slide down by 15
    {L('D'), 0x32, {0, 0, 0, 0x0A, 0x02}, true},   // both nibbles: down
    {L('E'), 0x00, {0, 0, 0, 0x02, 0x32}, false},  // E shares D's memory
    {L('E'), 0x10, {0, 0, 0, 0x02, 0x10}, false},
    {L('E'), 0xF3, {0, 0, 0, 0x26, 0x03}, false},  // fine: E23
    {L('E'), 0xE3, {0, 0, 0, 0x21, 0x23}, false},  // extra fine: X23
    {L('F'), 0x00, {0, 0, 0, 0x21, 0x13}, false},  // F takes the shared EE3 as FE3
    {L('F'), 0x08, {0, 0, 0, 0x01, 0x08}, false},
    {L('G'), 0x20, {0, 0, 0, 0x03, 0x20}, false},
    {L('G'), 0x00, {0, 0, 0, 0x03, 0x00}, false},  // G keeps its own memory, as the player does
    {L('H'), 0x48, {0, 0, 0, 0x04, 0x48}, false},
    {L('I'), 0x21, {0, 0, 0, 0x1D, 0x21}, false},  // tremor
    {L('J'), 0x37, {0, 0, 0, 0x00, 0x37}, false},  // arpeggio
    {L('J'), 0x00, {0, 0, 0, 0x00, 0x37}, false},
    {L('K'), 0x04, {0, 0, 0, 0x06, 0x04}, false},  // vibrato and slide
    {L('L'), 0x40, {0, 0, 0, 0x05, 0x40}, false},  // tone portamento and slide
    {L('K'), 0xF1, {0, 0, 0, 0x04, 0x00}, true},   // a fine slide K keeps its vibrato
    {L('O'), 0x10, {0, 0, 0, 0x09, 0x10}, false},  // sample offset
    {L('Q'), 0x31, {0, 0, 0, 0x1B, 0x31}, false},  // retrigger
    {L('R'), 0x44, {0, 0, 0, 0x07, 0x44}, false},  // tremolo
    {L('S'), 0x13, {0, 0, 0, 0x27, 0x03}, false},  // glissando
    {L('S'), 0x32, {0, 0, 0, 0x28, 0x02}, false},  // vibrato waveform
    {L('S'), 0x41, {0, 0, 0, 0x2B, 0x01}, false},  // tremolo waveform
    {L('S'), 0x8F, {0, 0, 0, 0x2C, 0x0F}, false},  // panning
    {L('S'), 0xB2, {0, 0, 0, 0x2A, 0x02}, false},  // pattern loop
    {L('S'), 0xC3, {0, 0, 0, 0x30, 0x03}, false},  // note cut
    {L('S'), 0xD2, {0, 0, 0, 0x31, 0x02}, false},  // note delay
    {L('S'), 0xE4, {0, 0, 0, 0x32, 0x04}, false},  // pattern delay
    {L('S'), 0x00, {0, 0, 0, 0x32, 0x04}, false},  // S00 repeats the shared SE4
    {L('S'), 0x21, {0, 0, 0, 0, 0}, true},         // finetune
    {L('S'), 0xA1, {0, 0, 0, 0, 0}, true},         // stereo control
    {L('T'), 0x80, {0, 0, 0, 0x0F, 0x80}, false},  // tempo
    {L('T'), 0x10, {0, 0, 0, 0, 0}, true},         // tempo slide
    {L('U'), 0x45, {0, 0, 0, 0x04, 0x42}, true},   // fine vibrato: a quarter of the depth
    {L('V'), 0x20, {0, 0, 0, 0x10, 0x20}, false},  // global volume
    {L('V'), 0x50, {0, 0, 0, 0x10, 0x40}, false},
    {L('X'), 0x40, {0, 0, 0, 0x08, 0x80}, false},  // panning 0..0x80 to 0..255
    {L('X'), 0xA4, {0, 0, 0, 0, 0}, true},         // surround
    {L('Y'), 0x12, {0, 0, 0, 0, 0}, true},         // panbrello
    {30, 0x12, {0, 0, 0, 0, 0}, true},             // no letter
};

TEST(S3mImport, MapsEachEffectFamilyWithTheSharedMemory) {
    tracker::S3mSong song;
    ASSERT_LE(std::size(kS3mCases), 64u);
    for (size_t row = 0; row < std::size(kS3mCases); ++row)
        song.patterns[0][{uint32_t(row), 0}] = {255, 0, 255, kS3mCases[row].command, kS3mCases[row].param};
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    std::vector<Cell> cells = mxm_read::pattern(r.module, 0);
    size_t warned = 0;
    for (size_t row = 0; row < std::size(kS3mCases); ++row) {
        const Case& c = kS3mCases[row];
        EXPECT_EQ(cells[row * 4], c.expected) << "row " << row << ": " << char('A' + c.command - 1) << std::hex
                                              << int(c.param);
        warned += c.warned;
    }
    EXPECT_EQ(r.warnings.size(), warned);
}

TEST(S3mImport, NotesVolumesAndCuts) {
    tracker::S3mSong song;
    song.samples.push_back({{1, 2, 3, 4}});
    song.samples[0].volume = 40;
    song.patterns[0][{0, 0}] = {0x40, 1, 255};  // C-4: note 49
    song.patterns[0][{1, 0}] = {0x5B, 1, 70};   // B-5, volume clipped to 64
    song.patterns[0][{2, 0}] = {254, 0, 255};   // ^^: a cut
    song.patterns[0][{3, 0}] = {0x0C, 1, 255};  // no such note
    song.patterns[0][{4, 0}] = {255, 1, 255};   // an instrument alone sets its sample's volume
    song.patterns[0][{5, 0}] = {255, 1, 20};    // unless the cell gives one
    song.patterns[0][{6, 0}] = {0x41, 0, 255};  // the next note takes it up
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    std::vector<Cell> cells = mxm_read::pattern(r.module, 0);
    EXPECT_EQ(cells[0], (Cell{49, 1, 0, 0, 0}));
    EXPECT_EQ(cells[4], (Cell{72, 1, 0x50, 0, 0}));
    EXPECT_EQ(cells[8], (Cell{97, 0, 0, 0, 0}));
    EXPECT_EQ(cells[12], (Cell{0, 1, 0, 0, 0}));
    EXPECT_EQ(cells[16], (Cell{0, 1, 0x10 + 40, 0, 0}));
    EXPECT_EQ(cells[20], (Cell{0, 1, 0x10 + 20, 0, 0}));
    EXPECT_EQ(cells[24], (Cell{50, 1, 0, 0, 0}));
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("note byte 12"), std::string::npos) << r.warnings[0];
    // A key off cuts at once: there is no envelope to release.
    EXPECT_EQ(mxm_read::instrument(r.module, 1).fadeout, 0xFFFF);
}

TEST(S3mImport, NotesAboveB7ShiftAgainstTheSamplesPitch) {
    tracker::S3mSong song;
    song.samples.push_back({{1, 2, 3, 4}});
    song.patterns[0][{0, 0}] = {0x84, 1, 255};  // E-8
    song.patterns[0][{1, 0}] = {0x40, 1, 255};  // C-4
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    std::vector<Cell> cells = mxm_read::pattern(r.module, 0);
    EXPECT_EQ(cells[0].note, 96);
    EXPECT_EQ(cells[4].note, 49 - 5);
    EXPECT_EQ(mxm_read::sample(r.module, 1, 0).relative_pitch, 5 * 256);
    EXPECT_TRUE(r.warnings.empty());
}

TEST(S3mImport, OrdersMarkersPansSpeedAndGlobalVolume) {
    tracker::S3mSong song;
    song.orders = {1, 254, 0, 1, 255, 0};
    song.patterns.resize(2);
    song.patterns[1][{0, 1}] = {255, 0, 255, L('B'), 3};  // order 3 is order 2 once the marker goes
    song.speed = 4;
    song.tempo = 150;
    song.global_volume = 40;
    song.channels = 3;
    song.pan_table.assign(32, 0);
    song.pan_table[1] = 0x20 | 0x5;  // given
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    ModuleHeader h = mxm_read::header(r.module);
    EXPECT_EQ(h.order_count, 3u);
    EXPECT_EQ(std::vector<uint8_t>(h.order_list, h.order_list + 3), (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_EQ(h.channel_count, 3u);
    EXPECT_EQ(h.initial_speed, 4);
    EXPECT_EQ(h.initial_bpm, 150);
    EXPECT_FALSE(h.flags & kFlagLinear);
    EXPECT_TRUE(h.flags & kFlagKeepPanning);
    EXPECT_EQ(std::vector<uint8_t>(h.initial_panning, h.initial_panning + 3), (std::vector<uint8_t>{51, 85, 51}));
    std::vector<Cell> first = mxm_read::pattern(r.module, 1);
    EXPECT_EQ(first[1], (Cell{0, 0, 0, 0x0B, 2}));
    EXPECT_EQ(first[0], (Cell{0, 0, 0, 0x10, 40}));  // the global volume, on the first row played

    song.master_volume = 48;  // the stereo bit clear: every channel in the centre
    r = mxm_read::import_ok(song.build());
    h = mxm_read::header(r.module);
    EXPECT_EQ(std::vector<uint8_t>(h.initial_panning, h.initial_panning + 3), (std::vector<uint8_t>(3, 128)));
}

TEST(S3mImport, SamplesOfEachFormAtTheirRates) {
    tracker::S3mSong song;
    tracker::S3mSample looped{{-100, -50, 0, 50, 100, 127}};
    looped.loop = true, looped.loop_start = 2, looped.loop_end = 5, looped.volume = 40, looped.c2spd = 2 * 8363;
    tracker::S3mSample wide{{-30000, 12345, 30000}};
    wide.sixteen_bit = true, wide.c2spd = 4 * 8363;
    song.samples = {looped, wide};
    for (uint16_t format : {1, 2}) {  // signed and unsigned data
        song.sample_format = format;
        formats::ImportResult r = mxm_read::import_ok(song.build());
        ASSERT_TRUE(r.ok);
        std::vector<uint8_t> memory = mxm_read::card_memory(r.module);
        SampleHeader a = mxm_read::sample(r.module, 1, 0), b = mxm_read::sample(r.module, 2, 0);
        for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(mxm_read::card_frame(memory, a, k), looped.frames[k]) << k;
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(mxm_read::card_frame(memory, b, k), wide.frames[k]) << k;
        EXPECT_EQ(read_u24(a.loop_start) - read_u24(a.start), 2u);
        EXPECT_EQ(read_u24(a.end) - read_u24(a.start), 5u);
        EXPECT_EQ(a.voice_mode, 0x08);
        EXPECT_EQ(b.voice_mode, 0x04);
        EXPECT_EQ(a.default_volume, 40);
        EXPECT_EQ(a.relative_pitch, 3072);   // twice 8363 Hz: an octave up
        EXPECT_EQ(b.relative_pitch, 6144);  // four times: two octaves
    }
}

struct Refusal {
    const char* what;
    void (*change)(tracker::S3mSong&, std::vector<uint8_t>&);
    const char* fault;
};

const Refusal kRefusals[] = {
    {"header cut", [](tracker::S3mSong&, std::vector<uint8_t>& f) { f.resize(0x50); },
     "the file is too short for an S3M header"},
    {"no orders", [](tracker::S3mSong& s, std::vector<uint8_t>& f) { s.orders.clear(), f = s.build(); },
     "the song's order list is empty"},
    {"only markers", [](tracker::S3mSong& s, std::vector<uint8_t>& f) { s.orders = {254, 255, 0}, f = s.build(); },
     "the order list plays no pattern"},
    {"tables cut", [](tracker::S3mSong& s, std::vector<uint8_t>& f) { s.patterns.resize(40), f = s.build(), f.resize(0x70); },
     "the order list and offset tables run past the end of the file"},
    {"no sample channels",
     [](tracker::S3mSong& s, std::vector<uint8_t>& f) { s.channel_settings.assign(32, 0x80), f = s.build(); },
     "the song has no sample channels"},
    {"AdLib instrument",
     [](tracker::S3mSong& s, std::vector<uint8_t>& f) {
         s.samples.push_back({{1, 2}});
         s.samples[0].type = 2;
         f = s.build();
     },
     "instrument 1 is an AdLib instrument; the card plays samples only"},
    {"notes on an AdLib channel",
     [](tracker::S3mSong& s, std::vector<uint8_t>& f) {
         s.channel_settings = {0, 16};
         s.patterns[0][{0, 1}] = {0x40, 0, 255};
         f = s.build();
     },
     "the song plays notes on AdLib channels; the card plays samples only"},
    {"samples repeated past any file",
     [](tracker::S3mSong& s, std::vector<uint8_t>& f) {
         s.samples.assign(100, {{1}});
         s.samples[0].frames.assign(200000, 1);
         f = s.build();
         // Every record pointing at the first one's data, each claiming all of the file.
         auto record = [&](size_t i) { return size_t(f[0x60 + s.orders.size() + 2 * i] | f[0x61 + s.orders.size() + 2 * i] << 8) * 16; };
         for (size_t i = 0; i < 100; ++i) {
             std::copy(f.begin() + record(0) + 0x0D, f.begin() + record(0) + 0x10, f.begin() + record(i) + 0x0D);
             tracker::put_at32(f, record(i) + 0x10, 0xFFFFFFFF);
         }
     },
     nullptr},
};

TEST(S3mImport, RefusesWithASentence) {
    for (const Refusal& c : kRefusals) {
        tracker::S3mSong song;
        std::vector<uint8_t> file = song.build();
        c.change(song, file);
        formats::ImportResult r = formats::import_song(file.data(), file.size());
        EXPECT_FALSE(r.ok) << c.what;
        if (c.fault) EXPECT_EQ(r.fault, c.fault) << c.what;
        else EXPECT_NE(r.fault.find("frames, more than an import takes"), std::string::npos) << c.what << ": " << r.fault;
        EXPECT_TRUE(r.module.empty());
    }
}

TEST(S3mImport, CutShortSampleAndPatternWarn) {
    tracker::S3mSong song;
    song.samples.push_back({std::vector<int16_t>(1000, 5)});
    std::vector<uint8_t> file = song.build();
    file.resize(file.size() - 500);
    formats::ImportResult r = mxm_read::import_ok(file);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "instrument 1 is cut short by the end of the file");
    SampleHeader s = mxm_read::sample(r.module, 1, 0);
    EXPECT_EQ(read_u24(s.end) - read_u24(s.start), 500u);
}

}  // namespace
