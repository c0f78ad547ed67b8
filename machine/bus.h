// The I/O bus: port accesses as the devices see them.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

struct Pc;
struct CardSlot;

// Traced, dispatched to the device at the current clock, one clock each.
uint8_t bus_in8(Pc& pc, uint16_t port);
uint16_t bus_in16(Pc& pc, uint16_t port);
void bus_out8(Pc& pc, uint16_t port, uint8_t value);
void bus_out16(Pc& pc, uint16_t port, uint16_t value);

// A device's side of one byte access: at the current clock, which it then
// moves on by the access's one cycle (so that a card's access can end in a
// jump to the card, nothing kept across it).
using BusReader = uint8_t (*)(Pc& pc, uint16_t port);
using BusWriter = void (*)(Pc& pc, uint16_t port, uint8_t value);

// The untraced 16-bit write: the card takes it whole; other devices see its
// two bytes at port and port + 1 in the same cycle.
void bus_write16(Pc& pc, uint16_t port, uint16_t value);

// The ISA's first 1 KB of ports, looked up instead of decoded on every
// access; the ports above it are decoded each time, by the same rule.
constexpr uint16_t kBusMappedPorts = 0x400;

struct BusMap {
    std::array<BusReader, kBusMappedPorts> readers{};
    std::array<BusWriter, kBusMappedPorts> writers{};
};

// The map made for what is in the slot: again on every change of it.
void bus_map(BusMap& map, const CardSlot& slot);

}  // namespace pc
