// Video whose every picture change is a keyframe, encoded in groups of
// pictures side by side: nothing refers across a keyframe, so each group
// (from a keyframe, some frames long) has an encoder of its own on a thread
// of its own, and its packets join the stream in order. Only for a lossless
// encoder: the pictures then decode as one encoder's would, to the bit.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace front {

// Opens an encoder like the stream's; null with the reason in error.
using VideoEncoderOpen = std::function<AVCodecContext*(std::string& error)>;

struct VideoGops;
struct VideoGopsDeleter {
    void operator()(VideoGops* gops) const;  // waits for running groups, drops their packets
};
using VideoGopsPtr = std::unique_ptr<VideoGops, VideoGopsDeleter>;

VideoGopsPtr video_gops_open(VideoEncoderOpen open, size_t max_running);

// A frame (referenced, not copied: the caller makes its own writable before
// changing it); a keyframe may start a group. Packets of the groups finished so
// far are appended to out, in the encoder's time base.
bool video_gops_frame(VideoGops& gops, const AVFrame& frame, bool keyframe, std::vector<AVPacket*>& out,
                      std::string& error);

// The rest, waiting for every group.
bool video_gops_finish(VideoGops& gops, std::vector<AVPacket*>& out, std::string& error);

}  // namespace front
