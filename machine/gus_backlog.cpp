// GF1 frames due but not yet rendered: each voice mixed up to its own mark,
// so that port accesses which change nothing audible cost no mixing and the
// voices are mixed in long runs between the writes that change them.
#include <algorithm>

#include "machine/gus_card.h"
#include "machine/gus_mix_beside.h"
#include "machine/gus_ramp.h"
#include "machine/gus_voice.h"

namespace pc {

namespace {

bool gus_running(const GusCard& card) { return (card.reset & kGusResetRun) != 0; }

bool gus_heard(const GusCard& card) { return static_cast<bool>(card.sink); }

bool gus_voice_still(const GusVoice& voice) {
    return gus_voice_frozen(voice) && gus_ramp_frozen(voice);
}

bool gus_audible(const GusCard& card) {
    return (card.reset & kGusResetDac) != 0 && (card.mix_control & kGusMixLineOutOff) == 0;
}

// A frozen voice's constant output and the DRAM bytes it reads (its
// interpolation pair), worked out again only where the voice or DRAM has
// changed since the last time.
const GusStillShare& gus_still_share(GusCard& card, uint32_t number, const GusVoice& voice) {
    GusStillShare& share = card.still_shares[number];
    if (share.known && share.control == voice.control && share.pan == voice.pan && share.volume12 == voice.volume12 &&
        share.pos_frac9 == voice.pos_frac9 && share.dram_writes == card.dram_writes) {
        return share;
    }
    share.known = true;
    share.control = voice.control;
    share.pan = voice.pan;
    share.volume12 = voice.volume12;
    share.pos_frac9 = voice.pos_frac9;
    share.dram_writes = card.dram_writes;
    gus_voice_levels(voice, gus_voice_sample(voice, card.dram.data()), share.left, share.right);
    share.watch_low = UINT32_MAX;
    share.watch_high = 0;
    const uint32_t address = voice.pos_frac9 >> kGusFractionBits;
    for (uint32_t sample = address; sample <= address + 1; ++sample) {
        uint32_t first = sample & kGusSampleAddressMask;
        uint32_t last = first;
        if (voice.control & kGusVoice16Bit) {
            first = (sample & kGusBankMask) | ((sample & kGusBankWordMask) << 1);
            last = first + 1;
        }
        share.watch_low = std::min(share.watch_low, first);
        share.watch_high = std::max(share.watch_high, last);
    }
    return share;
}

// Frozen voices put out a constant; sum them once and list the others.
// Without a sink nothing is heard, so only the list is made. Only where the
// backlog has done nothing yet: every voice is still at its start.
void gus_collect_voices(GusCard& card) {
    card.still_left = 0;
    card.still_right = 0;
    card.moving_count = 0;
    const bool heard = gus_heard(card);
    card.groups.fill(GusVoiceGroup::idle);
    card.dram_watch_all = false;
    card.dram_watch_low = UINT32_MAX;
    card.dram_watch_high = 0;
    for (uint32_t number = 0; number < card.active_voices; ++number) {
        const GusVoice& voice = card.voices[number];
        const bool muted = (card.muted_voices >> number) & 1;
        if (!gus_voice_still(voice)) {
            card.groups[number] = GusVoiceGroup::moving;
            card.moving[card.moving_count++] = static_cast<uint8_t>(number);
            card.dram_watch_all = card.dram_watch_all || (heard && !muted);
        } else if (muted || !heard) {
            card.groups[number] = GusVoiceGroup::silent;
        } else {
            const GusStillShare& share = gus_still_share(card, number, voice);
            card.still_left += share.left;
            card.still_right += share.right;
            card.groups[number] = GusVoiceGroup::still;
            card.dram_watch_low = std::min(card.dram_watch_low, share.watch_low);
            card.dram_watch_high = std::max(card.dram_watch_high, share.watch_high);
        }
    }
    card.still_valid = true;
}

// The frames up to `frames` take the still voices' sum as it stands for
// them (a voice leaving the sum does so at its frame), added as they are
// packed.
void gus_backlog_fill(GusCard& card, int frames) {
    if (frames <= card.backlog_filled) return;
    if (card.beside) {
        gus_beside_fill(*card.beside, card.backlog_filled, frames, card.still_left, card.still_right);
    } else {
        gus_add_still_span(card.still_spans, card.backlog_filled, card.still_left, card.still_right);
    }
    card.backlog_filled = frames;
}

// A moving voice's frames from its mark to `frames`.
void gus_backlog_run(GusCard& card, uint32_t number, int frames) {
    const int mark = card.voice_marks[number];
    if (mark >= frames) return;
    GusVoice& voice = card.voices[number];
    if (!gus_heard(card) || ((card.muted_voices >> number) & 1)) {
        gus_advance_voice(voice, frames - mark);
    } else if (card.beside) {
        gus_backlog_fill(card, frames);
        gus_beside_mix(*card.beside, number, voice, mark, frames - mark);
        gus_advance_voice(voice, frames - mark);
        gus_beside_stepped(*card.beside, number, voice);
    } else {
        gus_backlog_fill(card, frames);
        gus_mix_voice(voice, card.dram.data(), card.backlog_mix.data() + 2 * mark, frames - mark);
    }
    card.voice_marks[number] = frames;
    card.controls_steady[number] = -1;
}

// A frozen voice about to change leaves the still sum at the backlog's due
// frame and is mixed on its own from there.
void gus_backlog_release(GusCard& card, uint32_t number, int due) {
    if (card.groups[number] == GusVoiceGroup::still) {
        // Its share as the sum took it: the voice and the bytes it reads
        // have not changed since, or the groups would have been made anew.
        gus_backlog_fill(card, due);
        const GusStillShare& share = card.still_shares[number];
        card.still_left -= share.left;
        card.still_right -= share.right;
    }
    card.groups[number] = GusVoiceGroup::moving;
    card.moving[card.moving_count++] = static_cast<uint8_t>(number);
    card.voice_marks[number] = due;
    card.controls_steady[number] = -1;
    // Moving, it may read any byte from here on, as the groups would say.
    card.dram_watch_all = card.dram_watch_all || (gus_heard(card) && !((card.muted_voices >> number) & 1));
}

void gus_backlog_restart(GusCard& card) {
    card.rendered_frames = card.stretch_frames;
    card.backlog_filled = 0;
    card.still_spans.clear();
    card.voice_marks.fill(0);
    card.controls_steady.fill(-1);
    if (card.regroup) {
        card.still_valid = false;
        card.regroup = false;
    }
}

// Where the backlog's frames go: nowhere without a sink.
int16_t* gus_reserve(GusCard& card, int frames) {
    if (!card.sink) {
        return nullptr;
    }
    const size_t used = card.pending.size();
    card.pending.resize(used + 2 * static_cast<size_t>(frames));
    return card.pending.data() + used;
}

// The backlog's output where the mixing runs beside: written down, counted.
void gus_backlog_out_beside(GusCard& card, int due) {
    if (!card.sink) return;
    card.beside_pending_frames += due;
    if (!gus_running(card) || !gus_audible(card)) {
        gus_beside_out_silence(*card.beside, due);
    } else if (card.backlog_filled == 0) {
        gus_beside_out_still(*card.beside, due, gus_saturate(card.still_left), gus_saturate(card.still_right));
    } else {
        gus_backlog_fill(card, due);
        gus_beside_out_packed(*card.beside, due);
    }
}

}  // namespace

int gus_backlog_frames(const GusCard& card) { return static_cast<int>(card.stretch_frames - card.rendered_frames); }

void gus_backlog_reach_voice(GusCard& card, uint32_t number) {
    if (number >= card.active_voices || !gus_running(card)) {
        return;  // not processed: nothing to catch up
    }
    const int due = gus_backlog_frames(card);
    if (due == 0) {
        // Nothing done yet in this backlog: every voice stands at its start;
        // the groups are made anew when they are first needed.
        card.still_valid = false;
        return;
    }
    if (!card.still_valid) {
        gus_collect_voices(card);
    }
    if (card.groups[number] == GusVoiceGroup::moving) {
        gus_backlog_run(card, number, due);
    } else {
        gus_backlog_release(card, number, due);
    }
}

// Without a sink nothing reads DRAM that anyone hears (stepping never
// does); frozen voices read only their pair.
bool gus_backlog_hears_dram(GusCard& card, uint32_t address) {
    if (!gus_heard(card)) {
        return false;
    }
    if (!card.still_valid) {
        gus_collect_voices(card);
    }
    return card.dram_watch_all || (address >= card.dram_watch_low && address <= card.dram_watch_high);
}

// Without a sink, stepping is all a voice's frames cost, so this is also how
// the backlog's voices are stepped there.
GusVoice gus_voice_now(const GusCard& card, uint32_t number) {
    GusVoice voice = card.voices[number];
    if (number < card.active_voices && gus_running(card)) {
        gus_advance_voice(voice, gus_backlog_frames(card) - card.voice_marks[number]);
    }
    return voice;
}

void gus_backlog_render(GusCard& card) {
    const int due = gus_backlog_frames(card);
    if (due == 0) {
        return;
    }
    int16_t* out = card.beside ? nullptr : gus_reserve(card, due);
    if (!gus_running(card)) {
        // Held in reset: nothing is processed, the DAC gets nothing.
        if (out != nullptr) gus_fill_frames(out, due, 0, 0);
        if (card.beside) gus_backlog_out_beside(card, due);
        gus_backlog_restart(card);
        return;
    }
    if (!card.still_valid) {
        gus_collect_voices(card);
    }
    for (int index = 0; index < card.moving_count; ++index) {
        const uint8_t number = card.moving[index];
        gus_backlog_run(card, number, due);
        if (gus_voice_still(card.voices[number])) {
            card.regroup = true;
        }
    }
    if (card.beside) gus_backlog_out_beside(card, due);
    if (out != nullptr) {
        if (!gus_audible(card)) {
            gus_fill_frames(out, due, 0, 0);
        } else if (card.backlog_filled == 0) {
            // Nothing moved: every frame is the still sum.
            gus_fill_frames(out, due, gus_saturate(card.still_left), gus_saturate(card.still_right));
        } else {
            gus_backlog_fill(card, due);
            gus_pack_spans(card.backlog_mix.data(), out, due, card.still_spans);
        }
    }
    // Frames mixed and not packed (nothing heard, or no sink) leave the
    // accumulators clear for the next backlog.
    if (card.backlog_filled > 0 && (out == nullptr || !gus_audible(card)) && !card.beside) {
        gus_fill_frames(card.backlog_mix.data(), due, 0, 0);
    }
    gus_backlog_restart(card);
}

}  // namespace pc
