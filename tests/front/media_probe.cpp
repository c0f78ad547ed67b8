// libavformat reader for the front-end tests.
#include "tests/front/media_probe.h"

#include <cctype>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace front_test {

namespace {

// One per container stream, at the same index as format->streams. codec stays null when no decoder
// exists for the stream, and both decoding loops skip it then. The two converters are made at the
// first frame that is kept.
struct Decoder {
    AVCodecContext* codec = nullptr;
    int stream_index = -1;
    SwsContext* to_rgb = nullptr;
    SwrContext* to_s16 = nullptr;
};

void take_frame(ProbedFile& out, ProbedStream& s, Decoder& d, AVFrame* frame, AVRational tb, bool keep_rgb,
                bool keep_audio) {
    if (s.video) {
        ++s.frames;
        // A frame without a timestamp is recorded as -1.0 instead of being left out, so
        // video_seconds and video_keyframes keep one entry per decoded frame. With a 1/1000 time
        // base, pts 33 becomes 0.033 s.
        out.video_seconds.push_back(frame->pts == AV_NOPTS_VALUE ? -1.0 : frame->pts * av_q2d(tb));
        out.video_keyframes.push_back(frame->key_frame != 0);
        if (!keep_rgb) return;
        // The cached context is reused while size and pixel format stay the same and replaced when
        // they change. Source and target sizes are equal, so only the format is converted.
        d.to_rgb = sws_getCachedContext(d.to_rgb, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                        frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr,
                                        nullptr);
        // Rows are packed without padding, so pixel (x, y) starts at (y * width + x) * 3; a
        // 320x240 frame takes 230400 bytes.
        std::vector<uint8_t> rgb(static_cast<size_t>(frame->width) * frame->height * 3);
        uint8_t* dst[1] = {rgb.data()};
        const int stride[1] = {frame->width * 3};
        sws_scale(d.to_rgb, frame->data, frame->linesize, 0, frame->height, dst, stride);
        out.video_rgb.push_back(std::move(rgb));
        return;
    }
    s.frames += frame->nb_samples;
    if (!keep_audio) return;
    // Set up from the first kept frame. The rate is the same on both sides, so only channel layout
    // and sample format change and the sample count is preserved.
    if (!d.to_s16) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        swr_alloc_set_opts2(&d.to_s16, &stereo, AV_SAMPLE_FMT_S16, frame->sample_rate, &frame->ch_layout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        swr_init(d.to_s16);
    }
    // Grow for the full frame first, then trim to what was converted: 1024 samples per channel
    // reserve 2048 values. The pointer is taken after the resize because that may move the buffer.
    // A negative result from swr_convert keeps nothing of this frame.
    const size_t at = out.audio.size();
    out.audio.resize(at + static_cast<size_t>(frame->nb_samples) * 2);
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.audio.data() + at)};
    const int made = swr_convert(d.to_s16, dst, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                                 frame->nb_samples);
    out.audio.resize(at + static_cast<size_t>(made > 0 ? made : 0) * 2);
}

// One packet can give no frame or several. The loop ends on any nonzero result, be it a need for
// more input, the end of the stream or an error.
void drain(ProbedFile& out, ProbedStream& s, Decoder& d, AVFrame* frame, AVRational tb, bool keep_rgb, bool keep_audio) {
    while (avcodec_receive_frame(d.codec, frame) == 0) {
        take_frame(out, s, d, frame, tb, keep_rgb, keep_audio);
        av_frame_unref(frame);
    }
}

}  // namespace

ProbedFile probe_file(const std::string& path, bool keep_video_rgb, bool keep_audio) {
    ProbedFile out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
    avformat_find_stream_info(format, nullptr);
    out.opened = true;
    out.duration_s = format->duration == AV_NOPTS_VALUE ? 0 : format->duration / double(AV_TIME_BASE);
    for (const AVDictionaryEntry* tag = nullptr; (tag = av_dict_get(format->metadata, "", tag, AV_DICT_IGNORE_SUFFIX));) {
        std::string key = tag->key;
        // tolower is undefined for negative values, which a plain char can hold in non-ASCII
        // names. Tags that differ only in case share one key, and the last one wins.
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.tags[key] = tag->value;
    }
    std::vector<Decoder> decoders(format->nb_streams);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        ProbedStream s;
        s.video = par->codec_type == AVMEDIA_TYPE_VIDEO;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        s.codec = codec ? codec->name : "";
        s.width = par->width;
        s.height = par->height;
        s.frame_rate_num = format->streams[i]->avg_frame_rate.num;
        s.frame_rate_den = format->streams[i]->avg_frame_rate.den;
        s.sample_rate = par->sample_rate;
        s.channels = par->ch_layout.nb_channels;
        const AVStream* stream = format->streams[i];
        if (stream->start_time != AV_NOPTS_VALUE) s.start_s = stream->start_time * av_q2d(stream->time_base);
        if (stream->duration != AV_NOPTS_VALUE) s.duration_s = stream->duration * av_q2d(stream->time_base);
        out.streams.push_back(s);
        // The stream is already in out.streams, so indexes there still match the container's when
        // it cannot be decoded.
        if (!codec) continue;
        decoders[i].codec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[i].codec, par);
        decoders[i].codec->pkt_timebase = format->streams[i]->time_base;
        avcodec_open2(decoders[i].codec, codec, nullptr);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(format, packet) >= 0) {
        const int i = packet->stream_index;
        if (decoders[i].codec && avcodec_send_packet(decoders[i].codec, packet) == 0) {
            drain(out, out.streams[i], decoders[i], frame, format->streams[i]->time_base, keep_video_rgb, keep_audio);
        }
        av_packet_unref(packet);
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (!decoders[i].codec) continue;
        // A null packet starts the flush. Frames the decoder holds back for reordering come out
        // only now; without this the last ones would be missing from the counts.
        avcodec_send_packet(decoders[i].codec, nullptr);
        drain(out, out.streams[i], decoders[i], frame, format->streams[i]->time_base, keep_video_rgb, keep_audio);
        avcodec_free_context(&decoders[i].codec);
        sws_freeContext(decoders[i].to_rgb);
        swr_free(&decoders[i].to_s16);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return out;
}

// Returns the first match, or null. With video false, any stream that is not video matches. The
// pointer refers into file.streams, so the file must outlive it.
const ProbedStream* probed_stream(const ProbedFile& file, bool video) {
    for (const ProbedStream& s : file.streams) {
        if (s.video == video) return &s;
    }
    return nullptr;
}

}  // namespace front_test
