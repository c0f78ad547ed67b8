// A fresh PC per test with its trace collected, and small program helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "machine/pc.h"
#include "machine/pc_internal.h"
#include "platform/platform.h"

namespace machine_test {

// One trace line in parsed form; an operand the line lacks stays 0.
struct TraceEntry {
    pc::Clock clock = 0;
    std::string kind;
    uint32_t a = 0;  // port, vector, irq or frame number
    uint32_t b = 0;  // value or eax
};

inline TraceEntry parse_trace_line(const std::string& line) {
    std::istringstream in(line);
    TraceEntry e;
    std::string a, b;
    in >> e.clock >> e.kind >> a >> b;
    // The first operand is decimal for these three kinds and hex for the rest, while the second is
    // always hex: "0 out8 0043 34" gives a = 0x43 and b = 0x34.
    bool hex = e.kind != "irq" && e.kind != "frame" && e.kind != "exit";
    // std::stoul throws on an empty string, so a missing operand must be skipped.
    if (!a.empty()) e.a = static_cast<uint32_t>(std::stoul(a, nullptr, hex ? 16 : 10));
    if (!b.empty()) e.b = static_cast<uint32_t>(std::stoul(b, nullptr, 16));
    return e;
}

class PcTest : public ::testing::Test {
protected:
    // Calling this again in a test replaces the machine and drops the lines collected so far. The
    // sink copies each view into a string, so lines outlast the call.
    void make(const pc::Config& config = pc::Config{}) {
        machine = pc::pc_create(config);
        lines.clear();
        pc::pc_attach_trace(*machine, [this](std::string_view line) { lines.emplace_back(line); });
    }
    void SetUp() override { make(); }
    pc::RunResult run(void (*entry)(), std::optional<pc::Clock> limit = std::nullopt) {
        return pc::pc_run(*machine, entry, limit);
    }
    std::vector<TraceEntry> entries(const std::string& kind) const {
        std::vector<TraceEntry> out;
        for (const std::string& l : lines) {
            TraceEntry e = parse_trace_line(l);
            if (e.kind == kind) out.push_back(e);
        }
        return out;
    }
    std::vector<pc::Clock> irq_clocks() const {
        std::vector<pc::Clock> out;
        for (const TraceEntry& e : entries("irq")) out.push_back(e.clock);
        return out;
    }

    // The null deleter is never called while the pointer is null; make() assigns both together.
    std::unique_ptr<pc::Pc, void (*)(pc::Pc*)> machine{nullptr, nullptr};
    std::vector<std::string> lines;
};

// Program-side helpers, used from inside runs.
inline void program_pit(uint32_t count) {
    // Control word first, then the low and high count bytes: 1000 goes out as 0xE8, 0x03. Bits
    // above 16 are dropped.
    platform_out8(0x43, 0x34);
    platform_out8(0x40, static_cast<uint8_t>(count));
    platform_out8(0x40, static_cast<uint8_t>(count >> 8));
}

inline void set_vector_dos(uint8_t vector, FarPointer fp) {
    RegisterBlock r;
    // DOS function 25h takes the vector in AL and the handler in DS:EDX; vector 8 gives EAX
    // 0x2508.
    r.eax = 0x2500u | vector;
    r.ds = fp.selector;
    r.edx = fp.offset;
    platform_interrupt(0x21, r);
}

[[noreturn]] inline void terminate(uint8_t code) {
    RegisterBlock r;
    r.eax = 0x4C00u | code;
    platform_interrupt(0x21, r);
    // Reached only if the exit call returns, which would otherwise break the noreturn promise.
    std::abort();
}

}  // namespace machine_test
