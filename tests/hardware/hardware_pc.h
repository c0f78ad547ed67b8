// Runs a piece of the program on a fresh software PC and hands back its
// trace as parsed events, for the timer and GF1 driver tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine/pc.h"
#include "player/player_state.h"

namespace hwtest {

constexpr uint16_t kGusBase = 0x240;  // the PC's default card port

enum class Kind { out8, out16, in8, in16, irq, interrupt, other };

struct Event {
    int64_t clock = 0;
    Kind kind = Kind::other;
    uint32_t port = 0;   // port, IRQ number or interrupt vector
    uint32_t value = 0;  // value written or read, or EAX of an interrupt
};

struct PcRun {
    std::vector<Event> events;
    pc::RunResult result;
};

// The trace so far of the run in progress, readable from the program.
const std::vector<Event>& live_events();
// Timer interrupts delivered so far in the run in progress.
uint32_t live_irq_count();

// A zeroed state block behind state_anchor, card at kGusBase unless no_card.
PlayerState& fresh_state(bool no_card = false);

// Runs body as the program's entry, then exits through DOS with code 0.
PcRun run_program(const std::function<void()>& body, const pc::Config& config = {},
                std::optional<pc::Clock> limit = std::nullopt);

// Events of the card's ports only (base + 0x000, base + 0x102..0x107).
std::vector<Event> card_events(const std::vector<Event>& events, size_t from = 0);

// The BIOS tick count (dword at 0x46C), read from the program.
uint32_t bios_ticks();

}  // namespace hwtest
