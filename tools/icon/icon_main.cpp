// slideshow-icon OUT.png: the desktop icon, the show's first picture as the
// PC's VGA shows it, at the 4:3 shape of its monitor inside a transparent
// square.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "host/common/asked_alone.h"
#include "host/common/png.h"
#include "machine/pc.h"
#include "platform/platform.h"
#include "slideshow/pcx.h"

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kIconSide = 256;                     // the hicolor theme's largest bitmap size
constexpr int kPictureHeight = kIconSide * 3 / 4;  // 4:3, as the monitor showed 320x200
constexpr uint8_t kVideoBios = 0x10;
constexpr uint32_t kSetModePicture = 0x0013;
constexpr uint8_t kDos = 0x21;
constexpr uint32_t kDosTerminate = 0x4C00;

constexpr const char* kUsage = "usage: slideshow-icon OUT.png\n";
constexpr const char* kAbout =
    "Writes the desktop icon: the show's first picture as the PC's VGA shows it,\n"
    "at 4:3 inside a transparent 256x256 square.\n";

uint8_t decode_buffer[65536];

void show_first_picture() {
    RegisterBlock mode;
    mode.eax = kSetModePicture;
    platform_interrupt(kVideoBios, mode);
    pcx_decode(PictureTable[0], decode_buffer);
    wait_vertical_retrace();
    present_picture(decode_buffer);
    RegisterBlock quit;
    quit.eax = kDosTerminate;
    platform_interrupt(kDos, quit);
}

// How much of source cell [s, s+1) lies in the output cell that covers
// [start, start + width) of the source.
double coverage(int s, double start, double width) {
    const double lo = std::max<double>(s, start), hi = std::min<double>(s + 1, start + width);
    return hi > lo ? hi - lo : 0;
}

// The mean of the source pixels under each output pixel (an area filter:
// no pixel of the picture counts more than another).
std::vector<double> shrink(const std::vector<uint8_t>& rgb, int out_w, int out_h) {
    const double step_x = double(kScreenWidth) / out_w, step_y = double(kScreenHeight) / out_h;
    std::vector<double> out(size_t(out_w) * out_h * 3, 0);
    for (int y = 0; y < out_h; ++y) {
        for (int x = 0; x < out_w; ++x) {
            double* px = &out[(size_t(y) * out_w + x) * 3];
            for (int sy = int(y * step_y); sy < kScreenHeight && sy < (y + 1) * step_y; ++sy) {
                const double wy = coverage(sy, y * step_y, step_y);
                for (int sx = int(x * step_x); sx < kScreenWidth && sx < (x + 1) * step_x; ++sx) {
                    const double w = wy * coverage(sx, x * step_x, step_x) / (step_x * step_y);
                    for (int c = 0; c < 3; ++c) px[c] += w * rgb[(size_t(sy) * kScreenWidth + sx) * 3 + c];
                }
            }
        }
    }
    return out;
}

void answer_version_early(int argc, char** argv, char**) { host::version_answer_before_init(argc, argv, "slideshow-icon"); }
// Run by the loader before any static initialisation (the embedded song's copy among it).
[[gnu::used, gnu::section(".preinit_array")]] void (*answer_version_entry)(int, char**, char**) = answer_version_early;

}  // namespace

int main(int argc, char** argv) {
    if (host::help_asked_alone(argc, argv)) {
        std::printf("%s\n%s", kUsage, kAbout);
        return 0;
    }
    // Anything else that looks like an option is one it does not know, not a file to write.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    auto machine = pc::pc_create(pc::Config{});
    pc::pc_run(*machine, show_first_picture);
    std::vector<uint8_t> screen(size_t(kScreenWidth) * kScreenHeight * 3);
    pc::pc_screen_rgb(*machine, screen.data());
    const std::vector<double> picture = shrink(screen, kIconSide, kPictureHeight);
    std::vector<uint8_t> icon(size_t(kIconSide) * kIconSide * 4, 0);  // transparent above and below
    const int top = (kIconSide - kPictureHeight) / 2;
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kIconSide; ++x) {
            uint8_t* px = &icon[(size_t(y + top) * kIconSide + x) * 4];
            for (int c = 0; c < 3; ++c) px[c] = uint8_t(std::lround(picture[(size_t(y) * kIconSide + x) * 3 + c]));
            px[3] = 255;
        }
    }
    std::string error;
    if (!host::png_write_rgba(argv[1], icon.data(), kIconSide, kIconSide, error)) {
        std::fprintf(stderr, "slideshow-icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
