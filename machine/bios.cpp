// The BIOS: the timer interrupt handler and the video mode service.
#include <cstring>

#include "machine/pc_internal.h"

namespace pc {

namespace {

constexpr uint32_t kTicksPerDay = 0x1800B0;   // the count rolls over to 0 here
constexpr uint16_t kDisketteControlPort = 0x3F2;  // digital output register
constexpr uint8_t kDisketteMotorsOff = 0x0C;  // controller enabled, DMA on, motors off
constexpr uint8_t kUserTickVector = 0x1C;
constexpr uint16_t kSetModeMode13 = 0x0013;
constexpr uint16_t kSetModeText = 0x0003;

void count_tick(Pc& pc) {
    uint32_t ticks = memory_read32(pc.mem, kBiosTickCount) + 1;
    if (ticks >= kTicksPerDay) {
        ticks = 0;
        pc.mem.low[kBiosMidnightFlag] = 1;
    }
    memory_write32(pc.mem, kBiosTickCount, ticks);
}

void count_down_motor(Pc& pc) {
    uint8_t& motor = pc.mem.low[kBiosMotorCount];
    if (motor == 0) return;
    if (--motor == 0) {
        cpu_enter(pc);
        bus_out8(pc, kDisketteControlPort, kDisketteMotorsOff);
    }
}

}  // namespace

void bios_int8(Pc& pc) {
    cpu_set_interrupt_flag(pc, true);
    cpu_enter(pc);
    count_tick(pc);
    count_down_motor(pc);
    cpu_software_interrupt(pc, kUserTickVector);
    cpu_enter(pc);
    bus_out8(pc, kPicCommandPort, kPicNonSpecificEoi);
    // A request latched while IRQ 0 was in service comes in right here.
    cpu_enter(pc);
}

void bios_int10(Pc& pc, RegisterBlock& regs) {
    uint16_t ax = static_cast<uint16_t>(regs.eax);
    if (ax == kSetModeMode13) {
        std::memset(pc.mem.low.get() + kVideoMemoryAddress, 0, kVideoMemoryBytes);
        vga_set_mode(pc.vga, false);
    } else if (ax == kSetModeText) {
        vga_set_mode(pc.vga, true);
    }
}

}  // namespace pc
