// The card's port accesses, decoded into register accesses by following the
// voice and register selections, and the port sequences of the driver's
// documented register operations, for comparison.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/hardware/hardware_pc.h"

namespace hwtest {

enum class Op { write8, write16, read8, read16, mix, dram_write, dram_read };

struct RegAccess {
    Op op;
    uint32_t voice;  // selected voice at the time
    uint32_t reg;    // selected register at the time
    uint32_t value;  // written or read
    bool operator==(const RegAccess&) const = default;
};

// The card accesses of a run from event index from on, with the voice and
// register selected before from in force. DRAM reads (the pauses) are
// dropped unless keep_pauses.
std::vector<RegAccess> decode_card(const std::vector<Event>& events, size_t from = 0, bool keep_pauses = false);


std::string describe(const RegAccess& a);
std::string describe(const std::vector<RegAccess>& list);

inline void PrintTo(const RegAccess& a, std::ostream* os) { *os << describe(a); }

// Port-level expectation of the driver's register operations: writes with
// their values, reads by port only.
struct PortScript {
    std::vector<Event> events;
    void out8(uint16_t offset, uint8_t value) { events.push_back({0, Kind::out8, uint32_t(kGusBase + offset), value}); }
    void out16(uint16_t offset, uint16_t value) { events.push_back({0, Kind::out16, uint32_t(kGusBase + offset), value}); }
    void in8(uint16_t offset) { events.push_back({0, Kind::in8, uint32_t(kGusBase + offset), 0}); }
    void pause() {
        for (int i = 0; i < 7; ++i) in8(0x107);
    }
    void select(uint8_t voice) { out8(0x102, voice); }
    void byte(uint8_t reg, uint8_t value) {
        out8(0x103, reg);
        out8(0x105, value);
    }
    void byte_twice(uint8_t reg, uint8_t value) {
        byte(reg, value);
        pause();
        out8(0x105, value);
    }
    void word(uint8_t reg, uint16_t value) {
        out8(0x103, reg);
        out16(0x104, value);
    }
};

// Same kinds and ports in the same order, and the same values for writes.
::testing::AssertionResult same_port_sequence(const std::vector<Event>& actual, const std::vector<Event>& expected);

}  // namespace hwtest
