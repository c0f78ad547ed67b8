// GF1 output timing: frames due against the PIT clock, and their hand-over.
#include <algorithm>

#include "machine/gus_card.h"
#include "machine/gus_mix_beside.h"

namespace pc {

namespace {

// Bounds the buffer when the PC flushes rarely.
constexpr int64_t kMaxPendingFrames = 1 << 16;

int64_t gus_frames_due(const GusCard& card, Clock now) {
    return gus_clocks_to_frames(now - card.base_clock, card.active_voices);
}

}  // namespace

Clock gus_frame_due_clock(const GusCard& card, int64_t frame) {
    const int64_t numerator = frame * card.active_voices * kGusClocksPerFramePerVoice;
    return card.base_clock + (numerator + kGusFrameDivisor - 1) / kGusFrameDivisor;
}

void gus_rebase(GusCard& card, Clock now) {
    card.base_clock = now;
    card.stretch_frames = 0;
    card.rendered_frames = 0;
    card.next_due_clock = gus_frame_due_clock(card, 1);
}

// The frames due wait in the backlog while it has room and the sink's
// buffer would not yet be handed over; past that they are rendered here,
// in the same blocks as if every access had rendered its frames at once.
void gus_catch_up(GusCard& card, Clock now) {
    if (now < card.next_due_clock) {
        return;
    }
    const int64_t target = gus_frames_due(card, now);
    const int64_t waiting = target - card.rendered_frames;
    const int64_t pending_frames = gus_pending_frames(card);
    if (waiting <= kGusBacklogFrames && pending_frames + waiting < kMaxPendingFrames) {
        card.stretch_frames = target;
    } else {
        gus_render_due(card);
        while (card.stretch_frames < target) {
            int64_t frames = std::min(target - card.stretch_frames, kMaxPendingFrames);
            while (frames > 0) {
                const int64_t piece = std::min<int64_t>(frames, kGusBacklogFrames);
                card.stretch_frames += piece;
                gus_backlog_render(card);
                frames -= piece;
            }
            card.last_due_clock = gus_frame_due_clock(card, card.stretch_frames);
            if (gus_pending_frames(card) >= kMaxPendingFrames) {
                gus_hand_over(card);
            }
        }
    }
    card.next_due_clock = gus_frame_due_clock(card, card.stretch_frames + 1);
}

void gus_render_due(GusCard& card) {
    if (card.rendered_frames == card.stretch_frames) {
        return;
    }
    gus_backlog_render(card);
    card.last_due_clock = gus_frame_due_clock(card, card.stretch_frames);
}

int64_t gus_pending_frames(const GusCard& card) {
    return card.beside ? card.beside_pending_frames : static_cast<int64_t>(card.pending.size() / 2);
}

void gus_hand_over(GusCard& card) {
    if (card.beside) {
        gus_beside_hand_over(*card.beside, card.active_voices, card.last_due_clock);
        card.beside_pending_frames = 0;
        return;
    }
    gus_give_frames(card.sink, card.pending, card.active_voices, card.last_due_clock);
}

void gus_give_frames(const AudioSink& sink, std::vector<int16_t, GusUninitialised<int16_t>>& frames,
                     uint32_t active_voices, Clock end_clock) {
    if (!frames.empty() && sink) {
        AudioBlock block;
        block.samples = frames.data();
        block.frames = frames.size() / 2;
        block.active_voices = active_voices;
        block.end_clock = end_clock;
        sink(block);
    }
    frames.clear();
}

}  // namespace pc
