// Telling a changed screen from an unchanged one without building its
// image: the PC's frames carry a screen version; frames made by hand are
// compared by their pixels.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/front/av_timing.h"
#include "machine/pc.h"

namespace front {

struct ScreenChange {
    bool seen = false;             // a frame has been looked at
    uint64_t version = 0;          // the PC's screen version then
    std::vector<uint8_t> pixels;   // frames made by hand: their last screen
};

// True when the frame's screen differs from the last frame given here (the
// first one always does). Text mode shows black.
inline bool screen_changed(ScreenChange& c, const pc::Frame& frame) {
    const bool first = !c.seen;
    c.seen = true;
    if (frame.source) {
        const uint64_t version = pc::frame_screen_version(frame);
        const bool changed = first || version != c.version;
        c.version = version;
        return changed;
    }
    constexpr size_t kBytes = size_t{kScreenWidth} * kScreenHeight * 3;
    static const std::vector<uint8_t> black(kBytes, 0);
    const uint8_t* rgb = frame.text_mode || !frame.rgb ? black.data() : frame.rgb;
    if (!first && std::memcmp(c.pixels.data(), rgb, kBytes) == 0) return false;
    c.pixels.assign(rgb, rgb + kBytes);
    return true;
}

// The frame's screen, black in text mode.
inline const uint8_t* screen_rgb(const pc::Frame& frame) {
    constexpr size_t kBytes = size_t{kScreenWidth} * kScreenHeight * 3;
    static const std::vector<uint8_t> black(kBytes, 0);
    const uint8_t* rgb = frame.text_mode ? nullptr : pc::frame_rgb(frame);
    return rgb ? rgb : black.data();
}

}  // namespace front
