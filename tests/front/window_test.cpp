// The live window: where the picture lands in any window shape, and the
// real window under Xvfb showing picture 0 at a VGA monitor's 4:3 shape.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "host/front/front_run.h"
#include "host/front/sdl_window.h"
#include "host/front/timeline.h"
#include "slideshow/slideshow.h"
#include "tests/front/media_probe.h"

namespace {

namespace fs = std::filesystem;

TEST(WindowPictureRect, LargestFourByThreeCentred) {
    struct Case {
        int w, h;
        front::PictureRect expected;
    };
    const Case cases[] = {
        {960, 720, {0, 0, 960, 720}},     // exactly 4:3
        {1280, 720, {160, 0, 960, 720}},  // wide: bars left and right
        {800, 800, {0, 100, 800, 600}},   // tall: bars above and below
        {1001, 750, {0, 0, 1000, 750}},   // odd sizes round down, stay 4:3
        {321, 241, {0, 0, 321, 240}},
    };
    for (const Case& c : cases) {
        const front::PictureRect r = front::window_picture_rect(c.w, c.h);
        EXPECT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.width, c.expected.width) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.expected.height) << c.w << "x" << c.h;
    }
}

// Picture 0 as the PC puts it out, headless.
std::vector<uint8_t> first_picture() {
    auto machine = pc::pc_create(pc::Config{});
    front::ChangeWatcher watcher;
    pc::pc_attach_frame_sink(*machine, [&](const pc::Frame& f) {
        front::change_watcher_frame(watcher, f);
        if (!watcher.change_clocks.empty() && f.clock - watcher.last_change_clock > 315000000 / 264 / 4) {
            pc::pc_request_stop(*machine);
        }
    });
    pc::pc_run(*machine, slideshow_main, 315000000 / 264 * 2);
    return watcher.pictures.empty() ? std::vector<uint8_t>{} : watcher.pictures[0];
}

TEST(WindowUnderXvfb, ShowsPictureZeroAtFourByThree) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
    const fs::path shot = fs::temp_directory_path() / ("front_window_" + std::to_string(getpid()) + ".png");
    // A wide window: the picture must keep its 4:3 shape between black bars.
    // The X and D-Bus client libraries that SDL loads keep a few blocks to the
    // end; in a sanitizer build those are not ours to report.
    // Xvfb picks a free display itself (-displayfd) and is waited for at the
    // end, so parallel runs neither collide nor leave a server behind.
    const fs::path display_file = shot.string() + ".display";
    const std::string command =
        "sh -c 'Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>" + display_file.string() +
        " >/dev/null 2>&1 & xvfb=$!; "
        "for i in $(seq 100); do [ -s " + display_file.string() + " ] && break; sleep 0.05; done; "
        "DISPLAY=:$(cat " + display_file.string() + ") SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 " BINARY_DIR
        "/host/slideshow --size 800x480 --max-seconds 0.6 --window-shot " + shot.string() +
        " >/dev/null 2>&1; status=$?; kill $xvfb; wait $xvfb; exit $status'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 124) << "ends at the virtual-time limit";
    const front_test::ProbedFile png = front_test::probe_file(shot.string(), true, false);
    fs::remove(shot);
    fs::remove(display_file);
    ASSERT_EQ(png.video_rgb.size(), 1u) << "no screenshot";
    ASSERT_EQ(png.streams[0].width, 800);
    ASSERT_EQ(png.streams[0].height, 480);
    const std::vector<uint8_t>& window = png.video_rgb[0];
    const std::vector<uint8_t> picture = first_picture();
    ASSERT_EQ(picture.size(), 320u * 200 * 3);
    // 640 x 480 at x = 80: each VGA pixel 2 wide and 2.4 high.
    for (int y = 0; y < 480; ++y) {
        for (int x : {0, 79, 720, 799}) {
            const uint8_t* p = &window[(y * 800 + x) * 3];
            ASSERT_EQ(p[0] | p[1] | p[2], 0) << "bar at " << x << "," << y;
        }
    }
    int mismatched = 0;
    for (int sy = 0; sy < 200; ++sy) {
        for (int sx = 0; sx < 320; ++sx) {
            const int x = 80 + sx * 2 + 1, y = static_cast<int>((sy + 0.5) * 2.4);
            mismatched += !std::equal(&picture[(sy * 320 + sx) * 3], &picture[(sy * 320 + sx) * 3] + 3,
                                      &window[(y * 800 + x) * 3]);
        }
    }
    EXPECT_EQ(mismatched, 0) << "the window does not show picture 0 pixel for pixel";
}

}  // namespace
