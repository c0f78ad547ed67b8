// PNG output through libpng's simplified API, into a temporary renamed at the end.
#include "host/common/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/common/output_file.h"

namespace host {

namespace {

bool write_png(const std::string& path, const uint8_t* pixels, int width, int height, bool alpha, std::string& error) {
    OutputPath out;
    if (!output_begin(path, out, error)) return false;
    std::FILE* file = std::fopen(out.write_path.c_str(), "wb");
    if (!file) {
        error = output_error(path, errno);
        output_abandon(out);
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    errno = 0;
    const bool encoded =
        png_image_write_to_stdio(&image, file, 0, pixels, width * int(PNG_IMAGE_PIXEL_SIZE(image.format)), nullptr) != 0;
    // A write that failed inside libpng leaves its reason in errno.
    int why = encoded ? 0 : errno;
    const std::string message = encoded ? "" : image.message;
    png_image_free(&image);
    // The bytes reach the file only at the flush: a full disk shows here.
    if (encoded && (std::fflush(file) != 0 || std::ferror(file))) why = errno ? errno : EIO;
    if (std::fclose(file) != 0 && encoded && why == 0) why = errno;
    if (!encoded || why != 0) {
        error = why != 0 ? output_error(path, why) : path + ": " + message;
        output_abandon(out);
        return false;
    }
    return output_commit(out, error);
}

}  // namespace

bool png_write_rgb(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error) {
    return write_png(path, rgb, width, height, false, error);
}

bool png_write_rgba(const std::string& path, const uint8_t* rgba, int width, int height, std::string& error) {
    return write_png(path, rgba, width, height, true, error);
}

}  // namespace host
