// Telling a changed screen from an unchanged one without building its
// image (the PC's frames carry a screen version; frames made by hand are
// compared by their pixels), and what counts as a picture change.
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
    static const std::vector<uint8_t> black(kScreenRgbBytes, 0);
    const uint8_t* rgb = frame.text_mode || !frame.rgb ? black.data() : frame.rgb;
    if (!first && std::memcmp(c.pixels.data(), rgb, kScreenRgbBytes) == 0) return false;
    c.pixels.assign(rgb, rgb + kScreenRgbBytes);
    return true;
}

// The frame's screen, black in text mode.
inline const uint8_t* screen_rgb(const pc::Frame& frame) {
    static const std::vector<uint8_t> black(kScreenRgbBytes, 0);
    const uint8_t* rgb = frame.text_mode ? nullptr : pc::frame_rgb(frame);
    return rgb ? rgb : black.data();
}

// A change that comes this soon after the last one belongs to it (the clear
// before a picture, a copy that spans two retraces).
constexpr double kPictureSettleSeconds = 0.25;

// Watches the frames for picture changes: the first changed screen after a
// still spell starts one; the screen it settles to is its picture.
struct ChangeWatcher {
    bool keep_pictures = true;          // false: only the clocks
    ScreenChange change;                // skips the PC's unchanged screens unbuilt
    std::vector<uint8_t> last;          // the previous screen
    pc::Clock last_change_clock = -1;   // the last frame that differed
    std::vector<pc::Clock> change_clocks;
    std::vector<std::vector<uint8_t>> pictures;  // kScreenRgbBytes each, one per change
};

inline void change_watcher_frame(ChangeWatcher& w, const pc::Frame& frame) {
    if (frame.text_mode) return;
    if (frame.source && !screen_changed(w.change, frame)) return;
    const uint8_t* rgb = pc::frame_rgb(frame);
    if (!rgb) return;
    if (w.last.empty()) w.last.assign(kScreenRgbBytes, 0);  // mode 13h starts black
    if (std::memcmp(w.last.data(), rgb, kScreenRgbBytes) == 0) return;
    w.last.assign(rgb, rgb + kScreenRgbBytes);
    const bool settled = w.last_change_clock < 0 ||
                         clock_to_seconds(frame.clock - w.last_change_clock) >= kPictureSettleSeconds;
    w.last_change_clock = frame.clock;
    if (settled) {
        w.change_clocks.push_back(frame.clock);
        if (w.keep_pictures) w.pictures.push_back(w.last);
    } else if (w.keep_pictures) {
        w.pictures.back() = w.last;
    }
}

}  // namespace front
