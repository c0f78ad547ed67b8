// DOS: the program segment prefix, the environment block and INT 21h.
#include <cstring>
#include <stdexcept>

#include "machine/pc_internal.h"

namespace pc {

namespace {

constexpr uint8_t kDosSetVector = 0x25;
constexpr uint8_t kDosGetVector = 0x35;
constexpr uint8_t kDosTerminate = 0x4C;
constexpr uint8_t kPspInt20[2] = {0xCD, 0x20};  // PSP:0 holds INT 20h, as DOS builds it

}  // namespace

void dos_build_process(Pc& pc) {
    uint8_t* env = pc.mem.low.get() + kEnvironmentAddress;
    uint32_t used = 0;
    for (const std::string& s : pc.config.environment) {
        // Strings with a zero byte inside would end the block early.
        if (s.empty() || s.find('\0') != std::string::npos) continue;
        if (used + s.size() + 2 > kEnvironmentMaxBytes) throw std::invalid_argument("DOS environment over 32 KB");
        std::memcpy(env + used, s.data(), s.size());
        used += static_cast<uint32_t>(s.size());
        env[used++] = 0;
    }
    env[used] = 0;  // the empty string ends the block

    uint8_t* psp = pc.mem.low.get() + kPspAddress;
    std::memcpy(psp, kPspInt20, sizeof kPspInt20);
    memory_write16(pc.mem, kPspAddress + kPspEnvironmentWord, kEnvironmentSelector);
}

void dos_int21(Pc& pc, RegisterBlock& regs) {
    uint8_t ah = static_cast<uint8_t>(regs.eax >> 8);
    uint8_t al = static_cast<uint8_t>(regs.eax);
    switch (ah) {
    case kDosSetVector:
        pc.vectors.vectors[al].selector = regs.ds;
        pc.vectors.vectors[al].offset = regs.edx;
        break;
    case kDosGetVector:
        regs.es = pc.vectors.vectors[al].selector;
        regs.ebx = pc.vectors.vectors[al].offset;
        break;
    case kDosTerminate:
        throw ProgramExit{al};
    default:
        regs.carry = true;  // not a function this DOS offers
        break;
    }
}

}  // namespace pc
