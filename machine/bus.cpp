// The I/O bus: every access is traced, reaches its device at the current
// clock, then the clock moves on by one.
#include "machine/pc_internal.h"

namespace pc {

namespace {

uint8_t device_in8(Pc& pc, uint16_t port) {
    switch (port) {
    case kPicCommandPort:
    case kPicDataPort:
        return pic_read(pc.pic, port);
    case kPitChannel0Port:
    case kPitChannel1Port:
    case kPitChannel2Port:
    case kPitControlPort:
        return pit_read(pc.pit, pc.sched, port);
    case kVgaDacReadIndexPort:
    case kVgaDacWriteIndexPort:
    case kVgaDacDataPort:
    case kVgaInputStatusPort:
        return vga_read(pc.vga, port, pc.sched.now);
    default: {
        uint16_t offset;
        if (slot_claims(pc.slot, port, offset)) return gus_in8(*pc.slot.card, offset, pc.sched.now);
        return 0xFF;  // nothing answers: the bus floats high
    }
    }
}

void device_out8(Pc& pc, uint16_t port, uint8_t value) {
    switch (port) {
    case kPicCommandPort:
    case kPicDataPort:
        return pic_write(pc.pic, port, value);
    case kPitChannel0Port:
    case kPitControlPort:
        return pit_write(pc.pit, pc.sched, port, value);
    case kVgaDacReadIndexPort:
    case kVgaDacWriteIndexPort:
    case kVgaDacDataPort:
        return vga_write(pc.vga, port, value);
    default: {
        uint16_t offset;
        if (slot_claims(pc.slot, port, offset)) gus_out8(*pc.slot.card, offset, value, pc.sched.now);
        return;
    }
    }
}

// A 16-bit access to 8-bit devices: its two bytes at port and port + 1 in
// the same cycle. Out of line, with the traced accesses, so that the card's
// accesses keep no registers.
[[gnu::noinline]] uint16_t bus_in16_bytes(Pc& pc, uint16_t port) {
    return static_cast<uint16_t>(device_in8(pc, port) | device_in8(pc, static_cast<uint16_t>(port + 1)) << 8);
}

[[gnu::noinline]] void bus_out16_bytes(Pc& pc, uint16_t port, uint16_t value) {
    device_out8(pc, port, static_cast<uint8_t>(value));
    device_out8(pc, static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint16_t device_in16(Pc& pc, uint16_t port) {
    uint16_t offset;
    if (slot_claims(pc.slot, port, offset)) return gus_in16(*pc.slot.card, offset, pc.sched.now);
    return bus_in16_bytes(pc, port);
}

void device_out16(Pc& pc, uint16_t port, uint16_t value) {
    uint16_t offset;
    if (slot_claims(pc.slot, port, offset)) return gus_out16(*pc.slot.card, offset, value, pc.sched.now);
    bus_out16_bytes(pc, port, value);
}

[[gnu::noinline]] uint8_t bus_in8_traced(Pc& pc, uint16_t port) {
    const uint8_t value = device_in8(pc, port);
    trace_in8(pc.trace, pc.sched.now, port, value);
    return value;
}

[[gnu::noinline]] uint16_t bus_in16_traced(Pc& pc, uint16_t port) {
    const uint16_t value = device_in16(pc, port);
    trace_in16(pc.trace, pc.sched.now, port, value);
    return value;
}

[[gnu::noinline]] void bus_out8_traced(Pc& pc, uint16_t port, uint8_t value) {
    trace_out8(pc.trace, pc.sched.now, port, value);
    device_out8(pc, port, value);
}

[[gnu::noinline]] void bus_out16_traced(Pc& pc, uint16_t port, uint16_t value) {
    trace_out16(pc.trace, pc.sched.now, port, value);
    device_out16(pc, port, value);
}

}  // namespace

uint8_t bus_in8(Pc& pc, uint16_t port) {
    const uint8_t value = pc.trace.enabled ? bus_in8_traced(pc, port) : device_in8(pc, port);
    ++pc.sched.now;
    return value;
}

void bus_out8(Pc& pc, uint16_t port, uint8_t value) {
    if (pc.trace.enabled) {
        bus_out8_traced(pc, port, value);
    } else {
        device_out8(pc, port, value);
    }
    ++pc.sched.now;
}

uint16_t bus_in16(Pc& pc, uint16_t port) {
    const uint16_t value = pc.trace.enabled ? bus_in16_traced(pc, port) : device_in16(pc, port);
    ++pc.sched.now;
    return value;
}

void bus_out16(Pc& pc, uint16_t port, uint16_t value) {
    if (pc.trace.enabled) {
        bus_out16_traced(pc, port, value);
    } else {
        device_out16(pc, port, value);
    }
    ++pc.sched.now;
}

}  // namespace pc
