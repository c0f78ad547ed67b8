// Placeholder card until the GF1 model lands: answers like an empty slot.
#include "machine/gus_slot.h"

namespace pc {

struct GusCard {
    AudioSink sink;
};

GusCard* gus_create(Clock) { return new GusCard{}; }
void gus_destroy(GusCard* card) { delete card; }
uint8_t gus_in8(GusCard&, uint16_t, Clock) { return 0xFF; }
uint16_t gus_in16(GusCard&, uint16_t, Clock) { return 0xFFFF; }
void gus_out8(GusCard&, uint16_t, uint8_t, Clock) {}
void gus_out16(GusCard&, uint16_t, uint16_t, Clock) {}
void gus_flush(GusCard&, Clock) {}
void gus_set_audio_sink(GusCard& card, AudioSink sink) { card.sink = std::move(sink); }

}  // namespace pc
