// The card slot: routes the card's ports to the GF1 model.
#pragma once

#include <cstdint>

#include "machine/gus_slot.h"

namespace pc {

constexpr uint16_t kCardMixOffset = 0x000;      // mix control
constexpr uint16_t kCardFirstHighOffset = 0x102; // voice select
constexpr uint16_t kCardLastHighOffset = 0x107;  // DRAM data

struct CardSlot {
    GusCard* card = nullptr;  // nullptr = empty slot
    uint16_t base_port = 0;   // the card's base port
};

void slot_insert(CardSlot& slot, uint16_t base_port, Clock now);
void slot_remove(CardSlot& slot);

// Whether the card answers at port; offset receives port - base.
inline bool slot_claims(const CardSlot& slot, uint16_t port, uint16_t& offset) {
    if (!slot.card) return false;
    offset = static_cast<uint16_t>(port - slot.base_port);
    return offset == kCardMixOffset || (offset >= kCardFirstHighOffset && offset <= kCardLastHighOffset);
}

}  // namespace pc
