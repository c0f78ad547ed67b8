// The runner's file outputs: PNG screenshots and trace files.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/png.h"
#include "host/common/trace_file.h"

namespace {

std::string temp_path(const char* name) { return std::string(BINARY_DIR) + "/" + name; }

TEST(HostFiles, PngHoldsTheRgbPixels) {
    // Seven RGB pixels make a row of 21 bytes, not a multiple of four, so row padding slipping
    // into the data would break the comparison.
    const int w = 7, h = 3;
    std::vector<uint8_t> rgb(w * h * 3);
    // The values wrap modulo 256 (11, 48, 85, and 14 at index 7), and because 37 is odd all 63
    // bytes differ, so swapped channels or rows show.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 37 + 11);
    std::string path = temp_path("host_files_test.png");
    std::string error;
    ASSERT_TRUE(host::png_write_rgb(path, rgb.data(), w, h, error)) << error;

    png_image image;
    // libpng's simplified reader needs the structure zeroed and its version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    ASSERT_EQ(image.width, static_cast<png_uint_32>(w));
    ASSERT_EQ(image.height, static_cast<png_uint_32>(h));
    // The format is set before PNG_IMAGE_SIZE, which computes the buffer from it: 7 * 3 * 3 = 63
    // bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(back, rgb);
    std::remove(path.c_str());

    EXPECT_FALSE(host::png_write_rgb("/nonexistent-dir/x.png", rgb.data(), w, h, error));
    EXPECT_FALSE(error.empty());
}

TEST(HostFiles, TraceFileWritesOneLinePerEvent) {
    std::string path = temp_path("host_files_test.trace");
    host::TraceFile trace;
    std::string error;
    ASSERT_TRUE(host::trace_file_open(trace, path, error)) << error;
    pc::TraceSink sink = host::trace_file_sink(trace);
    sink("0 out8 0043 34");
    sink("23871 irq 0");
    // Closing comes before the read-back, so the comparison sees the finished file. The sink got
    // its lines without newlines; the expected text has one after each.
    ASSERT_TRUE(host::trace_file_close(trace, error)) << error;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "0 out8 0043 34\n23871 irq 0\n");
    std::remove(path.c_str());

    host::TraceFile bad;
    EXPECT_FALSE(host::trace_file_open(bad, "/nonexistent-dir/t.txt", error));
}

}  // namespace
