// The PC's memory areas.
#include "machine/memory.h"

#include <cstdlib>
#include <new>

namespace pc {

// Backs the PC's memory with two separate zeroed host blocks and translates linear addresses into
// them. memory_pointer tests the range and covers both blocks; the read and write helpers index
// the low block directly, so their addresses must lie inside it.
void FreeDeleter::operator()(uint8_t* p) const { std::free(p); }

namespace {

ByteBlock zeroed(uint32_t bytes) {
    // An arena of size 0 has no block; memory_pointer then finds no extended address in range.
    if (bytes == 0) return ByteBlock(nullptr);
    auto* p = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!p) throw std::bad_alloc();
    return ByteBlock(p);
}

}  // namespace

Memory memory_create(uint32_t extended_bytes) {
    Memory mem;
    mem.low = zeroed(kLowMemoryBytes);
    mem.extended = zeroed(extended_bytes);
    mem.extended_bytes = extended_bytes;
    return mem;
}

uint8_t* memory_pointer(Memory& mem, uint32_t linear) {
    if (linear < kLowMemoryBytes) return mem.low.get() + linear;
    // Cannot wrap, since the arena begins where low memory ends: 0x100010 gives 0x10.
    uint32_t ext = linear - kExtendedBase;
    if (ext < mem.extended_bytes) return mem.extended.get() + ext;
    return nullptr;
}

const uint8_t* memory_pointer(const Memory& mem, uint32_t linear) {
    return memory_pointer(const_cast<Memory&>(mem), linear);
}

// The BIOS data area and the PSP lie well inside low memory; these helpers
// serve only them.
uint16_t memory_read16(const Memory& mem, uint32_t linear) {
    const uint8_t* p = mem.low.get() + linear;
    // Built bytewise, so neither host byte order nor alignment matters.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t memory_read32(const Memory& mem, uint32_t linear) {
    return memory_read16(mem, linear) | static_cast<uint32_t>(memory_read16(mem, linear + 2)) << 16;
}

void memory_write16(Memory& mem, uint32_t linear, uint16_t value) {
    uint8_t* p = mem.low.get() + linear;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void memory_write32(Memory& mem, uint32_t linear, uint32_t value) {
    memory_write16(mem, linear, static_cast<uint16_t>(value));
    memory_write16(mem, linear + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace pc
