// RIFF/WAVE, PCM: the 8-bit frames widened to 16 bits.
#include "tools/song/wav_file.h"

#include <fstream>

namespace song {

namespace {

void put_le(std::ofstream& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(char(value >> (8 * i)));
    }
}

}  // namespace

bool write_wav(const std::string& path, const std::vector<int8_t>& frames, uint32_t rate_hz) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t data_bytes = uint32_t(frames.size()) * 2;
    out.write("RIFF", 4);
    put_le(out, 36 + data_bytes, 4);
    out.write("WAVEfmt ", 8);
    put_le(out, 16, 4);
    put_le(out, 1, 2);            // PCM
    put_le(out, 1, 2);            // mono
    put_le(out, rate_hz, 4);
    put_le(out, rate_hz * 2, 4);  // bytes per second
    put_le(out, 2, 2);            // bytes per frame
    put_le(out, 16, 2);
    out.write("data", 4);
    put_le(out, data_bytes, 4);
    for (int8_t v : frames) {
        put_le(out, uint32_t(uint16_t(int16_t(v * 256))), 2);
    }
    return bool(out);
}

}  // namespace song
