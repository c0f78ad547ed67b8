// The card slot's life cycle.
#include "machine/card_slot.h"

namespace pc {

void slot_insert(CardSlot& slot, uint16_t base_port, Clock now) {
    slot_remove(slot);
    slot.card = gus_create(now);
    slot.base_port = base_port;
}

void slot_remove(CardSlot& slot) {
    if (slot.card) gus_destroy(slot.card);
    slot.card = nullptr;
}

}  // namespace pc
