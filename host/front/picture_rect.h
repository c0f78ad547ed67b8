// Where the PC's 4:3 picture lands inside an output of any size: the
// largest whole-pixel 4:3 rectangle, centred (letterboxed or pillarboxed).
#pragma once

namespace front {

struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
};

PictureRect window_picture_rect(int drawable_width, int drawable_height);

}  // namespace front
