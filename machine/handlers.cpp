// Registry of the program's interrupt handlers and the vector table.
#include "machine/handlers.h"

#include "machine/memory.h"

namespace pc {

// Gives host functions guest addresses by their place in a list: registering searches for the
// function first and appends it only if absent, so repeated calls agree, and lookup reverses the
// arithmetic. The third handler gets offset 0x1020.
FarPointer handlers_address(HandlerTable& table, InterruptHandler handler) {
    size_t i = 0;
    while (i < table.handlers.size() && table.handlers[i] != handler) ++i;
    if (i == table.handlers.size()) table.handlers.push_back(handler);
    FarPointer fp;
    fp.selector = kCodeSelector;
    fp.offset = kHandlerOffsetBase + static_cast<uint32_t>(i) * kHandlerOffsetStride;
    return fp;
}

InterruptHandler handlers_lookup(const HandlerTable& table, FarPointer fp) {
    if (fp.selector != kCodeSelector || fp.offset < kHandlerOffsetBase) return nullptr;
    uint32_t rel = fp.offset - kHandlerOffsetBase;
    // An offset between two slots, such as 0x1008, names no handler.
    if (rel % kHandlerOffsetStride != 0) return nullptr;
    size_t i = rel / kHandlerOffsetStride;
    return i < table.handlers.size() ? table.handlers[i] : nullptr;
}

void vectors_power_on(VectorTable& table) {
    for (FarPointer& v : table.vectors) {
        v.selector = kBiosSelector;
        v.offset = kBiosIretOffset;
    }
    // The selector stays the BIOS one set in the loop.
    table.vectors[8].offset = kBiosInt8Offset;
}

}  // namespace pc
