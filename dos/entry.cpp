// The C++ side of start-up: the pictures, which ride behind the loaded
// image in SHOW.EXE, are read into the XMS block (conventional memory could
// not hold them beside DOS), the rest of the block becomes the DPMI arena,
// and the show runs.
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
constexpr uint32_t kDosOpenRead = 0x3D00;
constexpr uint32_t kDosClose = 0x3E00;
constexpr uint32_t kDosRead = 0x3F00;
constexpr uint32_t kDosSeekStart = 0x4200;
constexpr uint32_t kDosPrint = 0x0900;
constexpr uint32_t kExitNoPictures = 5;
constexpr uint32_t kChunkBytes = 4096;  // small: the first 64 KB are nearly full

uint8_t read_buffer[kChunkBytes];  // in the first 64 KB: DOS reads into DS:DX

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

bool dos_call(RegisterBlock& regs) {
    platform_interrupt(kIntDos, regs);
    return !regs.carry;
}

bool read_pictures(uint32_t destination) {
    const uint16_t environment = platform_read_word(platform_psp_selector(), 0x2C);
    RegisterBlock regs;
    regs.eax = kDosOpenRead;
    regs.ds = environment;
    regs.edx = program_path(environment);
    if (!dos_call(regs)) return false;
    const uint32_t handle = regs.eax & 0xFFFF;
    const uint32_t offset = kExeHeaderBytes + uint32_t(reinterpret_cast<uintptr_t>(__image_end));
    regs = {};
    regs.eax = kDosSeekStart;
    regs.ebx = handle;
    regs.ecx = offset >> 16;
    regs.edx = offset & 0xFFFF;
    bool ok = dos_call(regs);
    uint8_t* to = platform_linear(destination);
    for (uint32_t done = 0; ok && done < dos_picture_bytes;) {
        const uint32_t want = dos_picture_bytes - done < kChunkBytes ? dos_picture_bytes - done : kChunkBytes;
        regs = {};
        regs.eax = kDosRead;
        regs.ebx = handle;
        regs.ecx = want;
        regs.edx = uint32_t(reinterpret_cast<uintptr_t>(read_buffer));
        regs.ds = platform_data_selector();
        ok = dos_call(regs) && (regs.eax & 0xFFFF) == want;
        for (uint32_t i = 0; ok && i < want; ++i) to[done + i] = read_buffer[i];
        done += want;
    }
    regs = {};
    regs.eax = kDosClose;
    regs.ebx = handle;
    dos_call(regs);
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
