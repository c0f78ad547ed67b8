// Writes small XM and MOD seeds for the importer fuzzers with the test
// suite's builders: make_seeds DIR (DIR/xm_import_fuzzer, DIR/mod_import_fuzzer).
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/formats/tracker_builders.h"
#include "tests/support/hostile_songs.h"

namespace {

using namespace tracker;

void write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path dir = argv[1];
    XmSample sample;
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
    b.at(0, 1, {37, 1, 0x10, 0x03, 0x10}).at(7, 0, {0, 0, 0, 0x0B, 0x00});
    xm.patterns = {a, b};
    xm.instruments = {instrument};
    write(dir / "xm_import_fuzzer" / "two_patterns.xm", xm.build());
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
    mod.patterns[0][{0, 0}] = {428, 1, 0x0C, 0x30};
    mod.patterns[0][{1, 2}] = {320, 1, 0x04, 0x44};
    mod.patterns[0][{2, 3}] = {0, 0, 0x0E, 0x93};
    mod.patterns[0][{63, 1}] = {0, 0, 0x0D, 0x00};
    write(dir / "mod_import_fuzzer" / "mk.mod", mod.build());
    mod.tag = "8CHN";
    mod.channels = 8;
    write(dir / "mod_import_fuzzer" / "8chn.mod", mod.build());
    return 0;
}
