// DOS file calls through platform_interrupt, each with its carry as the result.
#include "dos/dos_file.h"

#include "platform/platform.h"

namespace {

// Reads files through DOS into any linear address: each piece lands in a low buffer that DOS can
// address by segment and offset, then is copied to its destination. The file position is kept by
// DOS and shared by the calls, so a seek must come after sizing, which rewinds, and before the
// read it serves.
constexpr uint8_t kIntDos = 0x21;
constexpr uint32_t kDosOpenRead = 0x3D00;
constexpr uint32_t kDosClose = 0x3E00;
constexpr uint32_t kDosRead = 0x3F00;
constexpr uint32_t kDosSeekStart = 0x4200;
constexpr uint32_t kDosSeekEnd = 0x4202;
constexpr uint32_t kChunkBytes = 4096;  // small: the first 64 KB are nearly full

uint8_t read_buffer[kChunkBytes];  // in the first 64 KB

bool dos_call(RegisterBlock& regs) {
    platform_interrupt(kIntDos, regs);
    return !regs.carry;
}

// Moves to offset from the start or the end; the new position in `at`.
bool dos_move(const DosFile& file, uint32_t how, uint32_t offset, uint32_t& at) {
    RegisterBlock regs;
    regs.eax = how;
    regs.ebx = file.handle;
    // The offset goes out in CX:DX and the position returns in DX:AX: 0x12345 is sent as 1 and
    // 0x2345.
    regs.ecx = offset >> 16;
    regs.edx = offset & 0xFFFF;
    if (!dos_call(regs)) return false;
    at = (regs.edx & 0xFFFF) << 16 | (regs.eax & 0xFFFF);
    return true;
}

}  // namespace

DosFile dos_open_read(uint16_t name_segment, uint32_t name_offset) {
    RegisterBlock regs;
    regs.eax = kDosOpenRead;
    regs.ds = name_segment;
    regs.edx = name_offset;
    if (!dos_call(regs)) return {};
    return {regs.eax & 0xFFFF, true};
}

bool dos_file_size(const DosFile& file, uint32_t& bytes) {
    uint32_t start;
    return dos_move(file, kDosSeekEnd, 0, bytes) && dos_move(file, kDosSeekStart, 0, start);
}

bool dos_seek(const DosFile& file, uint32_t offset) {
    uint32_t at;
    return dos_move(file, kDosSeekStart, offset, at) && at == offset;
}

bool dos_read_linear(const DosFile& file, uint32_t linear, uint32_t bytes) {
    uint8_t* to = platform_linear(linear);
    for (uint32_t done = 0; done < bytes;) {
        const uint32_t want = bytes - done < kChunkBytes ? bytes - done : kChunkBytes;
        RegisterBlock regs;
        regs.eax = kDosRead;
        regs.ebx = file.handle;
        regs.ecx = want;
        regs.edx = uint32_t(reinterpret_cast<uintptr_t>(read_buffer));
        regs.ds = platform_data_selector();
        // A short read, as at the end of the file, counts as failure, though earlier pieces are
        // already copied. 10000 bytes take reads of 4096, 4096 and 1808.
        if (!dos_call(regs) || (regs.eax & 0xFFFF) != want) return false;
        for (uint32_t i = 0; i < want; ++i) to[done + i] = read_buffer[i];
        done += want;
    }
    return true;
}

void dos_close(DosFile& file) {
    if (!file.open) return;
    RegisterBlock regs;
    regs.eax = kDosClose;
    regs.ebx = file.handle;
    dos_call(regs);
    // Cleared even if DOS reports an error, so a second close does nothing.
    file.open = false;
}
