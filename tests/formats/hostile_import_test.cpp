// Hostile tracker files built here: what the readers allocate is bounded by
// what the file holds, however its headers overlap or repeat, and a loss met
// for every sample or instrument is one warning line with its count.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "formats/mod_reader.h"
#include "formats/song_import.h"
#include "formats/xm_reader.h"
#include "tests/formats/tracker_builders.h"

namespace {

constexpr size_t kInstrumentCountAt = 72;  // the XM header's instrument count
constexpr size_t kInstrumentBytes = 263;   // an instrument's size field as trackers write it
constexpr size_t kSampleCountAt = 27, kSampleHeaderSizeAt = 29;
constexpr size_t kSampleHeaderBytes = 40;

// An XM whose instruments each claim `samples` headers `header_size` bytes
// apart, over a run of `fill` bytes (a header of 0x01 bytes claims 16 MB of
// 8-bit data, a forward loop and volume 1), each with that auto-vibrato
// sweep.
std::vector<uint8_t> xm_with_headers(uint16_t instruments, uint16_t samples, uint32_t header_size, uint8_t fill,
                                     uint8_t sweep = 0) {
    std::vector<uint8_t> out = tracker::XmSong{}.build();
    out[kInstrumentCountAt] = uint8_t(instruments);
    out[kInstrumentCountAt + 1] = uint8_t(instruments >> 8);
    for (uint16_t i = 0; i < instruments; ++i) {
        const size_t at = out.size();
        out.resize(at + kInstrumentBytes, 0);
        out[at] = uint8_t(kInstrumentBytes);
        out[at + 1] = uint8_t(kInstrumentBytes >> 8);
        out[at + kSampleCountAt] = uint8_t(samples);
        out[at + kSampleCountAt + 1] = uint8_t(samples >> 8);
        out[at + kSampleHeaderSizeAt] = uint8_t(header_size);
        out[at + kSampleHeaderSizeAt + 1] = uint8_t(header_size >> 8);
        out[at + 236] = sweep;  // auto-vibrato sweep
        out.insert(out.end(), size_t(samples) * header_size, fill);
    }
    // The next instrument starts one header size after the last header,
    // whose 40 bytes run on into it; the last one's end is here.
    if (header_size < kSampleHeaderBytes) out.insert(out.end(), kSampleHeaderBytes - header_size, fill);
    return out;
}

struct Read {
    bool ok = false;
    size_t samples = 0;
    size_t frames = 0;
    std::vector<std::string> warnings;
};

Read read(const std::vector<uint8_t>& file) {
    formats::Song song;
    formats::ImportWarnings warnings;
    std::string fault;
    Read r;
    r.ok = formats::xm_detect(file.data(), file.size())
               ? formats::xm_read(file.data(), file.size(), song, warnings, fault)
               : formats::mod_read(file.data(), file.size(), song, warnings, fault);
    for (const formats::SongInstrument& ins : song.instruments) {
        r.samples += ins.samples.size();
        for (const formats::SongSample& s : ins.samples) r.frames += s.frames.size();
    }
    r.warnings = warnings.lines();
    return r;
}

TEST(HostileImport, OverlappingSampleHeadersCannotMultiplyMemory) {
    const std::string kept = " samples; only the first 256, which its note map can reach, are kept";
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        size_t most_samples;
        std::vector<std::string> warnings;
    } cases[] = {
        {"65,535 headers one byte apart, each claiming 16 MB", xm_with_headers(1, 65535, 1, 0x01), 256,
         {"instrument 1 has 65535" + kept,
          "instrument 1 sample 0 is cut short by the end of the file (65535 samples in all)"}},
        {"15 instruments of 4,000 empty samples", xm_with_headers(15, 4000, 40, 0x00), 15 * 256,
         {"instrument 1 has 4000" + kept + " (15 instruments in all)"}},
        {"16-bit stereo headers two bytes apart, each claiming 800 MB", xm_with_headers(1, 30000, 2, 0x31), 256,
         {"instrument 1 has 30000" + kept,
          "instrument 1 sample 0 is cut short by the end of the file (30000 samples in all)"}},
    };
    for (const auto& c : cases) {
        const Read r = read(c.file);
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_LE(r.samples, c.most_samples) << c.name;
        // 8-bit frames are held as 16-bit: one byte of the file, at most two of memory.
        EXPECT_LE(r.frames, c.file.size()) << c.name;
        EXPECT_EQ(r.warnings, c.warnings) << c.name;
    }
}

TEST(HostileImport, LossesOfEverySampleOrInstrumentAreOneLineWithACount) {
    tracker::ModSong cut;  // every sample claims 128 KB, and the file ends after the patterns
    for (int s = 0; s < 31; ++s) cut.samples.push_back(tracker::ModSample{std::vector<int8_t>(2, 1)});
    std::vector<uint8_t> mod = cut.build();
    for (int s = 0; s < 31; ++s) mod[20 + 30 * s + 22] = 0xFF, mod[20 + 30 * s + 23] = 0xFF;
    std::vector<uint8_t> adpcm = xm_with_headers(1, 15, 40, 0xAD);
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        std::string line;
    } cases[] = {
        {"MOD samples cut short", mod, "sample 1 is cut short by the end of the file (31 samples in all)"},
        {"XM samples ADPCM-packed", adpcm,
         "instrument 1 sample 0 is ADPCM-packed, which is not supported; it is left silent (15 samples in all)"},
        {"XM auto-vibrato sweeps", xm_with_headers(40, 1, 40, 0, 200),
         "instrument 1 auto-vibrato sweep 200 is shortened to 127 ticks (40 instruments in all)"},
    };
    for (const auto& c : cases) {
        const Read r = read(c.file);
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), c.line), 1) << c.name;
        EXPECT_LE(r.frames, c.file.size()) << c.name;
    }
}

TEST(HostileImport, SamplesMadeEightBitAreOneLine) {
    tracker::XmSong song;  // three 16-bit samples, each too long for a 256 KB bank
    for (int i = 0; i < 3; ++i) song.instruments.push_back(tracker::xm_instrument({std::vector<int16_t>(131072, 5), true}));
    const std::vector<uint8_t> file = song.build();
    const formats::ImportResult r = formats::import_song(file.data(), file.size());
    EXPECT_TRUE(r.ok) << r.fault;
    EXPECT_EQ(r.warnings, std::vector<std::string>{"instrument 1 sample 0 (131072 16-bit frames) does not fit a 256 KB "
                                                   "bank of the card and is played as 8-bit (3 samples in all)"});
}

}  // namespace
