// make-song OUT.mxm [WAV_DIR]: synthesises the song's two samples and writes
// the module; with WAV_DIR also groove.wav, fill.wav and loop.wav there.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/song/arrangement.h"
#include "tools/song/module_image.h"
#include "tools/song/wav_file.h"

namespace {

// The groove as the show plays it: the first pattern's frames, three times.
std::vector<int8_t> loop_three_times(const std::vector<int8_t>& groove) {
    // One pattern lasts 5.0804 s, which at 10508.2 Hz is 53385.7 frames, rounded to 53386. This
    // must not exceed groove.size(), 53438 here, because the insert below slices without a bounds
    // check.
    const size_t played = size_t(std::lround(song::pattern_frames_at(song::groove_rate_hz())));
    std::vector<int8_t> out;
    for (int i = 0; i < 3; ++i) {
        out.insert(out.end(), groove.begin(), groove.begin() + long(played));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make-song OUT.mxm [WAV_DIR]\n");
        return 2;
    }
    const std::vector<int8_t> groove = song::render_groove();
    const std::vector<int8_t> fill = song::render_fill();
    // build_module throws when the sample lengths do not fit its layout, and nothing catches that
    // here. It runs before the output is opened, so an existing file then stays as it was.
    const std::vector<uint8_t> module = song::build_module(groove, fill);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size()));
    // A failed open already leaves the stream in a failed state and turns the write into a no-op,
    // so this test covers both.
    if (!out) {
        std::fprintf(stderr, "make-song: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 3) {
        const std::string dir = argv[2];
        // The WAV header holds whole hertz: 10508.2 is written as 10508 and 6632.2 as 6632.
        const uint32_t groove_hz = uint32_t(std::lround(song::groove_rate_hz()));
        const uint32_t fill_hz = uint32_t(std::lround(song::fill_rate_hz()));
        if (!song::write_wav(dir + "/groove.wav", groove, groove_hz) ||
            !song::write_wav(dir + "/fill.wav", fill, fill_hz) ||
            !song::write_wav(dir + "/loop.wav", loop_three_times(groove), groove_hz)) {
            std::fprintf(stderr, "make-song: cannot write the WAV files in %s\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}
