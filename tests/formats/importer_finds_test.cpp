// Inputs the importer fuzzers found, each kept as the smallest case that
// shows the fault.
#include <gtest/gtest.h>

#include "formats/import_warnings.h"
#include "formats/xm_reader.h"
#include "formats/it_reader.h"
#include "tests/formats/scream_builders.h"
#include "tests/formats/tracker_builders.h"

namespace {

// The first sample header's length field, found behind the first
// instrument's header (whose size is its first field).
size_t first_sample_length_at(const std::vector<uint8_t>& xm) {
    const size_t header_end = 60 + (xm[60] | xm[61] << 8 | xm[62] << 16 | size_t(xm[63]) << 24);
    size_t at = header_end;
    const uint16_t patterns = uint16_t(xm[70] | xm[71] << 8);
    for (uint16_t p = 0; p < patterns; ++p) {
        const size_t header = xm[at] | xm[at + 1] << 8 | xm[at + 2] << 16 | size_t(xm[at + 3]) << 24;
        const size_t packed = xm[at + 7] | xm[at + 8] << 8;
        at += header + packed;
    }
    return at + (xm[at] | xm[at + 1] << 8 | xm[at + 2] << 16 | size_t(xm[at + 3]) << 24);
}

// A sample header claiming 64 MB in a file of a few hundred bytes: the
// reader sized the sample by the claim alone (a 4 GB claim asked for 8 GB).
TEST(ImporterFinds, SampleLengthBeyondTheFileAllocatesNoMoreThanTheFile) {
    tracker::XmSample sample;
    sample.frames.assign(16, 100);
    tracker::XmSong song;
    song.instruments = {tracker::xm_instrument(sample)};
    std::vector<uint8_t> xm = song.build();
    const size_t at = first_sample_length_at(xm);
    ASSERT_EQ(xm[at], 16u) << "the builder's layout changed";
    xm[at + 3] = 0x04;  // 16 + 64 MB
    formats::Song read;
    formats::ImportWarnings warnings;
    std::string fault;
    ASSERT_TRUE(formats::xm_read(xm.data(), xm.size(), read, warnings, fault)) << fault;
    ASSERT_EQ(read.instruments.size(), 1u);
    ASSERT_EQ(read.instruments[0].samples.size(), 1u);
    EXPECT_LE(read.instruments[0].samples[0].frames.capacity(), xm.size());
    EXPECT_EQ(read.instruments[0].samples[0].frames.size(), 16u);
}

// The IT reader's first form sized a sample by its header's length before
// bounding it by the file (a 1583-byte file asked for 1 GB).
TEST(ImporterFinds, ItSampleLengthBeyondTheFileAllocatesNoMoreThanTheFileCouldHold) {
    for (bool compressed : {false, true}) {
        tracker::ItSong song;
        tracker::ItSample sample{std::vector<int16_t>(16, 3)};
        if (compressed) sample.compressed = {2, 0, 0x03, 0x00};
        song.samples = {sample};
        std::vector<uint8_t> it = song.build();
        const size_t record = it[0xC0 + song.orders.size()] | it[0xC1 + song.orders.size()] << 8;
        tracker::put_at32(it, record + 0x30, 0x4000000);  // 64 M frames
        formats::Song read;
        formats::ImportWarnings warnings;
        std::string fault;
        ASSERT_TRUE(formats::it_read(it.data(), it.size(), read, warnings, fault)) << fault;
        ASSERT_EQ(read.instruments.size(), 1u);
        const std::vector<int16_t>& frames = read.instruments[0].samples[0].frames;
        EXPECT_LE(frames.capacity(), 8 * it.size()) << compressed;
        EXPECT_EQ(frames.size(), compressed ? 8 * 4u : 16u) << compressed;
    }
}

}  // namespace
