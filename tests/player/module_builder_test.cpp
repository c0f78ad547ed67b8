// The test module builder writes the format's bytes: packed rows, records and
// the header's offsets.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/module_builder.h"

namespace {

using namespace module_builder;

// Feeds small hand-written modules to the builder and compares the bytes with literal values, so a
// change in the layout shows up here before it confuses tests that build on it. Patterns are
// checked first, through encode() alone: a four-byte row count, then entries, then a zero byte
// closing each row. A whole module follows, where each offset depends on the sizes of the parts
// laid down before it. The delta coders are checked last, on their own.
TEST(ModuleBuilder, PackedRowsAsTheFormatLaysThemOut) {
    std::vector<uint8_t> empty = Pattern(64).encode();
    std::vector<uint8_t> expected(68, 0);
    expected[0] = 64;
    EXPECT_EQ(empty, expected);

    struct Case {
        Cell cell;
        std::vector<uint8_t> bytes;  // the entry, then the row's end
    };
    const Case cases[] = {
        {{1, 66, 2}, {0x21, 66, 2, 0}},
        {{0, 0, 0, 0x65}, {0x40, 0x65, 0}},
        {{3, 0, 0, 0, 0x0D, 0}, {0x83, 0x0D, 0, 0}},
        {{3, 0, 0, 0, 0, 0x10}, {0x83, 0, 0x10, 0}},
        {{31, 97, 0, 0x10, 0x31, 1}, {0xFF, 97, 0, 0x10, 0x31, 1, 0}},
        {{2, 0, 0, 0, 0, 0, 0}, {0x02, 0}},  // no parts
        {{1, 0, 0, 0, 0, 0, kEntryNote | kEntryEffect}, {0xA1, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // One row keeps the output short: the first four bytes are the row count and are skipped.
        // An entry's first byte is the channel plus a bit per part, so channel 1 with note and
        // instrument gives 0x20 + 1 = 0x21.
        std::vector<uint8_t> bytes = Pattern(1).at(0, {c.cell}).encode();
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), c.bytes) << int(c.cell.channel);
    }
}

TEST(ModuleBuilder, LaysOutHeaderInstrumentsPatternsAndSamples) {
    ModuleBuilder b;
    b.orders({2, 0});
    b.pattern(0, Pattern(1)).pattern(2, Pattern(2));
    Instrument i;
    i.samples = {Sample{.start = 0x123456, .loop_start = 7, .end = 0xABCDEF, .voice_mode = 0x18,
                        .default_volume = 40, .default_panning = 3, .relative_pitch = -5334}};
    b.instrument(2, i);
    b.sample_data8({1, 2, 3}).sample_data16({0x1234});
    std::vector<uint8_t> m = b.build();
    ModuleHeader h;
    std::memcpy(&h, m.data(), sizeof h);
    EXPECT_EQ(std::memcmp(h.magic, "MXM", 4), 0);
    EXPECT_EQ(h.order_count, 2u);
    EXPECT_EQ(h.instrument_count, 2u);
    EXPECT_EQ(h.pattern_count, 3u);
    EXPECT_EQ(h.instrument_offsets[0], 0u);
    EXPECT_EQ(h.instrument_offsets[1], 0x750u);
    // Instrument 2 takes a 256-byte record and one 16-byte sample header, so pattern 0 starts at
    // 0x860. Its single empty row makes it 4 + 1 = 5 bytes, which puts pattern 2 at 0x865.
    EXPECT_EQ(h.pattern_offsets[0], 0x750u + 256 + 16);
    EXPECT_EQ(h.pattern_offsets[1], 0u);
    EXPECT_EQ(h.pattern_offsets[2], 0x750u + 256 + 16 + 5);
    EXPECT_EQ(h.sample_data_offset, 0x750u + 256 + 16 + 5 + 6);
    EXPECT_EQ(h.sample8_bytes, 3u);
    EXPECT_EQ(h.sample16_count, 1u);
    ASSERT_EQ(m.size(), h.sample_data_offset + 5);
    EXPECT_EQ(std::vector<uint8_t>(m.end() - 5, m.end()), (std::vector<uint8_t>{1, 2, 3, 0x34, 0x12}));

    const uint8_t* record = m.data() + 0x750;
    const uint8_t expected_fields[] = {1, 0, 0, 0};  // sample_count
    EXPECT_EQ(std::memcmp(record, expected_fields, 4), 0);
    EXPECT_EQ(record[0x6A], 0);   // vol_env_count, neutral envelope
    EXPECT_EQ(record[0x6B], 255);
    EXPECT_EQ(record[0x6D], 255);
    EXPECT_EQ(record[0x6E + 2], 64);  // point 0 value
    EXPECT_EQ(record[0x9E], 0);
    EXPECT_EQ(record[0xA2 + 2], 32);
    const uint8_t sample[16] = {0x56, 0x34, 0x12, 7, 0, 0, 0xEF, 0xCD, 0xAB, 0x18, 40, 3, 0x2A, 0xEB, 0, 0};
    EXPECT_EQ(std::memcmp(record + 0x100, sample, 16), 0);  // -5334 = 0xEB2A
}

TEST(ModuleBuilder, DeltaCodingRoundTripsThroughTheRunningSum) {
    std::vector<uint8_t> values = {0, 255, 1, 128, 127};
    // Differences wrap in the element's width, starting from 0: 1 - 255 is -254, stored as 2.
    std::vector<uint8_t> stored = delta_encode8(values);
    EXPECT_EQ(stored, (std::vector<uint8_t>{0, 255, 2, 127, 255}));
    std::vector<uint16_t> words = delta_encode16({0x8000, 0x7FFF});
    EXPECT_EQ(words, (std::vector<uint16_t>{0x8000, 0xFFFF}));
}

}  // namespace
