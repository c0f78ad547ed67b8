// The PC's memory: the low megabyte and the DPMI extended-memory arena, and
// the one table of fixed selectors and low-memory addresses.
#pragma once

#include <cstdint>
#include <memory>

namespace pc {

// Selectors the extender hands out. All are ring-0 GDT style values; the
// code and data segments are flat (base 0), the others based as noted.
constexpr uint16_t kCodeSelector = 0x0008;         // program code, base 0
constexpr uint16_t kDataSelector = 0x0010;         // program data and stack, base 0
constexpr uint16_t kPspSelector = 0x0018;          // base kPspAddress
constexpr uint16_t kEnvironmentSelector = 0x0020;  // base kEnvironmentAddress
constexpr uint16_t kBiosSelector = 0x0028;         // BIOS code, base kBiosAddress

// Low-memory layout (linear addresses).
constexpr uint32_t kLowMemoryBytes = 0x100000;       // the first megabyte
constexpr uint32_t kBiosTickCount = 0x46C;           // dword: timer ticks since midnight
constexpr uint32_t kBiosMidnightFlag = 0x470;        // byte: set when the count rolls over
constexpr uint32_t kBiosMotorCount = 0x440;          // byte: diskette motor-off countdown
constexpr uint32_t kEnvironmentAddress = 0x10000;    // DOS environment block
constexpr uint32_t kEnvironmentMaxBytes = 0x8000;    // DOS's 32 KB limit
constexpr uint32_t kPspAddress = 0x18000;            // program segment prefix (256 bytes)
constexpr uint32_t kPspEnvironmentWord = 0x2C;       // PSP word: environment selector
constexpr uint32_t kVideoMemoryAddress = 0xA0000;    // mode 13h frame buffer
constexpr uint32_t kVideoMemoryBytes = 0x10000;      // one 64 KB plane window
constexpr uint32_t kBiosAddress = 0xF0000;           // BIOS ROM segment
constexpr uint32_t kExtendedBase = kLowMemoryBytes;  // the DPMI arena starts at 1 MB

// BIOS entry offsets within kBiosSelector.
constexpr uint32_t kBiosInt8Offset = 0xFEA5;  // the timer interrupt handler
constexpr uint32_t kBiosIretOffset = 0xFF53;  // a lone IRET: the default for other vectors

// The program's stack at entry (SS = kDataSelector).
constexpr uint32_t kInitialStackOffset = 0x0009FFF0;

struct FreeDeleter {
    void operator()(uint8_t* p) const;
};
using ByteBlock = std::unique_ptr<uint8_t[], FreeDeleter>;

struct Memory {
    ByteBlock low;                   // kLowMemoryBytes bytes, zeroed at power-on
    ByteBlock extended;              // extended_bytes bytes from kExtendedBase
    uint32_t extended_bytes = 0;     // size of the DPMI arena
};

// Zero-filled without touching every page, so a PC is cheap to create.
Memory memory_create(uint32_t extended_bytes);
// A host pointer for a linear address, or nullptr outside both areas.
uint8_t* memory_pointer(Memory& mem, uint32_t linear);
const uint8_t* memory_pointer(const Memory& mem, uint32_t linear);

uint16_t memory_read16(const Memory& mem, uint32_t linear);
uint32_t memory_read32(const Memory& mem, uint32_t linear);
void memory_write16(Memory& mem, uint32_t linear, uint16_t value);
void memory_write32(Memory& mem, uint32_t linear, uint32_t value);

}  // namespace pc
