// make_pictures: renders the show's pictures into PCX files, with PNG
// previews for looking at them.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tools/pictures/pcx_encode.h"
#include "tools/pictures/pictures.h"
#include "tools/pictures/png_preview.h"

namespace {

// Renders the numbered pictures in turn and writes each as a PCX file, with enlarged PNG copies
// and a contact sheet on request. Arguments are read first, then each picture is made, encoded,
// written and kept in memory for the sheet. The first PCX file that cannot be written ends the run
// with status 1; pictures written before it stay on disk.
constexpr int kPreviewScale = 2;

void usage() {
  std::fprintf(stderr,
               "usage: make_pictures OUT_DIR [--preview DIR] [--only N]\n"
               "  writes OUT_DIR/picture00.pcx .. picture18.pcx\n"
               "  --preview DIR  also writes pictureNN.png (enlarged) and sheet.png\n"
               "  --only N       renders picture N alone\n");
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  // If the open failed, this write does nothing and the result is still false.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string numbered(const std::string& dir, int index, const char* ext) {
  char name[32];
  // Padded to two digits, so index 3 with "pcx" gives "/picture03.pcx" and the names sort in
  // order.
  std::snprintf(name, sizeof name, "/picture%02d.%s", index, ext);
  return dir + name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return 2;
  }
  const std::string out_dir = argv[1];
  std::string preview_dir;
  int only = -1;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option without its value fails this test and ends in the usage text.
    if (arg == "--preview" && i + 1 < argc) {
      preview_dir = argv[++i];
    } else if (arg == "--only" && i + 1 < argc) {
      only = std::atoi(argv[++i]);
    } else {
      usage();
      return 2;
    }
  }
  std::vector<pictures::IndexedImage> all;
  for (int index = 0; index < pictures::kPictureCount; ++index) {
    if (only >= 0 && index != only) continue;
    const pictures::IndexedImage image = pictures::picture_make(index);
    const auto bytes = pictures::pcx_encode(static_cast<uint16_t>(image.width),
                                            static_cast<uint16_t>(image.height), image.pixels, image.palette);
    if (!write_file(numbered(out_dir, index, "pcx"), bytes)) {
      std::fprintf(stderr, "make_pictures: cannot write into %s\n", out_dir.c_str());
      return 1;
    }
    if (!preview_dir.empty()) pictures::png_write_preview(numbered(preview_dir, index, "png"), image, kPreviewScale);
    std::printf("picture %2d: %3dx%3d, %zu bytes\n", index, image.width, image.height, bytes.size());
    // Shows progress after each picture even when standard output is buffered.
    std::fflush(stdout);
    all.push_back(image);
  }
  // The sheet is for the full set, so a run limited to one picture leaves it out.
  if (!preview_dir.empty() && only < 0) pictures::png_write_sheet(preview_dir + "/sheet.png", all);
  return 0;
}
