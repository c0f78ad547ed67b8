// The 8259 interrupt controller, as far as IRQ 0 goes. After each change
// the CPU is told (cpu_refresh_attention): port accesses look at it only then.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint16_t kPicCommandPort = 0x20;  // OCW2 (EOI) on write
constexpr uint16_t kPicDataPort = 0x21;     // interrupt mask register
constexpr uint8_t kPicNonSpecificEoi = 0x20;  // OCW2: non-specific end of interrupt

struct Pic {
    bool request = false;     // IRR bit 0: an IRQ 0 edge waits for delivery
    bool in_service = false;  // ISR bit 0: IRQ 0 is being serviced
    uint8_t mask = 0;         // IMR, kept for reads; the BIOS leaves IRQ 0 unmasked
    uint64_t lost_edges = 0;  // edges that found a request already waiting
};

// An IRQ 0 edge. One edge waits (also while IRQ 0 is in service); further
// ones are lost until it is delivered.
void pic_raise_irq0(Pic& pic);
// Whether the CPU would take IRQ 0 now if its interrupt flag allowed.
inline bool pic_deliverable(const Pic& pic) { return pic.request && !pic.in_service && !(pic.mask & 1); }
// The CPU acknowledges: the request moves into service.
void pic_acknowledge(Pic& pic);
void pic_write(Pic& pic, uint16_t port, uint8_t value);
uint8_t pic_read(const Pic& pic, uint16_t port);

}  // namespace pc
