// Nearest-neighbour blow-up of the VGA screen into encoder pixel layouts.
#include "host/front/screen_scaler.h"

#include <cstring>

#include "host/front/av_timing.h"

namespace front {

namespace {

// BT.601 studio range, 8-bit fixed point (the matrix every H.264 player
// assumes for untagged standard-definition video, and the one we tag).
uint8_t luma(int r, int g, int b) { return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16); }
// The three weights sum to zero, so any grey gives exactly 128; pure blue reaches 240 and pure
// yellow 16. The negative sums rely on >> rounding down.
uint8_t chroma_u(int r, int g, int b) { return static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128); }
uint8_t chroma_v(int r, int g, int b) { return static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128); }
// What luma and the chroma functions give for RGB 0, 0, 0, so the bars match black inside the
// picture.
constexpr uint8_t kBlackLuma = 16;
constexpr uint8_t kBlackChroma = 128;

// The source pixel under each output pixel's centre.
std::vector<int> source_positions(int out_size, int screen_size) {
    std::vector<int> at(static_cast<size_t>(out_size));
    // Doubling both sides keeps the half-pixel centre in integers, in 64 bits so the product
    // cannot overflow. For 200 rows on 720, i = 3 gives 1400 / 1440 = 0 and i = 4 gives 1800 /
    // 1440 = 1. The last i stays below screen_size, so the tables never index past the screen.
    for (int i = 0; i < out_size; ++i) at[i] = static_cast<int>((2 * int64_t{i} + 1) * screen_size / (2 * int64_t{out_size}));
    return at;
}

// Converts at screen size, before scaling, so the colour arithmetic costs the same for every
// output size. Needs the planes that scaler_create sizes for planar layouts.
void convert_to_yuv(ScreenScaler& s, const uint8_t* rgb) {
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
        const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        s.y[i] = luma(r, g, b);
        s.u[i] = chroma_u(r, g, b);
        s.v[i] = chroma_v(r, g, b);
    }
}

// Stores G, B, R in y, u, v, so that scaler_run can write them in that order as planes 0, 1 and 2.
void split_rgb(ScreenScaler& s, const uint8_t* rgb) {
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
        s.v[i] = rgb[3 * i];
        s.y[i] = rgb[3 * i + 1];
        s.u[i] = rgb[3 * i + 2];
    }
}

// One full-size plane: bars of fill around the picture's blocks.
void write_full(const ScreenScaler& s, const std::vector<uint8_t>& c, uint8_t fill, uint8_t* plane, int stride) {
    const PictureRect& r = s.rect;
    for (int oy = 0; oy < s.height; ++oy) {
        // Rows step by stride, which may exceed the width; bytes past the width are left
        // untouched.
        uint8_t* row = plane + static_cast<size_t>(oy) * stride;
        if (oy < r.y || oy >= r.y + r.height) {
            std::memset(row, fill, s.width);
            continue;
        }
        std::memset(row, fill, r.x);
        // The right bar takes what is left of the row, so the rect must lie inside the output or
        // this length would go negative.
        std::memset(row + r.x + r.width, fill, s.width - r.x - r.width);
        const uint8_t* src = c.data() + s.source_y[oy - r.y] * kScreenWidth;
        for (int ox = 0; ox < r.width; ++ox) row[r.x + ox] = src[s.source_x[ox]];
    }
}

// Half-size planes: the mean of the four output pixels' sources (the
// picture stays sharp in luma; chroma is only ever half resolution).
void write_chroma(const ScreenScaler& s, const std::vector<uint8_t>& c, uint8_t* plane, int stride) {
    const PictureRect& r = s.rect;
    // Rounded up, so an odd width of 5 still gets 3 chroma columns; sample then repeats the last
    // column or row for the missing neighbour.
    const int cw = (s.width + 1) / 2, ch = (s.height + 1) / 2;
    auto sample = [&](int ox, int oy) -> int {
        if (ox >= s.width) ox = s.width - 1;
        if (oy >= s.height) oy = s.height - 1;
        // Bar pixels count as neutral, so a chroma sample straddling the picture's edge blends
        // towards grey.
        if (ox < r.x || ox >= r.x + r.width || oy < r.y || oy >= r.y + r.height) return kBlackChroma;
        return c[static_cast<size_t>(s.source_y[oy - r.y]) * kScreenWidth + s.source_x[ox - r.x]];
    };
    for (int cy = 0; cy < ch; ++cy) {
        uint8_t* row = plane + static_cast<size_t>(cy) * stride;
        for (int cx = 0; cx < cw; ++cx) {
            const int sum = sample(2 * cx, 2 * cy) + sample(2 * cx + 1, 2 * cy) + sample(2 * cx, 2 * cy + 1) +
                            sample(2 * cx + 1, 2 * cy + 1);
            // Adding 2 rounds to nearest: 128 + 128 + 240 + 241 = 737 gives 184.
            row[cx] = static_cast<uint8_t>((sum + 2) / 4);
        }
    }
}

// Packed blue-green-red, bytes_per_pixel 3 or 4 (the fourth left zero).
void write_packed(const ScreenScaler& s, const uint8_t* rgb, uint8_t* plane, int stride, int bytes_per_pixel) {
    const PictureRect& r = s.rect;
    for (int oy = 0; oy < s.height; ++oy) {
        uint8_t* row = plane + static_cast<size_t>(oy) * stride;
        // Clears the whole row first, which paints the bars and leaves the fourth byte of bgr0 at
        // zero.
        std::memset(row, 0, static_cast<size_t>(s.width) * bytes_per_pixel);
        if (oy < r.y || oy >= r.y + r.height) continue;
        const uint8_t* src = rgb + static_cast<size_t>(s.source_y[oy - r.y]) * kScreenWidth * 3;
        uint8_t* out = row + static_cast<size_t>(r.x) * bytes_per_pixel;
        for (int ox = 0; ox < r.width; ++ox, out += bytes_per_pixel) {
            const uint8_t* p = src + 3 * s.source_x[ox];
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
    }
}

}  // namespace

ScreenScaler scaler_create(int width, int height, PixelLayout layout) {
    ScreenScaler s;
    s.width = width;
    s.height = height;
    s.layout = layout;
    s.rect = window_picture_rect(width, height);
    s.source_x = source_positions(s.rect.width, kScreenWidth);
    s.source_y = source_positions(s.rect.height, kScreenHeight);
    // Packed layouts read straight from the caller's RGB, so their planes stay empty.
    if (layout == PixelLayout::yuv420p || layout == PixelLayout::gbrp) {
        const size_t n = size_t{kScreenWidth} * kScreenHeight;
        s.y.resize(n);
        s.u.resize(n);
        s.v.resize(n);
    }
    return s;
}

void scaler_run(ScreenScaler& s, const uint8_t* rgb, uint8_t* const planes[3], const int strides[3]) {
    switch (s.layout) {
    case PixelLayout::yuv420p:
        // Must come first: the writes below read the planes it refills for this screen.
        convert_to_yuv(s, rgb);
        write_full(s, s.y, kBlackLuma, planes[0], strides[0]);
        write_chroma(s, s.u, planes[1], strides[1]);
        write_chroma(s, s.v, planes[2], strides[2]);
        break;
    case PixelLayout::bgr24: write_packed(s, rgb, planes[0], strides[0], 3); break;
    case PixelLayout::bgr0: write_packed(s, rgb, planes[0], strides[0], 4); break;
    case PixelLayout::gbrp:
        split_rgb(s, rgb);
        // Black is zero in all three RGB planes, so the bars need no separate luma and chroma
        // fill.
        write_full(s, s.y, 0, planes[0], strides[0]);
        write_full(s, s.u, 0, planes[1], strides[1]);
        write_full(s, s.v, 0, planes[2], strides[2]);
        break;
    }
}

}  // namespace front
