// The 4:3 picture rectangle shared by the window and the video recorder.
#include "host/front/picture_rect.h"

#include <cstdint>

#include "host/front/av_timing.h"

namespace front {

PictureRect window_picture_rect(int dw, int dh) {
    // Whole pixels of the drawable: as wide as fits, then 4:3 from that.
    PictureRect r;
    if (static_cast<int64_t>(dw) * kDisplayAspectDen <= static_cast<int64_t>(dh) * kDisplayAspectNum) {
        r.width = dw;
        r.height = dw * kDisplayAspectDen / kDisplayAspectNum;
    } else {
        r.height = dh;
        r.width = dh * kDisplayAspectNum / kDisplayAspectDen;
    }
    r.x = (dw - r.width) / 2;
    r.y = (dh - r.height) / 2;
    return r;
}

}  // namespace front
