// Writes small XM, MOD, S3M and IT seeds for the importer fuzzers with the
// test suite's builders: make_seeds DIR (DIR/xm_import_fuzzer,
// DIR/mod_import_fuzzer, DIR/s3m_import_fuzzer, DIR/it_import_fuzzer).
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/formats/scream_builders.h"
#include "tests/formats/tracker_builders.h"
#include "tests/support/hostile_songs.h"

namespace {

using namespace tracker;

// Builds tiny songs in memory and writes each into the corpus directory of the fuzzer it feeds.
// main makes the XM and MOD songs itself, then hands the directory to scream_seeds for S3M and IT.
// The XM, MOD and IT songs are each altered after their first write and built again, so the order
// of edits and writes decides what each file holds. Every file goes through write.
void scream_seeds(const std::filesystem::path& dir);

// The directories come first because an ofstream does not create them. The stream is a temporary,
// so the file is flushed and closed when the statement ends.
void write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path dir = argv[1];
    XmSample sample;
    // Four periods of an eight-step ramp from -4000 to 3000: frame 0 gives -4000, frame 7 gives
    // 3000, frame 8 starts again.
    for (int i = 0; i < 32; ++i) sample.frames.push_back(int16_t((i % 8) * 1000 - 4000));
    sample.loop_type = 1;
    sample.loop_length = 32;
    XmInstrument instrument = xm_instrument(sample);
    instrument.volume.points = {{0, 64}, {10, 20}, {20, 40}};
    instrument.volume.type = 3;
    instrument.vibrato_depth = 4;
    instrument.vibrato_rate = 8;
    XmSong xm;
    xm.channels = 2;
    xm.orders = {0, 1};
    XmPattern a, b;
    a.rows = 16;
    b.rows = 8;
    a.at(0, 0, {49, 1, 0x40, 0x04, 0x34}).at(4, 1, {61, 1, 0, 0x0A, 0x02}).at(8, 0, {97, 0, 0, 0, 0});
    // Row 7 is the last of b's 8 rows; the row given must stay below the pattern's row count.
    b.at(0, 1, {37, 1, 0x10, 0x03, 0x10}).at(7, 0, {0, 0, 0, 0x0B, 0x00});
    xm.patterns = {a, b};
    xm.instruments = {instrument};
    write(dir / "xm_import_fuzzer" / "two_patterns.xm", xm.build());
    // From here the same song is changed for a second seed. The edits go through xm.instruments,
    // since assigning the list copied instrument and later changes to the local would not reach
    // the song.
    xm.linear = false;
    xm.instruments[0].samples[0].sixteen_bit = true;
    xm.instruments[0].samples[0].loop_type = 2;
    write(dir / "xm_import_fuzzer" / "amiga_pingpong.xm", xm.build());
    // Inputs of the kinds a short corpus never grows into: sample headers
    // overlapping by the thousand, a large sample, the slowest tempo.
    write(dir / "xm_import_fuzzer" / "overlapping_headers.xm", hostile::xm_overlapping_headers(66000));
    write(dir / "xm_import_fuzzer" / "long_sample.xm", hostile::xm_long_sample(60000));
    write(dir / "xm_import_fuzzer" / "never_row_0.xm", hostile::xm_never_row_0());

    ModSample m;
    for (int i = 0; i < 32; ++i) m.frames.push_back(int8_t((i % 4) * 40 - 60));
    m.loop_start = 0;
    m.loop_length = 32;
    ModSong mod;
    mod.samples = {m};
    mod.orders = {0, 0};
    // The key is row, then channel: {63, 1} below is the last row of a 64-row pattern.
    mod.patterns[0][{0, 0}] = {428, 1, 0x0C, 0x30};
    mod.patterns[0][{1, 2}] = {320, 1, 0x04, 0x44};
    mod.patterns[0][{2, 3}] = {0, 0, 0x0E, 0x93};
    mod.patterns[0][{63, 1}] = {0, 0, 0x0D, 0x00};
    write(dir / "mod_import_fuzzer" / "mk.mod", mod.build());
    // A MOD reader learns the channel count from the tag, so tag and channels change together. The
    // cells stay in channels 0 to 3.
    mod.tag = "8CHN";
    mod.channels = 8;
    write(dir / "mod_import_fuzzer" / "8chn.mod", mod.build());
    scream_seeds(dir);
    return 0;
}

namespace {

void scream_seeds(const std::filesystem::path& dir) {
    S3mSample s;
    // Values run from -80 to 60, within 8 bits, so the same frames serve both the 8-bit sample and
    // its 16-bit copy.
    for (int i = 0; i < 32; ++i) s.frames.push_back(int16_t((i % 8) * 20 - 80));
    s.loop = true, s.loop_end = 32;
    S3mSong s3m;
    s3m.samples = {s, s};
    s3m.samples[1].sixteen_bit = true;
    s3m.orders = {0, 254, 1, 255};
    s3m.patterns.resize(2);
    // S3M and IT number their effects from A = 1, and 'A' is 65, so 'D' - 64 gives 4.
    s3m.patterns[0][{0, 0}] = {0x40, 1, 40, 'D' - 64, 0x0F};
    s3m.patterns[0][{4, 1}] = {0x52, 2, 255, 'H' - 64, 0x44};
    s3m.patterns[0][{8, 2}] = {254, 0, 255, 'S' - 64, 0xC2};
    s3m.patterns[1][{0, 3}] = {0x30, 1, 255, 'Q' - 64, 0x13};
    // Effect B jumps to an order; parameter 0 on the last row sends the song back to order 0.
    s3m.patterns[1][{63, 0}] = {255, 0, 255, 'B' - 64, 0x00};
    write(dir / "s3m_import_fuzzer" / "two_patterns.s3m", s3m.build());

    ItSample a;
    for (int i = 0; i < 32; ++i) a.frames.push_back(int16_t((i % 8) * 20 - 80));
    a.loop = 1, a.loop_end = 32;
    ItSample packed = a;  // a compressed block: 9-bit deltas
    packed.compressed = {8, 0, 0x05, 0x0A, 0x14, 0x28, 0x50, 0xA0, 0x40, 0x01};
    ItSong it;
    it.samples = {a, packed};
    it.patterns[0].rows = 32;
    it.patterns[0].cells[{0, 0}] = {60, 1, 32, 'H' - 64, 0x24};
    it.patterns[0].cells[{2, 1}] = {72, 2, 200, 'D' - 64, 0x01};
    it.patterns[0].cells[{5, 0}] = {255, -1, -1, 'S' - 64, 0xC1};
    write(dir / "it_import_fuzzer" / "sample_mode.it", it.build());
    // Bit 0x04 makes IT cells select instruments instead of samples. The cells use numbers 1 and
    // 2, hence the two instruments below. The sample-mode file must already be written by now.
    it.flags = 0x01 | 0x04;
    ItInstrument ins = ItInstrument::on(1);
    // These pairs hold the value first and the tick second, the reverse of the XM envelope in
    // main: {20, 10} here is {10, 20} there.
    ins.volume = {0x01 | 0x02, {{64, 0}, {20, 10}, {40, 20}}, 0, 2, 0, 0};
    ins.fadeout = 8;
    it.instruments = {ins, ItInstrument::on(2)};
    write(dir / "it_import_fuzzer" / "instrument_mode.it", it.build());
}

}  // namespace
