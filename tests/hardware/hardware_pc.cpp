/*
 * Runs a test body on a software PC and turns the trace into events while the body is still
 * running. run_program points the file-level variables at the current run, attaches a callback
 * that parses and appends trace lines, and starts program_entry, which calls the body and then
 * exits through DOS. Since that state is shared, one run must finish before the next begins.
 */
#include "tests/hardware/hardware_pc.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/platform.h"

namespace hwtest {

namespace {

constexpr uint32_t kBiosTickCount = 0x46C;

// Points at the events of the run in progress and is null otherwise, so live_events may only be
// called from within a body.
std::vector<Event>* recording = nullptr;
uint32_t irq_count = 0;
const std::function<void()>* program_body = nullptr;

Kind kind_of(std::string_view word) {
    static const struct {
        std::string_view name;
        Kind kind;
    } names[] = {{"out8", Kind::out8}, {"out16", Kind::out16}, {"in8", Kind::in8},
                 {"in16", Kind::in16}, {"irq", Kind::irq},     {"int", Kind::interrupt}};
    for (const auto& n : names)
        if (word == n.name) return n.kind;
    return Kind::other;
}

// Takes the next space-separated field off the front of line.
std::string_view next_field(std::string_view& line) {
    const size_t space = line.find(' ');
    const std::string_view field = line.substr(0, space);
    // After the last field the line becomes empty, so further calls give empty fields, which
    // number turns into 0.
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    return field;
}

template <typename T>
T number(std::string_view field, int base) {
    // from_chars leaves this 0 when the field has no digits or does not fit T.
    T value = 0;
    std::from_chars(field.data(), field.data() + field.size(), value, base);
    return value;
}

// "<clock> <kind> <fields>": ports, values, vectors and EAX in hex, the
// IRQ number in decimal.
Event parse(std::string_view line) {
    Event e;
    e.clock = number<int64_t>(next_field(line), 10);
    e.kind = kind_of(next_field(line));
    const int base = e.kind == Kind::irq ? 10 : 16;
    e.port = number<uint32_t>(next_field(line), base);
    e.value = number<uint32_t>(next_field(line), 16);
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
    // The one static block is reused, so this also wipes what references from earlier calls see.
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
    // program_entry takes no arguments, so the body reaches it through this pointer, which must be
    // set before pc_run.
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
        // With base 0x240, port 0x342 gives offset 0x102 and is kept, while 0x241 gives 1 and is
        // dropped.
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
