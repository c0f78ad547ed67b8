// IT songs built in memory through the import: the lettered effects where
// IT differs from ST3, the volume column, sample and instrument mode, the
// compressed-sample decoder on known bit streams, and the files refused.
#include <gtest/gtest.h>

#include "formats/it_samples.h"
#include "tests/formats/mxm_reading.h"
#include "tests/formats/scream_builders.h"

namespace {

using mxm_read::Cell;

constexpr uint8_t L(char c) { return uint8_t(c - 'A' + 1); }

struct Case {
    uint8_t command, param;
    int volume;  // the volume column, -1 none
    Cell expected;
    bool warned;
};

// One case a row of channel 0, in this order: memories run from row to row.
const Case kItCases[] = {
    {L('A'), 0x05, -1, {0, 0, 0, 0x0F, 0x05}, false},
    {L('C'), 0x12, -1, {0, 0, 0, 0x0D, 0x18}, false},  // IT's row 18, as MXM's two decimal digits
    {L('D'), 0x05, -1, {0, 0, 0, 0x0A, 0x05}, false},
    {L('K'), 0x00, -1, {0, 0, 0, 0x06, 0x05}, false},  // K shares D's memory
    {L('L'), 0x00, -1, {0, 0, 0, 0x05, 0x05}, false},
    {L('D'), 0x32, -1, {0, 0, 0, 0, 0}, true},          // both nibbles: IT ignores it
    {L('E'), 0x10, -1, {0, 0, 0, 0x02, 0x10}, false},
    {L('F'), 0x00, -1, {0, 0, 0, 0x01, 0x10}, false},  // E and F share one memory
    {L('F'), 0xF2, -1, {0, 0, 0, 0x25, 0x02}, false},
    {L('G'), 0x00, -1, {0, 0, 0, 0x03, 0x00}, false},  // G has its own
    {L('I'), 0x21, -1, {0, 0, 0, 0x1D, 0x10}, false},  // on 2 ticks, off 1: MXM counts one more each
    {L('J'), 0x37, -1, {0, 0, 0, 0x00, 0x37}, false},
    {L('J'), 0x00, -1, {0, 0, 0, 0x00, 0x37}, false},
    {L('P'), 0x01, -1, {0, 0, 0, 0x19, 0x04}, false},  // right by 1 of 64: 4 of 255
    {L('P'), 0x20, -1, {0, 0, 0, 0x19, 0x80}, false},
    {L('P'), 0x80, -1, {0, 0, 0, 0x19, 0xF0}, true},   // more than a nibble holds
    {L('S'), 0xC0, -1, {0, 0, 0, 0x30, 0x01}, false},  // SC0 cuts on tick 1
    {L('S'), 0x91, -1, {0, 0, 0, 0, 0}, true},         // sound control
    {L('S'), 0x71, -1, {0, 0, 0, 0, 0}, true},         // instrument control
    {L('V'), 0x80, -1, {0, 0, 0, 0x10, 0x40}, false},  // IT's 0..128
    {L('W'), 0x01, -1, {0, 0, 0, 0x11, 0x01}, true},
    {L('X'), 0xC0, -1, {0, 0, 0, 0x08, 0xC0}, false},
    {L('M'), 0x20, -1, {0, 0, 0, 0, 0}, true},
    {L('N'), 0x01, -1, {0, 0, 0, 0, 0}, true},
    {L('Z'), 0x01, -1, {0, 0, 0, 0, 0}, true},
    {0, 0, 40, {0, 0, 0x10 + 40, 0, 0}, false},  // set volume
    {0, 0, 65 + 3, {0, 0, 0x93, 0, 0}, false},   // fine up
    {0, 0, 75 + 2, {0, 0, 0x82, 0, 0}, false},   // fine down
    {0, 0, 85 + 4, {0, 0, 0x74, 0, 0}, false},   // up
    {0, 0, 95 + 5, {0, 0, 0x65, 0, 0}, false},   // down
    {0, 0, 95, {0, 0, 0x65, 0, 0}, false},       // the four share a memory
    {0, 0, 105 + 2, {0, 0, 0, 0x02, 0x08}, false},  // portamento: to the free effect column
    {0, 0, 115 + 1, {0, 0, 0, 0x01, 0x04}, false},
    {0, 0, 128 + 32, {0, 0, 0, 0x08, 0x80}, false},  // panning
    {L('H'), 0x11, 128 + 32, {0, 0, 0xC8, 0x04, 0x11}, false},  // beside an effect: coarse
    {0, 0, 193 + 3, {0, 0, 0, 0x03, 0x08}, false},  // tone portamento
    {L('H'), 0x11, 193 + 3, {0, 0, 0, 0x04, 0x11}, true},
    {0, 0, 203 + 4, {0, 0, 0xB4, 0, 0}, false},  // vibrato depth
};

TEST(ItImport, MapsEffectsAndTheVolumeColumn) {
    tracker::ItSong song;
    song.patterns[0].rows = uint16_t(std::size(kItCases));
    for (size_t row = 0; row < std::size(kItCases); ++row) {
        const Case& c = kItCases[row];
        song.patterns[0].cells[{uint32_t(row), 0}] = {-1, -1, c.volume, c.command, c.param};
    }
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(mxm_read::header(r.module).channel_count, 1u);  // only the channels in use
    EXPECT_TRUE(mxm_read::header(r.module).flags & kFlagLinear);
    std::vector<Cell> cells = mxm_read::pattern(r.module, 0);
    size_t warned = 0;
    for (size_t row = 0; row < std::size(kItCases); ++row) {
        const Case& c = kItCases[row];
        EXPECT_EQ(cells[row], c.expected) << "row " << row;
        warned += c.warned;
    }
    EXPECT_EQ(r.warnings.size(), warned);
}

TEST(ItImport, SampleModeNotesRatesAndPans) {
    tracker::ItSong song;
    tracker::ItSample a{{-5, 5, -5, 5}};
    a.c5speed = 2 * 8363, a.volume = 50, a.loop = 2, a.loop_start = 1, a.loop_end = 4;
    tracker::ItSample b{{1000, -1000, 3000}};
    b.sixteen_bit = true, b.global_volume = 32;  // half: kept in the frames
    song.samples = {a, b};
    song.pans[0] = 0, song.pans[1] = 64, song.pans[2] = 100;  // left, right, surround
    auto& cells = song.patterns[0].cells;
    cells[{0, 0}] = {60, 1, -1};   // C-5: note 49
    cells[{1, 0}] = {255, -1, -1};  // note off
    cells[{2, 1}] = {72, 2, -1};
    cells[{3, 1}] = {254, -1, -1};  // note cut: volume 0
    cells[{4, 2}] = {130, -1, -1};  // note fade
    cells[{5, 0}] = {-1, 1, -1};    // an instrument alone sets its sample's volume
    cells[{6, 0}] = {61, -1, -1};   // and the next note takes it up
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    ModuleHeader h = mxm_read::header(r.module);
    EXPECT_EQ(h.channel_count, 3u);
    EXPECT_EQ(std::vector<uint8_t>(h.initial_panning, h.initial_panning + 3), (std::vector<uint8_t>{0, 255, 128}));
    std::vector<Cell> p = mxm_read::pattern(r.module, 0);
    EXPECT_EQ(p[0], (Cell{49, 1, 0, 0, 0}));
    EXPECT_EQ(p[3], (Cell{97, 0, 0, 0, 0}));
    EXPECT_EQ(p[7], (Cell{61, 2, 0, 0, 0}));
    EXPECT_EQ(p[10], (Cell{0, 0, 0x10, 0, 0}));
    EXPECT_EQ(p[14], (Cell{97, 0, 0, 0, 0}));
    EXPECT_EQ(p[15], (Cell{0, 1, 0x10 + 50, 0, 0}));
    EXPECT_EQ(p[18], (Cell{50, 1, 0, 0, 0}));
    SampleHeader sa = mxm_read::sample(r.module, 1, 0), sb = mxm_read::sample(r.module, 2, 0);
    EXPECT_EQ(sa.relative_pitch, 3072);
    EXPECT_EQ(sa.default_volume, 50);
    EXPECT_EQ(sa.voice_mode, 0x18);  // ping-pong loop
    std::vector<uint8_t> memory = mxm_read::card_memory(r.module);
    EXPECT_EQ(mxm_read::card_frame(memory, sb, 0), 500);
    EXPECT_EQ(mxm_read::card_frame(memory, sb, 2), 1500);
    EXPECT_EQ(mxm_read::instrument(r.module, 1).fadeout, 0xFFFF);
    bool surround = false, fade = false;
    for (const std::string& w : r.warnings) {
        surround |= w == "channel 3 is set to surround; it plays in the centre";
        fade |= w.rfind("note fade has no counterpart and plays as a key off: 1 time", 0) == 0;
    }
    EXPECT_TRUE(surround && fade);
}

TEST(ItImport, InstrumentModeMapsEnvelopesAndSharesFrames) {
    tracker::ItSong song;
    song.flags = 0x01 | 0x04;  // stereo, instruments, period mode
    song.samples = {tracker::ItSample{{1, 2, 3, 4, 5, 6}}, tracker::ItSample{{7, 8, 9}}};
    tracker::ItInstrument one = tracker::ItInstrument::on(1);
    for (uint8_t n = 60; n < 120; ++n) one.keyboard[n] = {uint8_t(n + 12), 2};  // from C-5 up: sample 2, an octave up
    one.fadeout = 4;
    one.nna = 1;
    one.volume = {0x01 | 0x04, {{64, 0}, {32, 10}, {0, 30}}, 0, 0, 1, 1};  // on, sustain at point 1
    one.panning = {0x01, {{-32, 0}, {32, 8}}};
    tracker::ItInstrument two = tracker::ItInstrument::on(1);
    song.instruments = {one, two};
    song.patterns[0].cells[{0, 0}] = {60, 1, -1};
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(mxm_read::header(r.module).flags & kFlagLinear);
    InstrumentRecord i1 = mxm_read::instrument(r.module, 1), i2 = mxm_read::instrument(r.module, 2);
    ASSERT_EQ(i1.sample_count, 2u);
    EXPECT_EQ(i1.sample_map[48 - 1], 0);  // B-4
    EXPECT_EQ(i1.sample_map[49 - 1], 1);  // C-5
    EXPECT_EQ(mxm_read::sample(r.module, 1, 1).relative_pitch, 12 * 256);
    EXPECT_EQ(i1.fadeout, 4 * 32);
    EXPECT_EQ(i1.vol_env_count, 2);
    EXPECT_EQ(i1.vol_env_points[0].ticks, 10);
    EXPECT_EQ(i1.vol_env_points[1].ticks, 20);
    EXPECT_EQ(i1.vol_env_points[1].value, 32);
    EXPECT_EQ(i1.vol_env_sustain, 1);
    EXPECT_EQ(i1.pan_env_points[0].value, 0);
    EXPECT_EQ(i1.pan_env_points[1].value, 64);
    // Instrument 2 plays sample 1 from the same card memory.
    EXPECT_EQ(read_u24(mxm_read::sample(r.module, 2, 0).start), read_u24(mxm_read::sample(r.module, 1, 0).start));
    EXPECT_EQ(i2.sample_count, 1u);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "1 instrument (first: instrument 1): new note actions other than cut play as cut");
}

// Bits written from the lowest up, as the packer stores them.
struct BitWriter {
    std::vector<uint8_t> bytes;
    size_t bit = 0;
    BitWriter& put(uint32_t value, uint32_t width) {
        for (uint32_t i = 0; i < width; ++i, ++bit) {
            if (bit % 8 == 0) bytes.push_back(0);
            bytes.back() |= uint8_t((value >> i & 1) << (bit % 8));
        }
        return *this;
    }
    std::vector<uint8_t> block() const {
        std::vector<uint8_t> out{uint8_t(bytes.size()), uint8_t(bytes.size() >> 8)};
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    }
};

TEST(ItDecompress, EightBitStreamWithEachWidthChange) {
    BitWriter w;
    w.put(5, 9)             // +5
        .put(0x103, 9)      // width 9 code: to width 4
        .put(0xF, 4)        // -1
        .put(0x3, 4)        // +3
        .put(8, 4).put(6, 3)  // width 1..6 code: 6 + 1 = 7, not below 4, so 8
        .put(0xF0, 8)       // -16
        .put(128, 8)        // width 7..8 code: 128 - 123 = 5
        .put(0x1F, 5);      // -1
    std::vector<uint8_t> data = w.block();
    const std::vector<int16_t> kIt214 = {5, 4, 7, -9, -10}, kIt215 = {5, 9, 16, 7, -3};
    for (bool it215 : {false, true}) {
        std::vector<int16_t> frames(5);
        EXPECT_EQ(formats::it_decompress(data.data(), data.size(), false, it215, frames), 5u);
        EXPECT_EQ(frames, it215 ? kIt215 : kIt214);
    }
    // Cut short: what was decoded stays, the rest is silence.
    std::vector<int16_t> frames(5, 99);
    std::vector<uint8_t> cut(data.begin(), data.begin() + 5);  // 24 bits: two deltas and the width code
    EXPECT_EQ(formats::it_decompress(cut.data(), cut.size(), false, false, frames), 2u);
    EXPECT_EQ(frames, (std::vector<int16_t>{5, 4, 0, 0, 0}));
}

TEST(ItDecompress, SixteenBitStreamAndBlocks) {
    BitWriter w;
    w.put(0x100, 17).put(0x10003, 17).put(0xE, 4).put(8, 4).put(15, 4).put(0xFFFF, 17);
    std::vector<uint8_t> data = w.block();
    std::vector<int16_t> frames(3);
    EXPECT_EQ(formats::it_decompress(data.data(), data.size(), true, false, frames), 3u);
    EXPECT_EQ(frames, (std::vector<int16_t>{256, 254, 253}));
    // A second block starts from zero again, at the full width.
    std::vector<int16_t> two(0x4000 + 1);
    BitWriter first;
    for (int i = 0; i < 0x4000; ++i) first.put(1, 17);
    std::vector<uint8_t> blocks = first.block(), second = BitWriter{}.put(7, 17).block();
    blocks.insert(blocks.end(), second.begin(), second.end());
    EXPECT_EQ(formats::it_decompress(blocks.data(), blocks.size(), true, false, two), two.size());
    EXPECT_EQ(two[0x3FFF], 0x4000);
    EXPECT_EQ(two[0x4000], 7);
}

TEST(ItImport, CompressedSampleThroughTheReader) {
    tracker::ItSong song;
    tracker::ItSample s{{0, 0, 0}};
    s.compressed = BitWriter{}.put(10, 9).put(10, 9).put(0xF6, 9).block();  // +10, +10, -10
    song.samples = {s};
    song.patterns[0].cells[{0, 0}] = {60, 1, -1};
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    std::vector<uint8_t> memory = mxm_read::card_memory(r.module);
    SampleHeader h = mxm_read::sample(r.module, 1, 0);
    EXPECT_EQ(mxm_read::card_frame(memory, h, 0), 10);
    EXPECT_EQ(mxm_read::card_frame(memory, h, 1), 20);
    EXPECT_EQ(mxm_read::card_frame(memory, h, 2), 10);
}

// Instruments saved before IT 2.00 keep their fadeout and new note action
// elsewhere and their envelopes in another form, which is dropped.
TEST(ItImport, OldFormatInstrumentsKeepTheirFadeout) {
    tracker::ItSong song;
    song.flags = 0x01 | 0x04;
    song.compatible = 0x100;
    song.samples = {tracker::ItSample{{1, 2, 3}}};
    tracker::ItInstrument ins = tracker::ItInstrument::on(1);
    ins.volume = {0x01, {{64, 0}, {0, 10}}};
    song.instruments = {ins};
    song.patterns[0].cells[{0, 0}] = {60, 1, -1};
    std::vector<uint8_t> file = song.build();
    const size_t record = file[0xC0 + song.orders.size()] | file[0xC1 + song.orders.size()] << 8;
    tracker::put_at16(file, record + 0x18, 4);  // fadeout 4 of 512
    file[record + 0x1A] = 2;                    // note off
    formats::ImportResult r = mxm_read::import_ok(file);
    ASSERT_TRUE(r.ok);
    InstrumentRecord i1 = mxm_read::instrument(r.module, 1);
    EXPECT_EQ(i1.fadeout, 4 * 64);
    EXPECT_EQ(i1.vol_env_count, 0);
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings[0], "1 instrument (first: instrument 1): new note actions other than cut play as cut");
    EXPECT_EQ(r.warnings[1], "1 instrument (first: instrument 1): old-format instrument envelopes were dropped");
}

struct Refusal {
    const char* what;
    void (*change)(tracker::ItSong&, std::vector<uint8_t>&);
    const char* fault;
};

const Refusal kRefusals[] = {
    {"header cut", [](tracker::ItSong&, std::vector<uint8_t>& f) { f.resize(0x80); }, "the file is too short for an IT header"},
    {"no orders", [](tracker::ItSong& s, std::vector<uint8_t>& f) { s.orders.clear(), f = s.build(); },
     "the song's order list is empty"},
    {"only markers", [](tracker::ItSong& s, std::vector<uint8_t>& f) { s.orders = {255, 0}, f = s.build(); },
     "the order list plays no pattern"},
    {"tables cut", [](tracker::ItSong& s, std::vector<uint8_t>& f) { s.patterns.resize(30), f = s.build(), f.resize(0xD0); },
     "the order list and offset tables run past the end of the file"},
    {"too many samples", [](tracker::ItSong& s, std::vector<uint8_t>& f) { s.samples.resize(129), f = s.build(); },
     "the song has 129 samples; MXM numbers at most 128 instruments"},
    {"too many patterns", [](tracker::ItSong& s, std::vector<uint8_t>& f) { s.patterns.resize(257), f = s.build(); },
     "the song has 257 patterns; MXM numbers at most 256"},
    {"samples claiming more than any file",
     [](tracker::ItSong& s, std::vector<uint8_t>& f) {
         s.samples.assign(100, tracker::ItSample{{1}});
         s.samples[0].frames.assign(20000, 1);
         f = s.build();
         size_t table = 0xC0 + s.orders.size();
         for (size_t i = 0; i < 100; ++i) {
             size_t record = f[table + 4 * i] | f[table + 4 * i + 1] << 8 | f[table + 4 * i + 2] << 16;
             tracker::put_at32(f, record + 0x30, 0xFFFFFFFF);
         }
     },
     nullptr},
};

TEST(ItImport, RefusesWithASentence) {
    for (const Refusal& c : kRefusals) {
        tracker::ItSong song;
        std::vector<uint8_t> file = song.build();
        c.change(song, file);
        formats::ImportResult r = formats::import_song(file.data(), file.size());
        EXPECT_FALSE(r.ok) << c.what;
        if (c.fault) EXPECT_EQ(r.fault, c.fault) << c.what;
        else EXPECT_NE(r.fault.find("frames, more than an import takes"), std::string::npos) << c.what << ": " << r.fault;
    }
}

}  // namespace
