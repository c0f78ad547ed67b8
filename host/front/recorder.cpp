// FFmpeg muxing and encoding for the recorders.
#include "host/front/recorder.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "host/common/output_file.h"
#include "host/front/aac_chunks.h"
#include "host/front/video_gops.h"
#include "host/front/av_timing.h"
#include "host/front/screen_scaler.h"

namespace front {

namespace {

struct KindInfo {
    const char* extension;
    const char* muxer;
    const char* video_encoders[3];   // tried in order; null ends
    AVCodecID video_fallback;
    const char* audio_encoder;
};

// The kinds, in RecordKind order.
constexpr KindInfo kKinds[] = {
    {".mp4", "mp4", {"libx264", nullptr, nullptr}, AV_CODEC_ID_H264, "aac"},
    // Lossless VP9 keeps the DAC's RGB as planes tagged sRGB, which browsers
    // and FFmpeg alike show as they are; lossless RGB H.264 would need a
    // colour matrix that browsers ignore.
    {".mkv", "matroska", {"libvpx-vp9", "libx264rgb", "ffv1"}, AV_CODEC_ID_FFV1, "flac"},
    {".wav", "wav", {nullptr, nullptr, nullptr}, AV_CODEC_ID_NONE, "pcm_s16le"},
    {".flac", "flac", {nullptr, nullptr, nullptr}, AV_CODEC_ID_NONE, "flac"},
};

const KindInfo& kind_info(RecordKind kind) { return kKinds[static_cast<int>(kind)]; }

std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// With video, sound is encoded on a thread of its own, so that the AAC
// encoder and x264 run side by side; the muxer stays on the caller's thread.
struct AudioWorker {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;       // work for the worker, or room for the caller
    std::deque<std::vector<int16_t>> blocks;   // sound waiting to be encoded
    size_t queued_frames = 0;
    std::vector<AVPacket*> packets;     // encoded, waiting for the muxer
    bool closing = false;               // no more sound: flush and stop
    bool abandon = false;               // stop without flushing
    std::string error;                  // the worker's failure
};

struct Recorder {
    RecorderSettings settings;
    RecordKind kind = RecordKind::video_mp4;
    host::OutputPath output;   // the temporary, renamed over the target when finished
    std::string error;
    bool finished = false;

    AVFormatContext* format = nullptr;
    AVCodecContext* video_codec = nullptr;
    AVStream* video_stream = nullptr;
    ScreenScaler scaler;
    AVFrame* video_frame = nullptr;
    int64_t last_retrace = -1;
    int64_t video_end_pts = AV_NOPTS_VALUE;    // the latest picture's end, in the stream's time base
    int64_t video_first_cts = AV_NOPTS_VALUE;  // the first packet's pts - dts: the reordering's delay
    bool have_picture = false;         // video_frame holds a scaled screen

    AVCodecContext* audio_codec = nullptr;
    AVStream* audio_stream = nullptr;
    SwrContext* converter = nullptr;   // int16 interleaved -> encoder's format
    AVAudioFifo* fifo = nullptr;
    AVFrame* audio_frame = nullptr;
    int64_t audio_frames_in = 0;
    int64_t audio_pts = 0;

    AVPacket* packet = nullptr;
    AVPacket* audio_packet = nullptr;  // the sound's own, for the worker
    std::unique_ptr<AudioWorker> worker;
    AacChunksPtr aac;                  // the MP4's sound, in chunks side by side
    VideoGopsPtr gops;                 // the MKV's lossless pictures, a group at a time side by side
};

namespace {

bool fail(Recorder& r, const std::string& what, int code = 0) {
    if (r.error.empty()) r.error = code ? what + ": " + av_error_text(code) : what;
    return false;
}

bool write_packet(Recorder& r, AVPacket* packet) {
    const int rc = av_interleaved_write_frame(r.format, packet);
    return rc >= 0 || fail(r, "writing " + r.settings.path, rc);
}

// Sends one frame (or null to drain) and writes every packet that comes out.
// Draining, the last packet in decoding order is held back and made to
// last until the latest picture's end: with frames reordered (B-frames) it
// is not the last picture, and the track would otherwise end short of its
// pictures by the reordering's delay. Its decoding time moves as late as
// the reordering allows, so that it does not stretch the presentation.
bool encode(Recorder& r, AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    int rc = avcodec_send_frame(codec, frame);
    if (rc < 0) return fail(r, "encoding", rc);
    AVPacket* held = nullptr;
    const auto release = [&](bool last) {
        if (!held) return true;
        if (last && r.video_end_pts != AV_NOPTS_VALUE && r.video_first_cts != AV_NOPTS_VALUE && held->dts != AV_NOPTS_VALUE &&
            held->pts != AV_NOPTS_VALUE) {
            held->dts = std::max(held->dts, held->pts - r.video_first_cts);
            const int64_t end_dts = r.video_end_pts - r.video_first_cts;
            if (end_dts > held->dts + held->duration) held->duration = end_dts - held->dts;
        }
        const bool ok = write_packet(r, held);
        av_packet_free(&held);
        return ok;
    };
    for (;;) {
        rc = avcodec_receive_packet(codec, r.packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
        if (rc < 0) {
            av_packet_free(&held);
            return fail(r, "encoding", rc);
        }
        av_packet_rescale_ts(r.packet, codec->time_base, stream->time_base);
        r.packet->stream_index = stream->index;
        if (r.packet->pts != AV_NOPTS_VALUE && r.packet->dts != AV_NOPTS_VALUE) {
            r.video_end_pts = std::max(r.video_end_pts, r.packet->pts + r.packet->duration);
            if (r.video_first_cts == AV_NOPTS_VALUE) r.video_first_cts = r.packet->pts - r.packet->dts;
        }
        if (frame) {
            if (!write_packet(r, r.packet)) return false;
            continue;
        }
        if (!release(false)) return false;
        held = av_packet_clone(r.packet);
        av_packet_unref(r.packet);
        if (!held) return fail(r, "out of memory");
    }
    return release(true);
}

// The sound encoder's packets, into out (for the muxer later).
bool encode_audio(Recorder& r, AVFrame* frame, std::vector<AVPacket*>& out, std::string& error) {
    int rc = avcodec_send_frame(r.audio_codec, frame);
    for (; rc >= 0;) {
        rc = avcodec_receive_packet(r.audio_codec, r.audio_packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) break;
        av_packet_rescale_ts(r.audio_packet, r.audio_codec->time_base, r.audio_stream->time_base);
        r.audio_packet->stream_index = r.audio_stream->index;
        AVPacket* copy = av_packet_alloc();
        if (!copy) {
            error = "out of memory";
            return false;
        }
        av_packet_move_ref(copy, r.audio_packet);
        out.push_back(copy);
    }
    error = "encoding: " + av_error_text(rc);
    return false;
}

// Title and program, as the container names them.
void set_tags(Recorder& r) {
    const RecordTags& tags = r.settings.tags;
    if (!tags.title.empty()) av_dict_set(&r.format->metadata, "title", tags.title.c_str(), 0);
    // FFmpeg puts its own name in "encoder"; the program goes beside it.
    if (!tags.software.empty()) av_dict_set(&r.format->metadata, "comment", tags.software.c_str(), 0);
}

bool mux_packets(Recorder& r, std::vector<AVPacket*>& packets) {
    bool ok = r.error.empty();
    for (AVPacket*& p : packets) {
        if (ok) {
            const int rc = av_interleaved_write_frame(r.format, p);
            if (rc < 0) ok = fail(r, "writing " + r.settings.path, rc);
        }
        av_packet_free(&p);
    }
    packets.clear();
    return ok;
}

const AVCodec* find_video_encoder(const KindInfo& info) {
    for (const char* name : info.video_encoders) {
        if (!name) break;
        if (const AVCodec* codec = avcodec_find_encoder_by_name(name)) return codec;
    }
    return avcodec_find_encoder(info.video_fallback);
}

AVPixelFormat pick_pixel_format(const AVCodec* codec, RecordKind kind) {
    // Lossless wants the DAC's RGB as it is; H.264 players want 4:2:0.
    const AVPixelFormat wanted = kind != RecordKind::video_mkv ? AV_PIX_FMT_YUV420P
                                 : codec->id == AV_CODEC_ID_FFV1 ? AV_PIX_FMT_BGR0
                                 : codec->id == AV_CODEC_ID_VP9  ? AV_PIX_FMT_GBRP
                                                                 : AV_PIX_FMT_BGR24;
    if (!codec->pix_fmts) return wanted;
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == wanted) return wanted;
    }
    return codec->pix_fmts[0];
}

bool open_codec(Recorder& r, AVCodecContext* codec, const AVCodec* encoder, AVDictionary** options) {
    if (r.format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int rc = avcodec_open2(codec, encoder, options);
    av_dict_free(options);
    if (rc < 0) return fail(r, std::string("opening encoder ") + encoder->name, rc);
    return true;
}

// The scaler writes the encoder's own layout; nothing converts after it.
std::optional<PixelLayout> layout_of(AVPixelFormat format) {
    switch (format) {
    case AV_PIX_FMT_YUV420P: return PixelLayout::yuv420p;
    case AV_PIX_FMT_BGR24: return PixelLayout::bgr24;
    case AV_PIX_FMT_BGR0: return PixelLayout::bgr0;
    case AV_PIX_FMT_GBRP: return PixelLayout::gbrp;
    default: return std::nullopt;
    }
}

void set_encoder_options(const AVCodec* encoder, AVDictionary** options) {
    if (std::string_view(encoder->name) == "libx264") {
        av_dict_set(options, "preset", "veryfast", 0);
        av_dict_set(options, "crf", "16", 0);
    } else if (std::string_view(encoder->name) == "libx264rgb") {
        av_dict_set(options, "preset", "ultrafast", 0);
        av_dict_set(options, "qp", "0", 0);
    } else if (std::string_view(encoder->name) == "libvpx-vp9") {
        // Lossless at libvpx's fastest: the pictures are few and mostly still.
        av_dict_set(options, "lossless", "1", 0);
        av_dict_set(options, "deadline", "realtime", 0);
        av_dict_set(options, "cpu-used", "8", 0);
        av_dict_set(options, "row-mt", "1", 0);
        av_dict_set(options, "tile-columns", "2", 0);
    } else if (encoder->id == AV_CODEC_ID_FFV1) {
        av_dict_set(options, "level", "3", 0);
        av_dict_set(options, "slices", "16", 0);
    }
}

// Lossless, every change a keyframe: groups of pictures encode side by side,
// each by an encoder set up as the stream's.
void open_gops(Recorder& r, const AVCodec* encoder) {
    const AVCodecContext& like = *r.video_codec;
    VideoEncoderOpen open = [encoder, width = like.width, height = like.height, pix_fmt = like.pix_fmt,
                             range = like.color_range, space = like.colorspace, primaries = like.color_primaries,
                             trc = like.color_trc, time_base = like.time_base, flags = like.flags](std::string& error) {
        AVCodecContext* c = avcodec_alloc_context3(encoder);
        if (!c) {
            error = "out of memory";
            return c;
        }
        c->width = width;
        c->height = height;
        c->pix_fmt = pix_fmt;
        c->color_range = range;
        c->colorspace = space;
        c->color_primaries = primaries;
        c->color_trc = trc;
        c->time_base = time_base;
        c->framerate = av_inv_q(time_base);
        c->sample_aspect_ratio = AVRational{1, 1};
        c->flags = flags;
        c->thread_count = 2;
        AVDictionary* options = nullptr;
        set_encoder_options(encoder, &options);
        const int rc = avcodec_open2(c, encoder, &options);
        av_dict_free(&options);
        if (rc < 0) {
            error = std::string("opening encoder ") + encoder->name + ": " + av_error_text(rc);
            avcodec_free_context(&c);
        }
        return c;
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    r.gops = video_gops_open(std::move(open), std::clamp<size_t>(cores / 2, 1, 6));
    // The pictures come a group at a time: the muxer holds the sound until
    // the pictures beside it are there, so the file stays interleaved.
    r.format->max_interleave_delta = 0;
}

bool open_video(Recorder& r) {
    const KindInfo& info = kind_info(r.kind);
    const AVCodec* encoder = find_video_encoder(info);
    if (!encoder) encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder) return fail(r, "no video encoder available");
    r.video_stream = avformat_new_stream(r.format, nullptr);
    r.video_codec = avcodec_alloc_context3(encoder);
    if (!r.video_stream || !r.video_codec) return fail(r, "out of memory");
    AVCodecContext* c = r.video_codec;
    c->width = r.settings.video_width;
    c->height = r.settings.video_height;
    c->pix_fmt = pick_pixel_format(encoder, r.kind);
    const std::optional<PixelLayout> layout = layout_of(c->pix_fmt);
    if (!layout) return fail(r, std::string("no pixel layout for encoder ") + encoder->name);
    if (*layout == PixelLayout::gbrp) {
        c->color_range = AVCOL_RANGE_JPEG;
        c->colorspace = AVCOL_SPC_RGB;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_IEC61966_2_1;
    } else if (*layout == PixelLayout::yuv420p) {
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_SMPTE170M;
        c->color_primaries = AVCOL_PRI_SMPTE170M;
        c->color_trc = AVCOL_TRC_SMPTE170M;
    }
    // Timestamps count retraces; frames come only when the screen changed
    // (and once a second), so the rate is variable.
    c->time_base = AVRational{static_cast<int>(kRetracePeriodNum), static_cast<int>(kRetracePeriodDen)};
    c->framerate = av_inv_q(c->time_base);
    c->sample_aspect_ratio = AVRational{1, 1};
    // More frame threads than this only wait on each other over still frames.
    c->thread_count = 4;
    AVDictionary* options = nullptr;
    set_encoder_options(encoder, &options);
    if (!open_codec(r, c, encoder, &options)) return false;
    if (avcodec_parameters_from_context(r.video_stream->codecpar, c) < 0) return fail(r, "video parameters");
    r.video_stream->time_base = c->time_base;
    r.video_stream->avg_frame_rate = c->framerate;
    if (r.kind == RecordKind::video_mkv && encoder->id == AV_CODEC_ID_VP9) open_gops(r, encoder);
    r.scaler = scaler_create(c->width, c->height, *layout);
    r.video_frame = av_frame_alloc();
    if (!r.video_frame) return fail(r, "out of memory");
    r.video_frame->format = c->pix_fmt;
    r.video_frame->width = c->width;
    r.video_frame->height = c->height;
    if (av_frame_get_buffer(r.video_frame, 0) < 0) return fail(r, "out of memory");
    return true;
}

AVSampleFormat pick_sample_format(const AVCodec* codec) {
    if (!codec->sample_fmts) return AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_S16) return *f;
    }
    return codec->sample_fmts[0];
}

// The MP4's AAC: chunks encoded side by side (aac_chunks.h); the stream
// takes the parameters every chunk's encoder shares.
bool open_aac_chunks(Recorder& r) {
    AacChunkSettings settings;
    settings.rate_hz = r.settings.audio_rate_hz;
    settings.channels = r.settings.audio_channels;
    settings.global_header = (r.format->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    settings.chunk_frames = r.settings.aac_chunk_frames;
    AVCodecContext* parameters = nullptr;
    std::string error;
    r.aac = aac_chunks_open(settings, parameters, error);
    if (!r.aac) return fail(r, error);
    r.audio_stream = avformat_new_stream(r.format, nullptr);
    if (!r.audio_stream) return fail(r, "out of memory");
    if (avcodec_parameters_from_context(r.audio_stream->codecpar, parameters) < 0) return fail(r, "audio parameters");
    r.audio_stream->time_base = parameters->time_base;
    // The sound comes a chunk at a time: the muxer holds the video until
    // the sound beside it is there, so the file stays interleaved.
    r.format->max_interleave_delta = 0;
    return true;
}

bool open_audio(Recorder& r) {
    if (r.kind == RecordKind::video_mp4) return open_aac_chunks(r);
    const AVCodec* encoder = avcodec_find_encoder_by_name(kind_info(r.kind).audio_encoder);
    if (!encoder) return fail(r, std::string("no ") + kind_info(r.kind).audio_encoder + " encoder available");
    r.audio_stream = avformat_new_stream(r.format, nullptr);
    r.audio_codec = avcodec_alloc_context3(encoder);
    if (!r.audio_stream || !r.audio_codec) return fail(r, "out of memory");
    AVCodecContext* c = r.audio_codec;
    c->sample_rate = r.settings.audio_rate_hz;
    c->sample_fmt = pick_sample_format(encoder);
    av_channel_layout_default(&c->ch_layout, r.settings.audio_channels);
    c->time_base = AVRational{1, c->sample_rate};
    AVDictionary* options = nullptr;
    if (encoder->id == AV_CODEC_ID_AAC) {
        c->bit_rate = 192000;
        // The fast coder: the default search costs several times as much
        // for no audible gain at this rate.
        av_dict_set(&options, "aac_coder", "fast", 0);
    }
    if (!open_codec(r, c, encoder, &options)) return false;
    if (avcodec_parameters_from_context(r.audio_stream->codecpar, c) < 0) return fail(r, "audio parameters");
    r.audio_stream->time_base = c->time_base;
    AVChannelLayout input;
    av_channel_layout_default(&input, r.settings.audio_channels);
    if (swr_alloc_set_opts2(&r.converter, &c->ch_layout, c->sample_fmt, c->sample_rate, &input, AV_SAMPLE_FMT_S16,
                            c->sample_rate, 0, nullptr) < 0 ||
        swr_init(r.converter) < 0) {
        return fail(r, "audio converter");
    }
    r.fifo = av_audio_fifo_alloc(c->sample_fmt, r.settings.audio_channels, 4096);
    r.audio_frame = av_frame_alloc();
    if (!r.fifo || !r.audio_frame) return fail(r, "out of memory");
    return true;
}

// Hands the encoder whole frames of its size; at the end, the rest.
bool drain_fifo(Recorder& r, bool final, std::vector<AVPacket*>& out, std::string& error) {
    AVCodecContext* c = r.audio_codec;
    const int chunk = c->frame_size > 0 && !(c->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)
                          ? c->frame_size
                          : 4096;
    while (av_audio_fifo_size(r.fifo) >= chunk || (final && av_audio_fifo_size(r.fifo) > 0)) {
        const int frames = std::min(chunk, av_audio_fifo_size(r.fifo));
        av_frame_unref(r.audio_frame);
        r.audio_frame->format = c->sample_fmt;
        r.audio_frame->sample_rate = c->sample_rate;
        r.audio_frame->nb_samples = frames;
        if (av_channel_layout_copy(&r.audio_frame->ch_layout, &c->ch_layout) < 0 ||
            av_frame_get_buffer(r.audio_frame, 0) < 0) {
            error = "out of memory";
            return false;
        }
        if (av_audio_fifo_read(r.fifo, reinterpret_cast<void**>(r.audio_frame->data), frames) != frames) {
            error = "audio buffer";
            return false;
        }
        r.audio_frame->pts = r.audio_pts;
        r.audio_pts += frames;
        if (!encode_audio(r, r.audio_frame, out, error)) return false;
    }
    return true;
}

// Interleaved int16 into the encoder's format, through the FIFO to the encoder.
bool encode_samples(Recorder& r, const int16_t* samples, int count, std::vector<AVPacket*>& out, std::string& error) {
    uint8_t** converted = nullptr;
    if (av_samples_alloc_array_and_samples(&converted, nullptr, r.settings.audio_channels, count,
                                           r.audio_codec->sample_fmt, 0) < 0) {
        error = "out of memory";
        return false;
    }
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    const int made = swr_convert(r.converter, converted, count, in, count);
    const bool ok = made >= 0 && av_audio_fifo_write(r.fifo, reinterpret_cast<void**>(converted), made) == made;
    av_freep(&converted[0]);
    av_freep(&converted);
    if (!ok) {
        error = "audio conversion";
        return false;
    }
    return drain_fifo(r, false, out, error);
}

// The worker: blocks in order until closing, then the encoder's rest.
void run_audio_worker(Recorder& r) {
    AudioWorker& w = *r.worker;
    std::vector<AVPacket*> made;
    std::string error;
    bool ok = true;
    for (;;) {
        std::vector<int16_t> block;
        {
            std::unique_lock lock(w.mutex);
            w.wake.wait(lock, [&] { return !w.blocks.empty() || w.closing || w.abandon; });
            if (w.abandon) return;
            if (w.blocks.empty()) break;
            block = std::move(w.blocks.front());
            w.blocks.pop_front();
            w.queued_frames -= block.size() / static_cast<size_t>(r.settings.audio_channels);
        }
        w.wake.notify_all();
        const int frames = static_cast<int>(block.size() / static_cast<size_t>(r.settings.audio_channels));
        if (ok) ok = encode_samples(r, block.data(), frames, made, error);
        std::lock_guard lock(w.mutex);
        w.packets.insert(w.packets.end(), made.begin(), made.end());
        made.clear();
        if (!ok && w.error.empty()) w.error = error;
    }
    if (ok) ok = drain_fifo(r, true, made, error) && encode_audio(r, nullptr, made, error);
    std::lock_guard lock(w.mutex);
    w.packets.insert(w.packets.end(), made.begin(), made.end());
    if (!ok && w.error.empty()) w.error = error;
}

// What the worker has encoded, to the muxer; its failure becomes ours.
bool mux_worker_packets(Recorder& r) {
    if (!r.worker) return r.error.empty();
    std::vector<AVPacket*> packets;
    std::string error;
    {
        std::lock_guard lock(r.worker->mutex);
        packets.swap(r.worker->packets);
        error = r.worker->error;
    }
    if (!error.empty()) fail(r, error);
    return mux_packets(r, packets);
}

void stop_worker(Recorder& r, bool abandon) {
    if (!r.worker || !r.worker->thread.joinable()) return;
    {
        std::lock_guard lock(r.worker->mutex);
        r.worker->closing = true;
        r.worker->abandon = abandon;
    }
    r.worker->wake.notify_all();
    r.worker->thread.join();
}

}  // namespace

void RecorderDeleter::operator()(Recorder* r) const {
    if (!r) return;
    stop_worker(*r, true);
    if (r->worker) {
        for (AVPacket*& p : r->worker->packets) av_packet_free(&p);
    }
    if (r->format) {
        if (r->format->pb) avio_closep(&r->format->pb);
        avformat_free_context(r->format);
    }
    if (!r->finished) host::output_abandon(r->output);
    avcodec_free_context(&r->video_codec);
    avcodec_free_context(&r->audio_codec);
    swr_free(&r->converter);
    if (r->fifo) av_audio_fifo_free(r->fifo);
    av_frame_free(&r->video_frame);
    av_frame_free(&r->audio_frame);
    av_packet_free(&r->packet);
    av_packet_free(&r->audio_packet);
    delete r;
}

RecorderPtr recorder_open(const RecorderSettings& settings, std::string& error) {
    RecorderPtr r(new Recorder);
    r->settings = settings;
    const std::optional<RecordKind> kind = record_settings_kind(settings);
    if (!kind) {
        error = settings.path + ": unknown file type (use .mp4, .mkv, .wav or .flac)";
        return nullptr;
    }
    r->kind = *kind;
    if (settings.audio_channels != kAudioChannels && (record_kind_has_video(*kind) || settings.audio_channels != 1)) {
        error = settings.path + ": only audio alone can be mono";
        return nullptr;
    }
    if (!host::output_begin(settings.path, r->output, error)) return nullptr;
    const char* write_path = r->output.write_path.c_str();
    av_log_set_level(AV_LOG_ERROR);
    const bool ok = [&] {
        if (avformat_alloc_output_context2(&r->format, nullptr, kind_info(r->kind).muxer, write_path) < 0) {
            return fail(*r, "no muxer for " + settings.path);
        }
        r->packet = av_packet_alloc();
        r->audio_packet = av_packet_alloc();
        if (!r->packet || !r->audio_packet) return fail(*r, "out of memory");
        if (record_kind_has_video(r->kind) && !open_video(*r)) return false;
        if (!open_audio(*r)) return false;
        const int rc = avio_open(&r->format->pb, write_path, AVIO_FLAG_WRITE);
        if (rc < 0) return fail(*r, settings.path, rc);
        // MP4: the index goes to the front at the end, so playback over the
        // web starts at once.
        AVDictionary* muxer_options = nullptr;
        // Where nothing can be read back or rewritten (a pipe, a device),
        // the MP4 is fragmented: each piece carries its own index.
        struct stat info {};
        const bool regular = ::stat(write_path, &info) == 0 && S_ISREG(info.st_mode);
        if (r->kind == RecordKind::video_mp4) {
            av_dict_set(&muxer_options, "movflags", regular ? "+faststart" : "+frag_keyframe+empty_moov+default_base_moof", 0);
        }
        set_tags(*r);
        const int header = avformat_write_header(r->format, &muxer_options);
        av_dict_free(&muxer_options);
        if (header < 0) return fail(*r, "writing " + settings.path, header);
        if (r->video_codec && !r->aac) {
            r->worker = std::make_unique<AudioWorker>();
            Recorder* recorder = r.get();
            r->worker->thread = std::thread([recorder] { run_audio_worker(*recorder); });
        }
        return true;
    }();
    if (!ok) {
        error = r->error;
        return nullptr;
    }
    return r;
}

const std::string& recorder_temp_path(const Recorder& r) { return r.output.write_path; }
const std::string& recorder_error(const Recorder& r) { return r.error; }
int64_t recorder_audio_frames(const Recorder& r) { return r.audio_frames_in; }

namespace {

// Groups' packets into the stream's time base, to the muxer.
bool mux_group_packets(Recorder& r, std::vector<AVPacket*>& packets) {
    for (AVPacket* p : packets) {
        av_packet_rescale_ts(p, r.video_codec->time_base, r.video_stream->time_base);
        p->stream_index = r.video_stream->index;
    }
    return mux_packets(r, packets);
}

bool send_video(Recorder& r, int64_t retrace_index, bool keyframe) {
    r.video_frame->pts = retrace_index;
    r.video_frame->pict_type = keyframe ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    r.last_retrace = retrace_index;
    if (r.gops) {
        std::vector<AVPacket*> made;
        std::string error;
        const bool ok = video_gops_frame(*r.gops, *r.video_frame, keyframe, made, error);
        if (!mux_group_packets(r, made) || !mux_worker_packets(r)) return false;
        return ok || fail(r, error);
    }
    return encode(r, r.video_codec, r.video_stream, r.video_frame) && mux_worker_packets(r);
}

}  // namespace

bool recorder_write_video(Recorder& r, const uint8_t* rgb, int64_t retrace_index, bool keyframe) {
    if (!r.video_codec || retrace_index <= r.last_retrace) return r.error.empty();
    if (av_frame_make_writable(r.video_frame) < 0) return fail(r, "out of memory");
    scaler_run(r.scaler, rgb, r.video_frame->data, r.video_frame->linesize);
    r.have_picture = true;
    return send_video(r, retrace_index, keyframe);
}

bool recorder_repeat_video(Recorder& r, int64_t retrace_index) {
    if (!r.video_codec || !r.have_picture || retrace_index <= r.last_retrace) return r.error.empty();
    // The encoder may still hold the buffer; a writable copy keeps the picture.
    if (av_frame_make_writable(r.video_frame) < 0) return fail(r, "out of memory");
    return send_video(r, retrace_index, false);
}

int64_t recorder_last_video_retrace(const Recorder& r) { return r.last_retrace; }

namespace {

// The worker's queue holds at most this much sound, so that its packets
// reach the muxer close to the video's and the file stays interleaved.
constexpr double kWorkerLeadSeconds = 0.5;

bool queue_for_worker(Recorder& r, const int16_t* samples, size_t frames) {
    AudioWorker& w = *r.worker;
    const size_t limit = static_cast<size_t>(kWorkerLeadSeconds * r.settings.audio_rate_hz);
    {
        std::unique_lock lock(w.mutex);
        w.wake.wait(lock, [&] { return w.queued_frames <= limit || !w.error.empty(); });
        w.blocks.emplace_back(samples, samples + frames * static_cast<size_t>(r.settings.audio_channels));
        w.queued_frames += frames;
    }
    w.wake.notify_all();
    return mux_worker_packets(r);
}

// Chunks' packets into the stream's time base, to the muxer.
bool mux_aac_packets(Recorder& r, std::vector<AVPacket*>& packets) {
    for (AVPacket* p : packets) {
        av_packet_rescale_ts(p, AVRational{1, r.settings.audio_rate_hz}, r.audio_stream->time_base);
        p->stream_index = r.audio_stream->index;
    }
    return mux_packets(r, packets);
}

}  // namespace

bool recorder_write_audio(Recorder& r, const int16_t* samples, size_t frames) {
    if (frames == 0) return r.error.empty();
    if (!r.error.empty()) return false;
    r.audio_frames_in += static_cast<int64_t>(frames);
    if (r.aac) {
        std::vector<AVPacket*> made;
        std::string error;
        const bool ok = aac_chunks_write(*r.aac, samples, frames, made, error);
        if (!mux_aac_packets(r, made)) return false;
        return ok || fail(r, error);
    }
    if (r.worker) return queue_for_worker(r, samples, frames);
    std::vector<AVPacket*> made;
    std::string error;
    const bool ok = encode_samples(r, samples, static_cast<int>(frames), made, error);
    if (!mux_packets(r, made)) return false;
    return ok || fail(r, error);
}

bool recorder_finish(Recorder& r) {
    if (!r.error.empty()) return false;
    if (r.aac) {
        std::vector<AVPacket*> made;
        std::string error;
        const bool ok = aac_chunks_finish(*r.aac, made, error);
        if (!mux_aac_packets(r, made)) return false;
        if (!ok) return fail(r, error);
    } else if (r.worker) {
        stop_worker(r, false);
        if (!mux_worker_packets(r)) return false;
    } else {
        std::vector<AVPacket*> made;
        std::string error;
        const bool ok = drain_fifo(r, true, made, error) && encode_audio(r, nullptr, made, error);
        if (!mux_packets(r, made)) return false;
        if (!ok) return fail(r, error);
    }
    if (r.gops) {
        std::vector<AVPacket*> made;
        std::string error;
        const bool ok = video_gops_finish(*r.gops, made, error);
        if (!mux_group_packets(r, made)) return false;
        if (!ok) return fail(r, error);
    } else if (r.video_codec && !encode(r, r.video_codec, r.video_stream, nullptr)) {
        return false;
    }
    const int rc = av_write_trailer(r.format);
    if (rc < 0) return fail(r, "writing " + r.settings.path, rc);
    if (avio_closep(&r.format->pb) < 0) return fail(r, "closing " + r.settings.path);
    std::string error;
    if (!host::output_commit(r.output, error)) return fail(r, error);
    r.finished = true;
    return true;
}

}  // namespace front
