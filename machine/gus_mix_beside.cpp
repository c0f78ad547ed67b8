#include "machine/gus_mix_beside.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace pc {

namespace {

enum class GusBesideKind : uint8_t { fill, mix, out_silence, out_still, out_packed, hand_over };

struct GusBesideOp {
    GusBesideKind kind = GusBesideKind::fill;
    int from = 0;           // fill: first frame; mix: the voice's mark
    int frames = 0;         // fill: end frame; mix and out: frames
    int32_t left = 0;       // fill and out_still: the values
    int32_t right = 0;
    uint32_t active_voices = 0;  // hand_over
    Clock end_clock = 0;         // hand_over
    GusVoice voice{};            // mix
};

// Ops are handed to the thread in batches of about this many, and at most
// a few batches wait: the PC's side runs ahead by a bounded amount.
constexpr size_t kBatchOps = 4096;
constexpr size_t kMaxQueuedBatches = 3;

}  // namespace

struct GusMixBeside {
    GusCard& card;  // DRAM and the sink: read by the thread
    explicit GusMixBeside(GusCard& c) : card(c) {}

    std::vector<GusBesideOp> filling;  // being written down on the PC's side

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<GusBesideOp>> queue;
    std::vector<std::vector<GusBesideOp>> spare;
    bool busy = false;
    bool ending = false;
    std::thread thread;

    // The thread's own.
    std::vector<int32_t> mix = std::vector<int32_t>(2 * static_cast<size_t>(kGusBacklogFrames));
    std::vector<int16_t> pending;
};

namespace {

void beside_run(GusMixBeside& b, const GusBesideOp& op) {
    switch (op.kind) {
    case GusBesideKind::fill:
        gus_fill_frames(b.mix.data() + 2 * op.from, op.frames - op.from, op.left, op.right);
        return;
    case GusBesideKind::mix: {
        GusVoice voice = op.voice;
        gus_mix_voice(voice, b.card.dram.data(), b.mix.data() + 2 * op.from, op.frames);
        return;
    }
    case GusBesideKind::out_silence:
        b.pending.resize(b.pending.size() + 2 * static_cast<size_t>(op.frames), 0);
        return;
    case GusBesideKind::out_still: {
        const size_t used = b.pending.size();
        b.pending.resize(used + 2 * static_cast<size_t>(op.frames));
        gus_fill_frames(b.pending.data() + used, op.frames, static_cast<int16_t>(op.left), static_cast<int16_t>(op.right));
        return;
    }
    case GusBesideKind::out_packed: {
        const size_t used = b.pending.size();
        b.pending.resize(used + 2 * static_cast<size_t>(op.frames));
        gus_pack_frames(b.mix.data(), b.pending.data() + used, op.frames);
        return;
    }
    case GusBesideKind::hand_over:
        if (!b.pending.empty() && b.card.sink) {
            AudioBlock block;
            block.samples = b.pending.data();
            block.frames = b.pending.size() / 2;
            block.active_voices = op.active_voices;
            block.end_clock = op.end_clock;
            b.card.sink(block);
        }
        b.pending.clear();
        return;
    }
}

void beside_loop(GusMixBeside& b) {
    std::unique_lock lock(b.mutex);
    for (;;) {
        b.changed.wait(lock, [&b] { return b.ending || !b.queue.empty(); });
        if (b.queue.empty()) return;
        std::vector<GusBesideOp> batch = std::move(b.queue.front());
        b.queue.pop_front();
        b.busy = true;
        lock.unlock();
        for (const GusBesideOp& op : batch) beside_run(b, op);
        batch.clear();
        lock.lock();
        b.busy = false;
        b.spare.push_back(std::move(batch));
        b.changed.notify_all();
    }
}

void beside_submit(GusMixBeside& b) {
    if (b.filling.empty()) return;
    std::unique_lock lock(b.mutex);
    b.changed.wait(lock, [&b] { return b.queue.size() < kMaxQueuedBatches; });
    b.queue.push_back(std::move(b.filling));
    b.filling.clear();
    if (!b.spare.empty()) {
        b.filling = std::move(b.spare.back());
        b.spare.pop_back();
    }
    b.changed.notify_all();
}

void beside_add(GusMixBeside& b, const GusBesideOp& op) {
    b.filling.push_back(op);
    if (b.filling.size() >= kBatchOps) beside_submit(b);
}

}  // namespace

GusMixBeside* gus_beside_start(GusCard& card) {
    auto* b = new GusMixBeside(card);
    b->filling.reserve(kBatchOps);
    b->thread = std::thread(beside_loop, std::ref(*b));
    return b;
}

void gus_beside_stop(GusMixBeside* b) {
    if (!b) return;
    beside_submit(*b);
    {
        std::lock_guard lock(b->mutex);
        b->ending = true;
    }
    b->changed.notify_all();
    b->thread.join();
    delete b;
}

void gus_beside_fill(GusMixBeside& b, int from, int to, int32_t left, int32_t right) {
    beside_add(b, {.kind = GusBesideKind::fill, .from = from, .frames = to, .left = left, .right = right});
}

void gus_beside_mix(GusMixBeside& b, const GusVoice& voice, int mark, int frames) {
    beside_add(b, {.kind = GusBesideKind::mix, .from = mark, .frames = frames, .voice = voice});
}

void gus_beside_out_silence(GusMixBeside& b, int frames) {
    beside_add(b, {.kind = GusBesideKind::out_silence, .frames = frames});
}

void gus_beside_out_still(GusMixBeside& b, int frames, int16_t left, int16_t right) {
    beside_add(b, {.kind = GusBesideKind::out_still, .frames = frames, .left = left, .right = right});
}

void gus_beside_out_packed(GusMixBeside& b, int frames) {
    beside_add(b, {.kind = GusBesideKind::out_packed, .frames = frames});
}

void gus_beside_hand_over(GusMixBeside& b, uint32_t active_voices, Clock end_clock) {
    beside_add(b, {.kind = GusBesideKind::hand_over, .active_voices = active_voices, .end_clock = end_clock});
}

void gus_beside_drain(GusMixBeside& b) {
    beside_submit(b);
    std::unique_lock lock(b.mutex);
    b.changed.wait(lock, [&b] { return b.queue.empty() && !b.busy; });
}

}  // namespace pc
