// The embedded song file: every byte that the format and the song's design
// fix, and the sample frames as the card will receive them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads the song file from the source tree, holds its bytes against fixed offsets and values, then
// decodes the samples and checks their levels. The fixture loads the bytes afresh for each test
// and stops it unless the size is right, so the bodies can index freely. The parts are checked as
// neighbours: 0x750 bytes of header and tables, two instruments of 0x110 bytes, four packed
// patterns, then one delta chain to the end of the file.
std::vector<uint8_t> read_song() {
    std::ifstream in(std::string(SOURCE_DIR) + "/assets/song.mxm", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian, built from the top byte down: 9F 0A 00 00 gives 0xA9F. Takes up to 4 bytes; at()
// throws if the field runs past the end.
uint32_t le(const std::vector<uint8_t>& m, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | m.at(at + size_t(i));
    }
    return v;
}

struct Field {
    const char* name;
    size_t offset;
    int bytes;
    uint32_t value;
};

class SongModule : public ::testing::Test {
protected:
    // 0xF98F is the 0xA9F bytes before the samples plus 0xEEF0 (61168) sample bytes. A file that
    // cannot be opened reads as empty and fails here, and a fatal failure in SetUp keeps the test
    // body from running.
    void SetUp() override { module = read_song(); ASSERT_EQ(module.size(), 0xF98Fu); }
    std::vector<uint8_t> module;

    void expect_fields(const std::vector<Field>& fields, size_t base) {
        for (const Field& f : fields) {
            EXPECT_EQ(le(module, base + f.offset, f.bytes), f.value) << f.name << " at " << std::hex << base + f.offset;
        }
    }
};

TEST_F(SongModule, HeaderHoldsTheSongsValues) {
    expect_fields({{"magic", 0x000, 4, 0x004D584D},      {"order_count", 0x004, 4, 20},
                   {"restart_order", 0x008, 4, 0},       {"channel_count", 0x00C, 4, 4},
                   {"pattern_count", 0x010, 4, 4},       {"instrument_count", 0x014, 4, 2},
                   {"initial_speed", 0x018, 1, 4},       {"initial_bpm", 0x019, 1, 126},
                   {"flags: period mode, delta-coded", 0x01A, 1, 0x04}, {"reserved", 0x01B, 1, 0},
                   {"sample_data_offset", 0x01C, 4, 0xA9F}, {"sample8_bytes", 0x020, 4, 61168},
                   {"sample16_count", 0x024, 4, 0},      {"min_pitch", 0x028, 4, 6848 / 64},
                   {"max_pitch", 0x02C, 4, 6848 * 64},   {"instrument 1", 0x150, 4, 0x750},
                   {"instrument 2", 0x154, 4, 0x860},    {"pattern 0", 0x350, 4, 0x970},
                   {"pattern 1", 0x354, 4, 0x9B7},       {"pattern 2", 0x358, 4, 0xA09},
                   {"pattern 3", 0x35C, 4, 0xA5B}},
                  0);
    for (size_t ch = 0; ch < 32; ++ch) {
        EXPECT_EQ(module[0x30 + ch], 128) << "initial panning of channel " << ch;
    }
    const std::vector<uint8_t> orders = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3};
    // The table has 256 slots whatever the song's length, so slots 20 to 255 must be 0.
    for (size_t i = 0; i < 256; ++i) {
        EXPECT_EQ(module[0x50 + i], i < orders.size() ? orders[i] : 0) << "order " << i;
    }
    for (size_t i = 2; i < 128; ++i) {
        EXPECT_EQ(le(module, 0x150 + 4 * i, 4), 0u) << "instrument offset " << i;
    }
    for (size_t p = 4; p < 256; ++p) {
        EXPECT_EQ(le(module, 0x350 + 4 * p, 4), 0u) << "pattern offset " << p;
    }
}

// A pattern as its rows' entries; rows not listed are empty.
struct Row {
    uint32_t row;
    std::vector<uint8_t> entries;
};

// The row count comes first in four bytes, then each row's entries closed by a 0 byte, so an empty
// pattern takes 4 + 64 = 68 bytes. rows must ascend and stay below 64: next moves on only when its
// row comes up, so one out of place would hold back those after it.
std::vector<uint8_t> packed(const std::vector<Row>& rows) {
    std::vector<uint8_t> out = {64, 0, 0, 0};
    size_t next = 0;
    for (uint32_t r = 0; r < 64; ++r) {
        if (next < rows.size() && rows[next].row == r) {
            out.insert(out.end(), rows[next].entries.begin(), rows[next].entries.end());
            ++next;
        }
        out.push_back(0);
    }
    return out;
}

TEST_F(SongModule, PatternsLieBackToBackWithTheirCells) {
    // Flags: bits 0..4 channel, 0x20 note and instrument, 0x80 effect and parameter.
    const std::vector<uint8_t> fill = {0x20, 66, 2, 0xA1, 66, 2, 0x31, 1};  // channel 1 delayed by ED1
    // Effect 0x0D without a note, on channel 0 (0x80) and channel 1 (0x81).
    const std::vector<uint8_t> breaks = {0x80, 0x0D, 0, 0x81, 0x0D, 0};
    struct Case {
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {0x970, packed({{0, {0x20, 66, 1}}})},
        {0x9B7, packed({{48, fill}, {63, breaks}})},
        {0xA09, packed({{0, fill}, {15, breaks}})},
        {0xA5B, packed({})},
    };
    // 0x970 is where instrument 2 ends, 0x860 + 0x110. The rebuilt lengths carry it on: + 71 =
    // 0x9B7, + 82 = 0xA09, + 82 = 0xA5B, + 68 = 0xA9F.
    size_t end = 0x970;
    for (const Case& c : cases) {
        EXPECT_EQ(c.offset, end) << "patterns follow each other without gaps";
        ASSERT_LE(c.offset + c.bytes.size(), module.size());
        EXPECT_EQ(std::vector<uint8_t>(module.begin() + long(c.offset), module.begin() + long(c.offset + c.bytes.size())),
                  c.bytes)
            << "pattern at " << std::hex << c.offset;
        end = c.offset + c.bytes.size();
    }
    EXPECT_EQ(end, 0xA9Fu) << "sample data follows the last pattern";
}

TEST_F(SongModule, InstrumentsHaveNoEnvelopesAndOneSampleEach) {
    struct Case {
        size_t offset;
        uint32_t fadeout;
        uint32_t start;
        uint32_t end;
        int16_t relative_pitch;
    };
    // Ends are inclusive, so the second sample starts at 0xD0BD + 1. The pitch is signed, but le
    // returns the plain 16 bits, so -3328 is compared as 0xF300.
    for (const Case& c : {Case{0x750, 0, 0x0000, 0xD0BD, -3328}, Case{0x860, 128, 0xD0BE, 0xEEE3, -5334}}) {
        SCOPED_TRACE(c.offset);
        expect_fields({{"sample_count", 0x00, 4, 1},       {"fadeout", 0x64, 2, c.fadeout},
                       {"autovib", 0x66, 4, 0},            {"vol_env_count", 0x6A, 1, 0},
                       {"vol_env_sustain", 0x6B, 1, 255},  {"vol_env_loop_start", 0x6C, 1, 0},
                       {"vol_env_loop_end", 0x6D, 1, 255}, {"vol point 0 value", 0x70, 2, 64},
                       {"pan_env_count", 0x9E, 1, 0},      {"pan_env_sustain", 0x9F, 1, 255},
                       {"pan_env_loop_start", 0xA0, 1, 0}, {"pan_env_loop_end", 0xA1, 1, 255},
                       {"pan point 0 value", 0xA4, 2, 32}, {"start", 0x100, 3, c.start},
                       {"loop_start", 0x103, 3, 0},        {"end", 0x106, 3, c.end},
                       {"voice_mode", 0x109, 1, 0},        {"default_volume", 0x10A, 1, 64},
                       {"default_panning", 0x10B, 1, 128}, {"relative_pitch", 0x10C, 2, uint16_t(c.relative_pitch)},
                       {"reserved", 0x10E, 2, 0}},
                      c.offset);
        for (size_t n = 0; n < 96; ++n) {
            EXPECT_EQ(module[c.offset + 4 + n], 0) << "sample map entry " << n;
        }
        // Every other byte: the unused envelope points and the reserved run.
        for (size_t i = 0x74; i < 0x9E; ++i) EXPECT_EQ(module[c.offset + i], 0) << std::hex << i;
        for (size_t i = 0xA6; i < 0x100; ++i) EXPECT_EQ(module[c.offset + i], 0) << std::hex << i;
        EXPECT_EQ(le(module, c.offset + 0x6E, 2), 0u) << "vol point 0 ticks";
        EXPECT_EQ(le(module, c.offset + 0xA2, 2), 0u) << "pan point 0 ticks";
    }
}

// The card's view: the block decoded as one delta chain from 0.
std::vector<int8_t> decoded_frames(const std::vector<uint8_t>& module) {
    std::vector<int8_t> frames;
    uint8_t running = 0;
    for (size_t i = 0xA9F; i < module.size(); ++i) {
        // The 8-bit sum wraps: 0x02 plus 0xFD is 0xFF, frame -1. It is not reset between the two
        // samples, so one wrong byte can shift the frames of both.
        running = uint8_t(running + module[i]);
        frames.push_back(int8_t(running));
    }
    return frames;
}

TEST_F(SongModule, SampleFramesEndCleanlyAndCarryMusic) {
    const std::vector<int8_t> frames = decoded_frames(module);
    ASSERT_EQ(frames.size(), 61168u);
    struct Case {
        const char* name;
        size_t start;
        size_t end;  // inclusive
        int least_peak;
    };
    for (const Case& c : {Case{"groove", 0x0000, 0xD0BD, 110}, Case{"fill", 0xD0BE, 0xEEE3, 96}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frames[c.end], frames[c.end - 1]) << "the last frame repeats the one before";
        int peak = 0;
        double energy = 0;
        for (size_t i = c.start; i <= c.end; ++i) {
            // Widened to int first, so a frame of -128 counts as 128 and fails the limit of 127
            // below.
            peak = std::max(peak, std::abs(int(frames[i])));
            energy += double(frames[i]) * frames[i];
        }
        const double rms = std::sqrt(energy / double(c.end - c.start + 1));
        EXPECT_GE(peak, c.least_peak) << "loud enough";
        EXPECT_LE(peak, 127) << "no frame at -128: the range stays symmetric";
        EXPECT_GE(rms, 127 * 0.1) << "not too quiet: above -20 dB of full scale";
        EXPECT_LE(rms, 127 * 0.5) << "not squashed into a square wave";
        EXPECT_LE(std::abs(int(frames[c.start])), 2) << "starts from silence: no click on a start";
    }
    // The first of these bytes has to bring the running sum back to 0, and the other eleven must
    // be 0 themselves.
    for (size_t i = 0xEEE4; i < 0xEEF0; ++i) {
        EXPECT_EQ(frames[i], 0) << "the 12 bytes after the last sample decode to 0 at " << std::hex << i;
    }
}

TEST_F(SongModule, GrooveIsSilentWhereTheNextPatternRestartsIt) {
    // One pattern is 256 ticks of 2983615 / 126 PIT clocks; word 244 at
    // 44100 output frames per second plays 244 / 1024 sample frames each.
    const double pattern_s = 256.0 * (2983615 / 126) * 264.0 / 315000000.0;
    const double cut = pattern_s * 244.0 / 1024.0 * 44100.0;
    // The cut has to fall inside the sample, whose last frame is 0xD0BD = 53437. Far enough beyond
    // it, the loop below would have nothing to check and would pass.
    ASSERT_GT(cut, 53300.0);
    ASSERT_LT(cut, 53438.0);
    const std::vector<int8_t> frames = decoded_frames(module);
    // From a few milliseconds ahead of the cut to the sample's end: only the dither's step.
    for (size_t i = size_t(cut) - 40; i <= 0xD0BD; ++i) {
        EXPECT_LE(std::abs(int(frames[i])), 1) << "frame " << i;
    }
}

}  // namespace
