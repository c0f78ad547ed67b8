/*
 * Turns raw port events into register accesses the tests can compare, and compares raw sequences
 * where exact port order matters. The decoder tracks the last voice and register selected and
 * stamps them on each data access; the describe functions print the result when an expectation
 * fails.
 */
#include <gtest/gtest.h>

#include "tests/hardware/gf1_trace.h"

#include <cstdio>

namespace hwtest {

std::vector<RegAccess> decode_card(const std::vector<Event>& events, size_t from, bool keep_pauses) {
    std::vector<RegAccess> out;
    uint32_t voice = 0, reg = 0;
    size_t from_output = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        // This comes before the filter so that a start index falling on a skipped event, such as
        // an interrupt, is still noticed.
        if (i == from) from_output = out.size();
        const bool port_kind = e.kind == Kind::out8 || e.kind == Kind::out16 || e.kind == Kind::in8 || e.kind == Kind::in16;
        const uint32_t offset = e.port - kGusBase;
        // Ports below the base are rejected explicitly, because the unsigned offset wraps around
        // for them.
        if (!port_kind || e.port < kGusBase || (offset != 0 && (offset < 0x102 || offset > 0x107))) continue;
        const bool write = e.kind == Kind::out8 || e.kind == Kind::out16;
        if (offset == 0x102 && write) {
            // Selections produce no output, only state: writing 5 to 0x102 and 0x89 to 0x103, then
            // reading 0x104, yields one read16 of voice 5, register 0x89.
            voice = e.value;
        } else if (offset == 0x103 && write) {
            reg = e.value;
        } else if (offset == 0x000) {
            out.push_back({Op::mix, voice, 0, e.value});
        } else if (offset == 0x107) {
            if (write) out.push_back({Op::dram_write, voice, reg, e.value});
            else if (keep_pauses) out.push_back({Op::dram_read, voice, reg, e.value});
        } else if (offset == 0x104) {
            out.push_back({write ? Op::write16 : Op::read16, voice, reg, e.value});
        } else if (offset == 0x105) {
            out.push_back({write ? Op::write8 : Op::read8, voice, reg, e.value});
        }
    }
    // The loop never meets a start index at or past the end, and without this line the whole run
    // would be returned instead of nothing.
    if (from >= events.size()) from_output = out.size();
    out.erase(out.begin(), out.begin() + static_cast<long>(from_output));
    return out;
}

std::string describe(const RegAccess& a) {
    // Indexed by the numeric value of Op, so the order must match the enum's.
    static const char* names[] = {"W8", "W16", "R8", "R16", "MIX", "DW", "DR"};
    char text[64];
    std::snprintf(text, sizeof text, "v%u %s %02x=%04x", a.voice, names[static_cast<int>(a.op)], a.reg, a.value);
    return text;
}

std::string describe(const std::vector<RegAccess>& list) {
    std::string text;
    for (const RegAccess& a : list) text += describe(a) + "\n";
    return text;
}

::testing::AssertionResult same_port_sequence(const std::vector<Event>& actual, const std::vector<Event>& expected) {
    const size_t n = std::min(actual.size(), expected.size());
    for (size_t i = 0; i < n; ++i) {
        const Event& a = actual[i];
        const Event& b = expected[i];
        // A script cannot know what the card will return and records 0 for reads, so their values
        // are not compared.
        const bool reads = b.kind == Kind::in8 || b.kind == Kind::in16;
        if (a.kind != b.kind || a.port != b.port || (!reads && a.value != b.value)) {
            return ::testing::AssertionFailure() << "access " << i << ": port " << std::hex << a.port << " value "
                                                 << a.value << " kind " << int(a.kind) << ", expected port " << b.port
                                                 << " value " << b.value << " kind " << int(b.kind);
        }
    }
    // Lengths are checked last, so that a differing access is reported by its index before a mere
    // difference in count.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " accesses, expected " << expected.size();
    return ::testing::AssertionSuccess();
}

}  // namespace hwtest
