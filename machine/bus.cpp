// The I/O bus: every access is traced, reaches its device at the current
// clock, and the clock moves on by one.
#include "machine/pc_internal.h"

namespace pc {

namespace {

// Carries port reads and writes from the program to the device that answers, and charges one clock
// for each. A byte access picks a handler by port, from the tables for low ports or by decoding
// for the rest; the handler calls the device at the current clock and then advances it. A word
// access asks the card first and otherwise splits into two byte accesses that share a clock. With
// tracing on, the same paths run inside wrappers that record the access.
uint8_t read_nothing(Pc& pc, uint16_t) {
    ++pc.sched.now;
    return 0xFF;  // nothing answers: the bus floats high
}

uint8_t read_pic(Pc& pc, uint16_t port) {
    const uint8_t value = pic_read(pc.pic, port);
    ++pc.sched.now;
    return value;
}

uint8_t read_pit(Pc& pc, uint16_t port) {
    const uint8_t value = pit_read(pc.pit, pc.sched, port);
    ++pc.sched.now;
    return value;
}

uint8_t read_vga(Pc& pc, uint16_t port) {
    const uint8_t value = vga_read(pc.vga, port, pc.sched.now);
    ++pc.sched.now;
    return value;
}

uint8_t read_vga_status(Pc& pc, uint16_t) {
    const uint8_t value = vga_read_status(pc.vga, pc.sched.now);
    ++pc.sched.now;
    return value;
}

// The card never reads the PC's clock but as `now`.
uint8_t read_card(Pc& pc, uint16_t port) {
    // The card is passed the clock of the access, while the shared clock has already moved on by
    // the time the card's code runs.
    return gus_in8(*pc.slot.card, static_cast<uint16_t>(port - pc.slot.base_port), pc.sched.now++);
}

void write_nothing(Pc& pc, uint16_t, uint8_t) { ++pc.sched.now; }

void write_pic(Pc& pc, uint16_t port, uint8_t value) {
    pic_write(pc.pic, port, value);
    // The write may change whether an interrupt can be delivered, and the scheduler only holds a
    // cached answer. Without this refresh a waiting IRQ could go unnoticed by the next check.
    cpu_refresh_attention(pc);
    ++pc.sched.now;
}

void write_pit(Pc& pc, uint16_t port, uint8_t value) {
    pit_write(pc.pit, pc.sched, port, value);
    ++pc.sched.now;
}

void write_vga(Pc& pc, uint16_t port, uint8_t value) {
    vga_write(pc.vga, port, value);
    ++pc.sched.now;
}

void write_card(Pc& pc, uint16_t port, uint8_t value) {
    gus_out8(*pc.slot.card, static_cast<uint16_t>(port - pc.slot.base_port), value, pc.sched.now++);
}

// Who answers a port. Reads and writes differ: some ports answer only one
// way, and a card may sit under the other.
BusReader decode_read(const CardSlot& slot, uint16_t port) {
    switch (port) {
    case kPicCommandPort:
    case kPicDataPort:
        return read_pic;
    case kPitChannel0Port:
    case kPitChannel1Port:
    case kPitChannel2Port:
    case kPitControlPort:
        return read_pit;
    case kVgaDacReadIndexPort:
    case kVgaDacWriteIndexPort:
    case kVgaDacDataPort:
        return read_vga;
    case kVgaInputStatusPort:
        return read_vga_status;  // polled for the retrace
    default: {
        // With a base port of 0x220 the card gets 0x220 and 0x322 to 0x327, and other ports that
        // reach this case read as 0xFF.
        uint16_t offset;
        return slot_claims(slot, port, offset) ? read_card : read_nothing;
    }
    }
}

BusWriter decode_write(const CardSlot& slot, uint16_t port) {
    switch (port) {
    case kPicCommandPort:
    case kPicDataPort:
        return write_pic;
    // Channels 1 and 2 are missing here although reads of them reach the PIT: a write to either
    // goes to the card if it claims the port, and otherwise only costs its clock.
    case kPitChannel0Port:
    case kPitControlPort:
        return write_pit;
    case kVgaDacReadIndexPort:
    case kVgaDacWriteIndexPort:
    case kVgaDacDataPort:
        return write_vga;
    default: {
        uint16_t offset;
        return slot_claims(slot, port, offset) ? write_card : write_nothing;
    }
    }
}

BusReader reader(const Pc& pc, uint16_t port) {
    // The table index must stay below kBusMappedPorts; higher ports give the same answer through
    // the decoder, only more slowly.
    return port < kBusMappedPorts ? pc.bus.readers[port] : decode_read(pc.slot, port);
}

BusWriter writer(const Pc& pc, uint16_t port) {
    return port < kBusMappedPorts ? pc.bus.writers[port] : decode_write(pc.slot, port);
}

// A 16-bit access: the card takes it whole; other devices see its two
// bytes at port and port + 1 in the same cycle. Out of line, with the
// traced accesses, so that the card's accesses keep no registers.
[[gnu::noinline]] uint16_t read_bytes(Pc& pc, uint16_t port) {
    const Clock at = pc.sched.now;
    const uint8_t low = reader(pc, port)(pc, port);
    // The first handler has already advanced the clock. Setting it back lets the second byte see
    // the same time and makes the whole word cost one clock, not two.
    pc.sched.now = at;
    const auto next = static_cast<uint16_t>(port + 1);
    // The second port is looked up on its own, so the two halves may come from different devices.
    // Low 0x34 and high 0x12 give 0x1234.
    return static_cast<uint16_t>(low | reader(pc, next)(pc, next) << 8);
}

[[gnu::noinline]] void write_bytes(Pc& pc, uint16_t port, uint16_t value) {
    const Clock at = pc.sched.now;
    writer(pc, port)(pc, port, static_cast<uint8_t>(value));
    pc.sched.now = at;
    const auto next = static_cast<uint16_t>(port + 1);
    writer(pc, next)(pc, next, static_cast<uint8_t>(value >> 8));
}

uint16_t read16(Pc& pc, uint16_t port) {
    uint16_t offset;
    // Only the first port of the word is tested against the card's ranges.
    if (slot_claims(pc.slot, port, offset)) return gus_in16(*pc.slot.card, offset, pc.sched.now++);
    return read_bytes(pc, port);
}

[[gnu::noinline]] uint8_t bus_in8_traced(Pc& pc, uint16_t port) {
    // Taken before the access, because the handler moves the clock on and the trace must show when
    // the access began.
    const Clock at = pc.sched.now;
    const uint8_t value = reader(pc, port)(pc, port);
    trace_in8(pc.trace, at, port, value);
    return value;
}

[[gnu::noinline]] uint16_t bus_in16_traced(Pc& pc, uint16_t port) {
    const Clock at = pc.sched.now;
    const uint16_t value = read16(pc, port);
    trace_in16(pc.trace, at, port, value);
    return value;
}

[[gnu::noinline]] void bus_out8_traced(Pc& pc, uint16_t port, uint8_t value) {
    // Recorded before the device acts, while the clock is still that of the access.
    trace_out8(pc.trace, pc.sched.now, port, value);
    writer(pc, port)(pc, port, value);
}

[[gnu::noinline]] void bus_out16_traced(Pc& pc, uint16_t port, uint16_t value) {
    trace_out16(pc.trace, pc.sched.now, port, value);
    bus_write16(pc, port, value);
}

}  // namespace

void bus_write16(Pc& pc, uint16_t port, uint16_t value) {
    uint16_t offset;
    if (slot_claims(pc.slot, port, offset)) return gus_out16(*pc.slot.card, offset, value, pc.sched.now++);
    write_bytes(pc, port, value);
}

void bus_map(BusMap& map, const CardSlot& slot) {
    // The slot's claims are fixed into both tables here, so a map built before a card was
    // inserted, moved or removed would still route to the old arrangement.
    for (uint16_t port = 0; port < kBusMappedPorts; ++port) {
        map.readers[port] = decode_read(slot, port);
        map.writers[port] = decode_write(slot, port);
    }
}

uint8_t bus_in8(Pc& pc, uint16_t port) {
    if (pc.trace.enabled) [[unlikely]] return bus_in8_traced(pc, port);
    return reader(pc, port)(pc, port);
}

void bus_out8(Pc& pc, uint16_t port, uint8_t value) {
    if (pc.trace.enabled) [[unlikely]] return bus_out8_traced(pc, port, value);
    writer(pc, port)(pc, port, value);
}

uint16_t bus_in16(Pc& pc, uint16_t port) {
    if (pc.trace.enabled) [[unlikely]] return bus_in16_traced(pc, port);
    return read16(pc, port);
}

void bus_out16(Pc& pc, uint16_t port, uint16_t value) {
    if (pc.trace.enabled) [[unlikely]] return bus_out16_traced(pc, port, value);
    bus_write16(pc, port, value);
}

}  // namespace pc
