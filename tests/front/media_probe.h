// Reads a media file back through libavformat/libavcodec for the tests:
// its streams, their codecs and the decoded frames.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace front_test {

struct ProbedStream {
    bool video = false;
    std::string codec;               // decoder name, e.g. "h264", "flac"
    int width = 0, height = 0;
    int frame_rate_num = 0, frame_rate_den = 0;
    int sample_rate = 0, channels = 0;
    int64_t frames = 0;              // decoded video frames or audio samples per channel
    double start_s = 0, duration_s = 0;   // as the container gives them
};

struct ProbedFile {
    bool opened = false;
    double duration_s = 0;
    std::map<std::string, std::string> tags;    // the file's, names in lower case
    std::vector<ProbedStream> streams;
    std::vector<int16_t> audio;      // interleaved stereo, when kept and int16-decodable
    std::vector<double> video_seconds;              // presentation time of each decoded frame
    std::vector<bool> video_keyframes;              // whether each decoded frame is a keyframe
    std::vector<std::vector<uint8_t>> video_rgb;    // RGB24 at the stream's size, when kept
};

// keep_video_rgb: keep every frame (small tests only); keep_audio: keep int16 audio.
ProbedFile probe_file(const std::string& path, bool keep_video_rgb, bool keep_audio);

const ProbedStream* probed_stream(const ProbedFile& file, bool video);

}  // namespace front_test
