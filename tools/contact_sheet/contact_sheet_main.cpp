// contact-sheet OUT.png: each embedded picture decoded and presented by the
// show's own routines on a fresh PC, read back through the DAC, laid out
// on one sheet in showing order.
#include <cstdio>
#include <vector>

#include "assets/assets.h"
#include "host/common/asked_alone.h"
#include "machine/pc.h"
#include "platform/platform.h"
#include "slideshow/pcx.h"
#include "tools/contact_sheet/png_file.h"
#include "tools/contact_sheet/sheet_layout.h"

namespace {

constexpr uint8_t kVideoBios = 0x10;
constexpr uint32_t kSetModePicture = 0x0013;
constexpr uint8_t kDos = 0x21;
constexpr uint32_t kDosTerminate = 0x4C00;

constexpr const char* kUsage = "usage: contact-sheet OUT.png\n";
constexpr const char* kAbout =
    "Shows each embedded picture on a fresh PC, with the show's own decoder and\n"
    "palette, and lays the screens out on one PNG sheet in showing order.\n";

// The picture that the next run shows, and the buffer it is decoded into.
int shown_picture = 0;
uint8_t decode_buffer[65536];

void show_one_picture() {
    RegisterBlock mode;
    mode.eax = kSetModePicture;
    platform_interrupt(kVideoBios, mode);
    pcx_decode(PictureTable[shown_picture], decode_buffer);
    wait_vertical_retrace();
    present_picture(decode_buffer);
    RegisterBlock quit;
    quit.eax = kDosTerminate;
    platform_interrupt(kDos, quit);
}

void answer_version_early(int argc, char** argv, char**) { host::version_answer_before_init(argc, argv, "contact-sheet"); }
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
    sheet::Sheet sheet = sheet::sheet_create(kPictureCount);
    std::vector<uint8_t> screen(size_t(sheet::kScreenWidth) * sheet::kScreenHeight * 3);
    for (shown_picture = 0; shown_picture < kPictureCount; ++shown_picture) {
        auto pc = pc::pc_create(pc::Config{});
        pc::pc_run(*pc, show_one_picture);
        pc::pc_screen_rgb(*pc, screen.data());
        sheet::sheet_place(sheet, shown_picture, screen.data());
    }
    if (!sheet::write_png_rgb(argv[1], sheet.rgb, sheet.width, sheet.height)) {
        std::fprintf(stderr, "contact-sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
