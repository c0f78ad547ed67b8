// The C++ side of start-up: the pictures, which ride behind the loaded
// image in SHOW.EXE, are read into the XMS block (conventional memory could
// not hold them beside DOS), the rest of the block becomes the DPMI arena,
// and the show runs.
#include "dos/dos_file.h"
#include "dos/services.h"
#include "dos/start.h"
#include "platform/platform.h"
#include "slideshow/slideshow.h"

extern "C" {
extern uint32_t dos_picture_table[];      // PictureTable: offsets into the pictures until loaded
extern const uint32_t dos_picture_bytes;  // all 19 pictures
extern const uint8_t __image_end[];       // the end of the loaded image
void dos_main();
}

namespace {

constexpr uint32_t kExeHeaderBytes = 32;  // the MZ header before the image
constexpr uint32_t kPictureCount = 19;
constexpr uint8_t kIntDos = 0x21;
constexpr uint32_t kDosPrint = 0x0900;
constexpr uint32_t kExitNoPictures = 5;

[[noreturn]] void refuse_no_pictures() {
    static const char message[] = "SHOW cannot read its pictures from its own file.\r\n$";
    RegisterBlock regs;
    regs.eax = kDosPrint;
    regs.edx = uint32_t(reinterpret_cast<uintptr_t>(message));
    regs.ds = platform_data_selector();
    platform_interrupt(kIntDos, regs);
    dos_exit(kExitNoPictures);
}

// The program's own path follows the environment strings and a word count.
uint32_t program_path(uint16_t environment_segment) {
    const uint8_t* text = platform_linear(uint32_t(environment_segment) * 16);
    uint32_t at = 0;
    while (text[at] != 0) {
        while (text[at] != 0) ++at;
        ++at;
    }
    return at + 1 + 2;
}

bool read_pictures(uint32_t destination) {
    const uint16_t environment = platform_read_word(platform_psp_selector(), 0x2C);
    DosFile file = dos_open_read(environment, program_path(environment));
    if (!file.open) return false;
    const uint32_t offset = kExeHeaderBytes + uint32_t(reinterpret_cast<uintptr_t>(__image_end));
    const bool ok = dos_seek(file, offset) && dos_read_linear(file, destination, dos_picture_bytes);
    dos_close(file);
    return ok;
}

}  // namespace

void dos_main() {
    const uint32_t pictures = dos_xms_linear;
    if (!read_pictures(pictures)) refuse_no_pictures();
    const uint32_t pointer_base = uint32_t(reinterpret_cast<uintptr_t>(platform_linear(pictures)));
    for (uint32_t i = 0; i < kPictureCount; ++i) dos_picture_table[i] += pointer_base;
    dos_services_set_arena(pictures + dos_picture_bytes, dos_xms_linear + dos_xms_bytes);
    slideshow_main();
}
