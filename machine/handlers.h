// Interrupt handlers as far pointers: the program's host functions get a
// (code selector, offset) identity; the protected-mode vector table holds
// far pointers, whichever service set them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace pc {

constexpr uint32_t kHandlerOffsetBase = 0x00001000;  // offset of the first registered handler
constexpr uint32_t kHandlerOffsetStride = 0x10;      // offsets between registered handlers
constexpr int kVectorCount = 256;

struct HandlerTable {
    std::vector<InterruptHandler> handlers;  // index i lives at base + i * stride
};

struct VectorTable {
    FarPointer vectors[kVectorCount];  // protected-mode interrupt vectors
};

// Registers a handler once; the same function always gets the same pointer.
FarPointer handlers_address(HandlerTable& table, InterruptHandler handler);
// The handler a far pointer names, or nullptr if it names none.
InterruptHandler handlers_lookup(const HandlerTable& table, FarPointer fp);

// Power-on: vector 8 is the BIOS timer handler, every other one a BIOS IRET.
void vectors_power_on(VectorTable& table);

inline bool far_equal(FarPointer a, FarPointer b) { return a.selector == b.selector && a.offset == b.offset; }

}  // namespace pc
