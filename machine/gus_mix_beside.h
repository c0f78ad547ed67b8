// The card's mixing on a thread of its own. The PC's side steps the voices
// (as it does when nothing listens) and writes down what the mixing would
// do with them; the thread does it, in the same order, into its own
// accumulators and output, and hands the blocks to the sink, which then
// runs on that thread. The frames are the same to the bit: stepping and
// mixing leave a voice in the same state.
#pragma once

#include <cstdint>

#include "machine/gus_card.h"

namespace pc {

struct GusMixBeside;

GusMixBeside* gus_beside_start(GusCard& card);
void gus_beside_stop(GusMixBeside* beside);  // waits for what was handed over

// What the backlog does, in order: accumulators [from, to) set to the still
// sum; voice `number` mixed onto them from its mark (as it stands, before
// stepping), then told where stepping `frames` left it;
// `frames` output frames of silence, of a constant, or packed from the
// accumulators; the output so far handed to the sink.
void gus_beside_fill(GusMixBeside& beside, int from, int to, int32_t left, int32_t right);
void gus_beside_mix(GusMixBeside& beside, uint32_t number, const GusVoice& voice, int mark, int frames);
void gus_beside_stepped(GusMixBeside& beside, uint32_t number, const GusVoice& voice);
void gus_beside_out_silence(GusMixBeside& beside, int frames);
void gus_beside_out_still(GusMixBeside& beside, int frames, int16_t left, int16_t right);
void gus_beside_out_packed(GusMixBeside& beside, int frames);
void gus_beside_hand_over(GusMixBeside& beside, uint32_t active_voices, Clock end_clock);

// Returns once the thread has done everything written down so far: before
// DRAM that a voice may read changes, before the sink changes, and when
// the host wants every block delivered.
void gus_beside_drain(GusMixBeside& beside);

}  // namespace pc
