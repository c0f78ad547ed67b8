// The DPMI host's services on INT 31h and its extended-memory arena.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace pc {

struct Pc;

constexpr uint16_t kDpmiGetSegmentBase = 0x0006;
constexpr uint16_t kDpmiAllocateBlock = 0x0501;
constexpr uint16_t kDpmiGetPmVector = 0x0204;
constexpr uint16_t kDpmiSetPmVector = 0x0205;
constexpr uint16_t kDpmiErrUnsupported = 0x8001;   // unsupported function
constexpr uint16_t kDpmiErrNoMemory = 0x8013;      // physical memory unavailable
constexpr uint16_t kDpmiErrInvalidValue = 0x8021;  // invalid value (a zero size)
constexpr uint16_t kDpmiErrInvalidSelector = 0x8022;
constexpr uint32_t kDpmiBlockAlign = 16;           // blocks start on a paragraph

struct Dpmi {
    uint32_t arena_used = 0;     // bytes of the arena handed out, from its start
    uint32_t next_handle = 1;    // handle of the next block
};

// The base of one of the fixed selectors; false for any other.
bool selector_base(uint16_t selector, uint32_t& base);
void dpmi_int31(Pc& pc, RegisterBlock& regs);

}  // namespace pc
