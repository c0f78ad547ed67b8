// AAC in fixed chunks on threads of their own, joined in order.
#include "host/front/aac_chunks.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <thread>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace front {

namespace {

constexpr int kAacFrameSamples = 1024;
// Frames encoded before a chunk and dropped: the encoder's rate control and
// transient detection settle on the sound before the first kept frame.
constexpr int kLeadFrames = 8;
// Frames encoded after a chunk and dropped: its last kept frames see the
// sound that follows them, as the window decision looks ahead.
constexpr int kTailFrames = 4;
constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();

struct Chunk {
    int64_t first_sample = 0;            // of the input, from the stream's start
    std::vector<int16_t> input;          // interleaved
    int64_t keep_from = 0, keep_to = 0;  // kept packets' pts, [from, to)
    std::vector<AVPacket*> packets;
    std::string error;
    std::atomic<bool> done{false};
    std::thread thread;
};

void free_packets(std::vector<AVPacket*>& packets) {
    for (AVPacket*& p : packets) av_packet_free(&p);
    packets.clear();
}

}  // namespace

struct AacChunks {
    AacChunkSettings settings;
    AVCodecContext* parameters = nullptr;  // opened once: the stream's parameters
    std::deque<std::unique_ptr<Chunk>> running;
    std::vector<int16_t> pending;          // input from pending_first on
    int64_t pending_first = 0;
    int64_t next_chunk = 0;                // the first chunk not started
    size_t max_running = 1;
};

namespace {

AVCodecContext* open_encoder(const AacChunkSettings& s, std::string& error) {
    const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
    if (!encoder) {
        error = "no aac encoder available";
        return nullptr;
    }
    AVCodecContext* c = avcodec_alloc_context3(encoder);
    if (!c) {
        error = "out of memory";
        return nullptr;
    }
    c->sample_rate = s.rate_hz;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&c->ch_layout, s.channels);
    c->time_base = AVRational{1, s.rate_hz};
    c->bit_rate = s.bit_rate;
    if (s.global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    // The fast coder: the default search costs several times as much for
    // no audible gain at this rate.
    av_dict_set(&options, "aac_coder", "fast", 0);
    const int rc = avcodec_open2(c, encoder, &options);
    av_dict_free(&options);
    if (rc < 0) {
        error = "opening encoder aac";
        avcodec_free_context(&c);
    }
    return c;
}

bool take_packets(AVCodecContext* c, Chunk& chunk, AVPacket* packet) {
    for (;;) {
        const int rc = avcodec_receive_packet(c, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return false;
        if (packet->pts >= chunk.keep_from && packet->pts < chunk.keep_to) {
            AVPacket* copy = av_packet_alloc();
            if (!copy) return false;
            av_packet_move_ref(copy, packet);
            chunk.packets.push_back(copy);
        }
        av_packet_unref(packet);
    }
}

// One chunk's encoder over its input, then drained.
void encode_chunk(const AacChunkSettings& s, Chunk& chunk) {
    AVCodecContext* c = open_encoder(s, chunk.error);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = c && frame && packet;
    const size_t channels = static_cast<size_t>(s.channels);
    const size_t frames = chunk.input.size() / channels;
    for (size_t at = 0; ok && at < frames; at += kAacFrameSamples) {
        const size_t n = std::min<size_t>(kAacFrameSamples, frames - at);
        av_frame_unref(frame);
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = s.rate_hz;
        frame->nb_samples = static_cast<int>(n);
        ok = av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) >= 0 && av_frame_get_buffer(frame, 0) >= 0;
        if (!ok) break;
        for (size_t ch = 0; ch < channels; ++ch) {
            auto* plane = reinterpret_cast<float*>(frame->data[ch]);
            const int16_t* in = chunk.input.data() + at * channels + ch;
            for (size_t i = 0; i < n; ++i) plane[i] = static_cast<float>(in[i * channels]) * (1.0f / 32768.0f);
        }
        frame->pts = chunk.first_sample + static_cast<int64_t>(at);
        ok = avcodec_send_frame(c, frame) >= 0 && take_packets(c, chunk, packet);
    }
    if (ok) ok = avcodec_send_frame(c, nullptr) >= 0 && take_packets(c, chunk, packet);
    if (!ok && chunk.error.empty()) chunk.error = "encoding aac";
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    chunk.input = {};
    chunk.done = true;
}

// The oldest chunk's packets, once it is done (or at once, waiting, if wait).
bool collect(AacChunks& a, bool wait, std::vector<AVPacket*>& out, std::string& error) {
    while (!a.running.empty() && (wait || a.running.front()->done)) {
        std::unique_ptr<Chunk> chunk = std::move(a.running.front());
        a.running.pop_front();
        chunk->thread.join();
        if (!chunk->error.empty()) {
            free_packets(chunk->packets);
            if (error.empty()) error = chunk->error;
            return false;
        }
        out.insert(out.end(), chunk->packets.begin(), chunk->packets.end());
    }
    return true;
}

// Starts a chunk over pending input from first_sample to end_sample.
bool start_chunk(AacChunks& a, int64_t first_sample, int64_t end_sample, int64_t keep_from, int64_t keep_to,
                 std::vector<AVPacket*>& out, std::string& error) {
    if (a.running.size() >= a.max_running && !collect(a, true, out, error)) return false;
    auto chunk = std::make_unique<Chunk>();
    const auto channels = static_cast<int64_t>(a.settings.channels);
    chunk->first_sample = first_sample;
    chunk->input.assign(a.pending.begin() + (first_sample - a.pending_first) * channels,
                        a.pending.begin() + (end_sample - a.pending_first) * channels);
    chunk->keep_from = keep_from;
    chunk->keep_to = keep_to;
    Chunk* job = chunk.get();
    const AacChunkSettings settings = a.settings;
    job->thread = std::thread([settings, job] { encode_chunk(settings, *job); });
    a.running.push_back(std::move(chunk));
    return true;
}

int64_t chunk_samples(const AacChunks& a) { return int64_t{a.settings.chunk_frames} * kAacFrameSamples; }

// Chunk k keeps the packets that start at k * size on the output's time
// line (pts is a frame early: the encoder's priming frame).
int64_t keep_from(const AacChunks& a, int64_t k) {
    return k == 0 ? std::numeric_limits<int64_t>::min() : k * chunk_samples(a) - kAacFrameSamples;
}
int64_t input_from(const AacChunks& a, int64_t k) {
    return std::max<int64_t>(0, k * chunk_samples(a) - int64_t{kLeadFrames} * kAacFrameSamples);
}

}  // namespace

void AacChunksDeleter::operator()(AacChunks* a) const {
    if (!a) return;
    for (std::unique_ptr<Chunk>& chunk : a->running) {
        chunk->thread.join();
        free_packets(chunk->packets);
    }
    avcodec_free_context(&a->parameters);
    delete a;
}

AacChunksPtr aac_chunks_open(const AacChunkSettings& settings, AVCodecContext*& parameters, std::string& error) {
    AacChunksPtr a(new AacChunks);
    a->settings = settings;
    a->parameters = open_encoder(settings, error);
    if (!a->parameters) return nullptr;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    a->max_running = settings.threads > 0 ? static_cast<size_t>(settings.threads) : std::clamp<size_t>(cores - 1, 1, 6);
    parameters = a->parameters;
    return a;
}

bool aac_chunks_write(AacChunks& a, const int16_t* samples, size_t frames, std::vector<AVPacket*>& out,
                      std::string& error) {
    a.pending.insert(a.pending.end(), samples, samples + frames * static_cast<size_t>(a.settings.channels));
    if (a.settings.chunk_frames <= 0) return true;
    const int64_t have = a.pending_first + static_cast<int64_t>(a.pending.size()) / a.settings.channels;
    const int64_t size = chunk_samples(a);
    for (;;) {
        const int64_t k = a.next_chunk;
        const int64_t end = (k + 1) * size + int64_t{kTailFrames} * kAacFrameSamples;
        if (end > have) break;
        if (!start_chunk(a, input_from(a, k), end, keep_from(a, k), keep_from(a, k + 1), out, error)) return false;
        ++a.next_chunk;
        // Only the next chunk's lead-in is needed again.
        const int64_t drop = input_from(a, a.next_chunk) - a.pending_first;
        a.pending.erase(a.pending.begin(), a.pending.begin() + drop * a.settings.channels);
        a.pending_first += drop;
    }
    return collect(a, false, out, error);
}

bool aac_chunks_finish(AacChunks& a, std::vector<AVPacket*>& out, std::string& error) {
    const int64_t k = a.next_chunk;
    const int64_t have = a.pending_first + static_cast<int64_t>(a.pending.size()) / a.settings.channels;
    if (!start_chunk(a, input_from(a, k), have, keep_from(a, k), kNoEnd, out, error)) return false;
    a.pending.clear();
    return collect(a, true, out, error);
}

}  // namespace front
