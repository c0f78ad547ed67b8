// The card slot: what the PC asks of the GF1 card model at its base port.
// Offsets are from the base port: 0x000 and 0x102..0x107.
#pragma once

#include <cstdint>

#include "machine/pc.h"

namespace pc {

struct GusCard;

// A card as the boot-time initialisation leaves it (running, DAC on, 14
// voices, all stopped at volume 0, DRAM cleared, line output on).
GusCard* gus_create(Clock now);
void gus_destroy(GusCard* card);

// Every access lands on the frame due at now: reads see the card as it
// stands then, writes change it from then on.
uint8_t gus_in8(GusCard& card, uint16_t offset, Clock now);
uint16_t gus_in16(GusCard& card, uint16_t offset, Clock now);
void gus_out8(GusCard& card, uint16_t offset, uint8_t value, Clock now);
void gus_out16(GusCard& card, uint16_t offset, uint16_t value, Clock now);

// Renders up to now and hands everything rendered so far to the sink.
void gus_flush(GusCard& card, Clock now);
void gus_set_audio_sink(GusCard& card, AudioSink sink);
// Voices whose sound is left out of the sum (bit n = voice n); they still step.
void gus_set_muted_voices(GusCard& card, uint32_t mask);
// The mixing (and the sink's calls) on a thread of its own: for a card that
// has rendered nothing yet.
void gus_mix_beside(GusCard& card);
// Returns once the sink has had every block handed over so far. With all
// rendered and handed over, the mixing comes back from its thread.
void gus_wait_for_sink(GusCard& card);

}  // namespace pc
