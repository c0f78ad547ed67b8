// Writes the benchmarks' busy XM song, for whole-process comparisons with
// other players: make-bench-song OUT.xm [CHANNELS] [PATTERNS].
#include <cstdio>
#include <cstdlib>

#include "bench/song/bench_song.h"

// Builds the song in memory from two optional counts, 8 each by default, and writes it in one go.
// Exit code 2 means bad arguments, 1 a file error.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make-bench-song OUT.xm [CHANNELS] [PATTERNS]\n");
        return 2;
    }
    const int channels = argc > 2 ? std::atoi(argv[2]) : 8;
    const int patterns = argc > 3 ? std::atoi(argv[3]) : 8;
    if (channels < 1 || channels > 32 || patterns < 1 || patterns > 200) {
        std::fprintf(stderr, "make-bench-song: 1 to 32 channels, 1 to 200 patterns\n");
        return 2;
    }
    const std::vector<uint8_t> xm = bench_song::busy_xm(uint16_t(channels), patterns);
    std::FILE* f = std::fopen(argv[1], "wb");
    // fclose belongs to the test because buffered bytes may fail to reach the disk only then.
    if (!f || std::fwrite(xm.data(), 1, xm.size(), f) != xm.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
