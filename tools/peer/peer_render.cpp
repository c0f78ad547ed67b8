// peer-render SONG -o OUT.s16 --rows ROWS.txt: the song once through
// libopenmpt, as raw interleaved stereo int16, and the time at which each
// row starts as libopenmpt reports its position. For the peer comparison.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
#include <vector>

namespace {

// Row changes are seen between chunks: 4 frames is 0.09 ms at 44100 Hz.
constexpr size_t kRowChunkFrames = 4;
// Plays a song once through libopenmpt and writes the samples as they come, noting when the
// position moves to another row. Options are parsed in main and handed to run, which loads the
// song, sets repeat and mutes before the first read, then alternates between asking the position
// and reading a chunk. The running frame count is the only clock, so row times follow the output
// and not real time.
constexpr size_t kPlainChunkFrames = 1024;

struct Options {
    std::string song;
    std::string out;
    std::string rows;
    int rate_hz = 44100;
    int solo = -1;  // a channel alone, the others muted
};

int run(const Options& o) {
    std::ifstream file(o.song, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Streambuf iterators leave the stream's own state alone, so what this catches is a file that
    // did not open. Bytes that libopenmpt cannot load make the constructor below throw, which main
    // reports.
    if (!file && !file.eof()) {
        std::fprintf(stderr, "%s: the file cannot be read\n", o.song.c_str());
        return 1;
    }
    openmpt::module_ext module(bytes);
    // Zero repeats means one pass, after which reads return 0 frames and end the loop.
    module.set_repeat_count(0);
    auto* interactive = static_cast<openmpt::ext::interactive*>(module.get_interface(openmpt::ext::interactive_id));
    const int channels = module.get_num_channels();
    if (o.solo >= 0) {
        for (int c = 0; c < channels; ++c) interactive->set_channel_mute_status(c, c != o.solo);
    }
    std::FILE* out = std::fopen(o.out.c_str(), "wb");
    std::FILE* rows = o.rows.empty() ? nullptr : std::fopen(o.rows.c_str(), "w");
    if (!out || (!o.rows.empty() && !rows)) {
        std::fprintf(stderr, "peer-render: cannot write the output\n");
        return 1;
    }
    if (rows) std::fprintf(rows, "# seconds order row speed tempo\n");
    // The position is looked at only between reads, so the chunk size sets how finely rows are
    // timed. Without a row file larger chunks save calls.
    const size_t chunk = rows ? kRowChunkFrames : kPlainChunkFrames;
    std::vector<int16_t> buffer(2 * chunk);
    // Orders and rows count from 0, so -1 makes the first pass write a line at 0.000000.
    int last_order = -1;
    int last_row = -1;
    int64_t frames = 0;
    for (;;) {
        const int order = module.get_current_order();
        const int row = module.get_current_row();
        // Asked before the read, so the time is that of the frames already written: 22050 frames
        // at 44100 Hz give 0.500000. A row that directly repeats itself gets no second line.
        if (rows && (order != last_order || row != last_row)) {
            std::fprintf(rows, "%.6f %d %d %d %d\n", double(frames) / o.rate_hz, order, row,
                         module.get_current_speed(), module.get_current_tempo());
            last_order = order;
            last_row = row;
        }
        const size_t got = module.read_interleaved_stereo(o.rate_hz, chunk, buffer.data());
        if (got == 0) break;
        // The last chunk may be short, so the count comes from `got` and not from the buffer size.
        std::fwrite(buffer.data(), sizeof(int16_t), 2 * got, out);
        frames += int64_t(got);
    }
    std::fclose(out);
    if (rows) std::fclose(rows);
    std::printf("%d channels, %.6f s (libopenmpt duration %.6f s), %lld frames\n", channels,
                double(frames) / o.rate_hz, module.get_duration_seconds(), static_cast<long long>(frames));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Render a song once through libopenmpt, with row start times", "peer-render"};
    Options o;
    app.add_option("SONG", o.song, "the song (XM, MOD, ...)")->required();
    app.add_option("-o,--output", o.out, "raw interleaved stereo int16 output")->required();
    app.add_option("--rows", o.rows, "row start times: seconds order row speed tempo");
    app.add_option("--rate", o.rate_hz, "output rate in Hz")->check(CLI::Range(8000, 192000));
    app.add_option("--solo", o.solo, "play this channel (from 0) alone");
    CLI11_PARSE(app, argc, argv);
    try {
        return run(o);
    } catch (const openmpt::exception& e) {
        std::fprintf(stderr, "%s: %s\n", o.song.c_str(), e.what());
        return 1;
    }
}
