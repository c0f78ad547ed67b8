// RIFF WAVE, PCM 16-bit, little-endian.
#include "host/front/wav_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/common/output_file.h"

namespace front {

namespace {

constexpr size_t kHeaderBytes = 44;
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);  // the RIFF size is 32 bits
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;  // as streamed: a pipe cannot be patched at the end

void put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* at, uint32_t v) {
    put16(at, static_cast<uint16_t>(v));
    put16(at + 2, static_cast<uint16_t>(v >> 16));
}

std::array<uint8_t, kHeaderBytes> wav_header(int rate_hz, int channels, uint32_t data_bytes) {
    std::array<uint8_t, kHeaderBytes> h{};
    const uint16_t block = static_cast<uint16_t>(2 * channels);
    auto tag = [&h](size_t at, const char* four) {
        for (size_t i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(four[i]);
    };
    tag(0, "RIFF");
    put32(&h[4], data_bytes == kUnknownSize ? kUnknownSize : data_bytes + (kHeaderBytes - 8));
    tag(8, "WAVE");
    tag(12, "fmt ");
    put32(&h[16], 16);
    put16(&h[20], 1);  // PCM
    put16(&h[22], static_cast<uint16_t>(channels));
    put32(&h[24], static_cast<uint32_t>(rate_hz));
    put32(&h[28], static_cast<uint32_t>(rate_hz) * block);
    put16(&h[32], block);
    put16(&h[34], 16);
    tag(36, "data");
    put32(&h[40], data_bytes);
    return h;
}

}  // namespace

// The samples go to the file on a thread of their own: the kernel's side
// of writing (page cache, allocation) then runs beside the PC instead of
// after each block. The blocks lie in one allocation, filled in turn and
// written in turn: nothing is allocated or freed while the sound comes
// (freeing is an unmapping, which the other threads' processors hear of).
namespace {
constexpr size_t kBlockSamples = size_t{1} << 17;  // 256 KB
constexpr size_t kBlocks = 4;                       // a slow disk holds up three
// The first block is short by the header, so that every later write starts
// on a block's boundary in the file: the page cache then takes each in a
// few large pieces (writes straddling pages cost 40% more there).
constexpr size_t kHeaderSamples = kHeaderBytes / 2;
}  // namespace

struct WavWriter {
    std::unique_ptr<int16_t[]> storage = std::make_unique_for_overwrite<int16_t[]>(kBlocks * kBlockSamples);
    std::mutex mutex;
    std::condition_variable changed;
    size_t first = 0;   // the oldest block handed over, not yet written
    size_t queued = 0;  // blocks handed over, not yet written
    std::array<size_t, kBlocks> froms{};   // each block handed over: its first sample
    std::array<size_t, kBlocks> counts{};  // and the end of its samples
    bool ending = false;
    int write_errno = 0;  // the first failure, 0 while all is well
    std::thread thread;
};

struct WavFile {
    std::string path;
    host::OutputPath output;  // the temporary, renamed over the target when finished
    std::string error;
    int fd = -1;
    int rate_hz = 0;
    int channels = 0;
    uint64_t data_bytes = 0;
    bool finished = false;
    size_t fill_block = 0;                // the block being filled: the one after those handed over
    size_t filled_from = kHeaderSamples;  // its first sample: the first block's start after the header
    size_t filling = kHeaderSamples;      // the end of its samples
    WavWriter writer;
};

namespace {

int16_t* filling_block(WavFile& f) { return f.writer.storage.get() + f.fill_block * kBlockSamples; }

bool fail(WavFile& f, const std::string& doing, int errno_value) {
    if (f.error.empty()) f.error = doing + " " + host::output_error(f.path, errno_value);
    return false;
}

bool write_all(int fd, const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        const ssize_t n = ::write(fd, p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

void writer_loop(WavFile& f) {
    WavWriter& w = f.writer;
    std::unique_lock lock(w.mutex);
    for (;;) {
        w.changed.wait(lock, [&w] { return w.ending || w.queued > 0; });
        if (w.queued == 0) return;
        const int16_t* block = w.storage.get() + w.first * kBlockSamples;
        const size_t from = w.froms[w.first];
        const size_t count = w.counts[w.first] - from;
        lock.unlock();
        const bool ok = write_all(f.fd, block + from, 2 * count);
        const int error = ok ? 0 : errno;
        lock.lock();
        if (!ok && w.write_errno == 0) w.write_errno = error ? error : EIO;
        w.first = (w.first + 1) % kBlocks;
        --w.queued;
        w.changed.notify_all();
    }
}

// Waits until every block handed over is written, then lets the thread
// end: its ending overlaps the header's write and the rename. Returns the
// first failure's errno, 0 for none.
int writer_end(WavFile& f) {
    WavWriter& w = f.writer;
    if (!w.thread.joinable()) return w.write_errno;
    std::unique_lock lock(w.mutex);
    w.changed.wait(lock, [&w] { return w.queued == 0; });
    w.ending = true;
    w.changed.notify_all();
    return w.write_errno;
}

void writer_stop(WavFile& f) {
    writer_end(f);
    if (f.writer.thread.joinable()) f.writer.thread.join();
}

}  // namespace

WavFile* wav_file_open(const std::string& path, int rate_hz, int channels, std::string& error) {
    auto* f = new WavFile;
    f->path = path;
    f->rate_hz = rate_hz;
    f->channels = channels;
    if (!host::output_begin(path, f->output, error)) {
        wav_file_close(f);
        return nullptr;
    }
    // The temporary exists and is empty; a device is written as it is.
    f->fd = ::open(f->output.write_path.c_str(), O_WRONLY | O_CLOEXEC);
    const auto header = wav_header(rate_hz, channels, kUnknownSize);
    if (f->fd < 0 || !write_all(f->fd, header.data(), header.size())) {
        error = host::output_error(path, errno);
        wav_file_close(f);
        return nullptr;
    }
    f->writer.thread = std::thread(writer_loop, std::ref(*f));
    return f;
}

void wav_file_close(WavFile* f) {
    if (!f) return;
    writer_stop(*f);
    if (f->fd >= 0) ::close(f->fd);
    if (!f->finished) host::output_abandon(f->output);
    delete f;
}

namespace {

// Hands the block being filled to the writer thread, waiting while the
// next one is still to be written.
bool wav_queue_block(WavFile& f) {
    WavWriter& w = f.writer;
    std::unique_lock lock(w.mutex);
    w.froms[f.fill_block] = f.filled_from;
    w.counts[f.fill_block] = f.filling;
    ++w.queued;
    f.fill_block = (f.fill_block + 1) % kBlocks;
    f.filling = 0;
    f.filled_from = 0;
    w.changed.notify_all();
    w.changed.wait(lock, [&w] { return w.queued < kBlocks || w.write_errno != 0; });
    if (w.write_errno != 0) return fail(f, "writing", w.write_errno);
    return true;
}

}  // namespace

bool wav_file_write(WavFile& f, const int16_t* samples, size_t frames) {
    if (!f.error.empty()) return false;
    const size_t count = frames * static_cast<size_t>(f.channels);
    if (f.data_bytes + 2 * count > kMaxDataBytes) {
        f.error = f.path + ": a WAV file holds at most 4 GB of sound (record FLAC for longer)";
        return false;
    }
    f.data_bytes += 2 * count;
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(count - done, kBlockSamples - f.filling);
        int16_t* to = filling_block(f) + f.filling;
        std::memcpy(to, samples + done, 2 * n);
        if constexpr (std::endian::native == std::endian::big) {
            for (size_t i = 0; i < n; ++i) {
                const auto u = static_cast<uint16_t>(to[i]);
                to[i] = static_cast<int16_t>(static_cast<uint16_t>((u >> 8) | (u << 8)));
            }
        }
        f.filling += n;
        done += n;
        if (f.filling == kBlockSamples && !wav_queue_block(f)) return false;
    }
    return true;
}

bool wav_file_finish(WavFile& f) {
    if (!f.error.empty()) return false;
    if (f.filling > f.filled_from && !wav_queue_block(f)) return false;
    if (const int error = writer_end(f); error != 0) return fail(f, "writing", error);
    // The sizes go into the header; a pipe keeps the streamed one.
    const auto header = wav_header(f.rate_hz, f.channels, static_cast<uint32_t>(f.data_bytes));
    if (::pwrite(f.fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()) && errno != ESPIPE) {
        return fail(f, "writing", errno);
    }
    const int rc = ::close(f.fd);
    f.fd = -1;
    if (rc != 0) return fail(f, "closing", errno);
    std::string error;
    if (!host::output_commit(f.output, error)) {
        f.error = error;
        return false;
    }
    f.finished = true;
    return true;
}

const std::string& wav_file_error(const WavFile& f) { return f.error; }
const std::string& wav_file_temp_path(const WavFile& f) { return f.output.write_path; }

}  // namespace front
