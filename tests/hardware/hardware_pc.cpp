#include "tests/hardware/hardware_pc.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace hwtest {

namespace {

constexpr uint32_t kBiosTickCount = 0x46C;

std::vector<Event>* recording = nullptr;
uint32_t irq_count = 0;
const std::function<void()>* program_body = nullptr;

Kind kind_of(const char* word) {
    static const struct {
        const char* name;
        Kind kind;
    } names[] = {{"out8", Kind::out8}, {"out16", Kind::out16}, {"in8", Kind::in8},
                 {"in16", Kind::in16}, {"irq", Kind::irq},     {"int", Kind::interrupt}};
    for (const auto& n : names)
        if (std::strcmp(word, n.name) == 0) return n.kind;
    return Kind::other;
}

Event parse(std::string_view line) {
    const std::string text(line);
    Event e;
    char word[16] = {};
    long long clock = 0;
    unsigned a = 0, b = 0;
    const int n = std::sscanf(text.c_str(), "%lld %15s %x %x", &clock, word, &a, &b);
    e.clock = clock;
    e.kind = n >= 2 ? kind_of(word) : Kind::other;
    if (e.kind == Kind::irq) std::sscanf(text.c_str(), "%*s %*s %u", &a);
    e.port = a;
    e.value = b;
    return e;
}

void program_entry() {
    (*program_body)();
    RegisterBlock regs;
    regs.eax = 0x4C00;  // terminate, exit code 0
    platform_interrupt(0x21, regs);
}

}  // namespace

const std::vector<Event>& live_events() { return *recording; }
uint32_t live_irq_count() { return irq_count; }

PlayerState& fresh_state(bool no_card) {
    static PlayerState state;
    std::memset(static_cast<void*>(&state), 0, sizeof state);
    state.max_pit_period = 0x10000;
    state.gus_port = no_card ? 0 : kGusBase;
    state_anchor = &state;
    return state;
}

PcRun run_program(const std::function<void()>& body, const pc::Config& config, std::optional<pc::Clock> limit) {
    PcRun run;
    auto machine = pc_create(config);
    recording = &run.events;
    irq_count = 0;
    pc::pc_attach_trace(*machine, [&run](std::string_view line) {
        run.events.push_back(parse(line));
        irq_count += run.events.back().kind == Kind::irq;
    });
    program_body = &body;
    run.result = pc::pc_run(*machine, program_entry, limit);
    program_body = nullptr;
    recording = nullptr;
    return run;
}

std::vector<Event> card_events(const std::vector<Event>& events, size_t from) {
    std::vector<Event> out;
    for (size_t i = from; i < events.size(); ++i) {
        const Event& e = events[i];
        const bool port_kind = e.kind == Kind::out8 || e.kind == Kind::out16 || e.kind == Kind::in8 || e.kind == Kind::in16;
        const uint32_t offset = e.port - kGusBase;
        if (port_kind && e.port >= kGusBase && (offset == 0 || (offset >= 0x102 && offset <= 0x107))) out.push_back(e);
    }
    return out;
}

uint32_t bios_ticks() {
    uint32_t ticks = 0;
    std::memcpy(&ticks, platform_linear(kBiosTickCount), sizeof ticks);
    return ticks;
}

}  // namespace hwtest
