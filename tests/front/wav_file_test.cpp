// The core's WAV writer: the header other programs read, patched with the
// sizes when the file can seek, streamed as unknown through a pipe.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "host/front/wav_file.h"

namespace {

namespace fs = std::filesystem;

// Reads until end of file. On a FIFO the open waits for a writer and the read lasts until the
// writer closes. A path that cannot be opened gives an empty vector, which the callers' size
// checks catch.
std::vector<uint8_t> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Needs four bytes from at, so callers assert the size first. The top byte is widened before its
// shift because a promoted int would overflow for values of 0x80 and up.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// The process id keeps parallel runs apart. Tests within one process share the name, so leftovers
// are removed first.
fs::path scratch() {
    const fs::path dir = fs::temp_directory_path() / ("wav_file_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Needs at least three samples, or the second block's length wraps round. With one channel, frames
// and samples count the same.
bool write_two_blocks(const std::string& path, const std::vector<int16_t>& samples, std::string& error) {
    front::WavFile* wav = front::wav_file_open(path, 22050, 1, error);
    if (!wav) return false;
    const bool ok = front::wav_file_write(*wav, samples.data(), 3) &&
                    front::wav_file_write(*wav, samples.data() + 3, samples.size() - 3) && front::wav_file_finish(*wav);
    // The message is copied out while the writer is still open.
    if (!ok) error = front::wav_file_error(*wav);
    front::wav_file_close(wav);
    return ok;
}

TEST(WavFile, HeaderCarriesFormatAndSizes) {
    const fs::path dir = scratch();
    const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234, -4321};
    std::string error;
    ASSERT_TRUE(write_two_blocks((dir / "a.wav").string(), samples, error)) << error;
    const std::vector<uint8_t> b = read_all(dir / "a.wav");
    // Seven samples make 14 data bytes: 58 in the file, 50 in the RIFF size, 14 in the data size.
    ASSERT_EQ(b.size(), 44 + 2 * samples.size());
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(b[20] | (b[21] << 8), 1) << "PCM";
    EXPECT_EQ(b[22] | (b[23] << 8), 1) << "channels";
    EXPECT_EQ(le32(b, 24), 22050u);
    EXPECT_EQ(le32(b, 28), 44100u) << "bytes a second";
    EXPECT_EQ(b[32] | (b[33] << 8), 2) << "block";
    EXPECT_EQ(b[34] | (b[35] << 8), 16) << "bits";
    EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
    EXPECT_EQ(le32(b, 40), 2 * samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        // Narrowing to 16 bits restores the sign: FF FF joins to 65535 and becomes -1.
        EXPECT_EQ(int16_t(b[44 + 2 * i] | (b[45 + 2 * i] << 8)), samples[i]) << i;
    }
    fs::remove_all(dir);
}

TEST(WavFile, PipeGetsAStreamedHeader) {
    const fs::path dir = scratch();
    const fs::path fifo = dir / "p.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<uint8_t> got;
    // The reader needs its own thread, since opening either end of a FIFO waits for the other.
    std::thread reader([&] { got = read_all(fifo); });
    const std::vector<int16_t> samples = {5, 6, 7, 8};
    std::string error;
    const bool ok = write_two_blocks(fifo.string(), samples, error);
    // Joined before any ASSERT can return, as destroying a joinable thread terminates the program.
    reader.join();
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(got.size(), 44 + 2 * samples.size());
    EXPECT_EQ(le32(got, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le32(got, 40), 0xFFFFFFFFu);
    EXPECT_EQ(got[44], 5);
    EXPECT_TRUE(fs::is_fifo(fifo)) << "the pipe stays a pipe";
    fs::remove_all(dir);
}

// More sound than the writer's blocks hold at once, in chunks that cut
// the blocks anywhere: every sample arrives once, in order.
TEST(WavFile, LongSoundInOddChunksArrivesWhole) {
    const fs::path dir = scratch();
    std::vector<int16_t> samples(1234567);
    // 7919 is odd, so the values repeat only after 65536 samples and a lost or swapped chunk
    // shows.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7919);
    std::string error;
    front::WavFile* wav = front::wav_file_open((dir / "long.wav").string(), 44100, 1, error);
    ASSERT_NE(wav, nullptr) << error;
    bool ok = true;
    // Chunks grow 1, 14, 53, 170 and so on, the last cut to what remains.
    for (size_t at = 0, chunk = 1; at < samples.size(); at += chunk, chunk = chunk * 3 + 11) {
        chunk = std::min(chunk, samples.size() - at);
        ok = ok && front::wav_file_write(*wav, samples.data() + at, chunk);
    }
    ok = ok && front::wav_file_finish(*wav);
    front::wav_file_close(wav);
    ASSERT_TRUE(ok);
    const std::vector<uint8_t> b = read_all(dir / "long.wav");
    ASSERT_EQ(b.size(), 44 + 2 * samples.size());
    EXPECT_EQ(le32(b, 40), 2 * samples.size());
    size_t wrong = 0;
    // Mismatches are counted so that a bad file reports one failure, not one per sample.
    for (size_t i = 0; i < samples.size(); ++i) wrong += int16_t(b[44 + 2 * i] | (b[45 + 2 * i] << 8)) != samples[i];
    EXPECT_EQ(wrong, 0u);
    fs::remove_all(dir);
}

}  // namespace
