// The I/O bus: port accesses as the devices see them.
#pragma once

#include <cstdint>

namespace pc {

struct Pc;

// Traced, dispatched to the device at the current clock, one clock each.
uint8_t bus_in8(Pc& pc, uint16_t port);
uint16_t bus_in16(Pc& pc, uint16_t port);
void bus_out8(Pc& pc, uint16_t port, uint8_t value);
void bus_out16(Pc& pc, uint16_t port, uint16_t value);

}  // namespace pc
