#include "machine/gus_mix_beside.h"

#include <atomic>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "machine/host_cpu.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace pc {

namespace {

// The records written down, in a ring that the PC's side fills and the
// thread empties. Each record starts with its kind; all are a multiple of
// four bytes long, so that a wrap marker always fits at the ring's end.
enum class GusBesideKind : uint8_t {
    fill,         // BesideFill
    mix,          // BesideMix: a voice as it stood, then mixed
    mix_on,       // BesideMixOn: the voice the thread already holds, mixed on
    out_silence,  // BesideOut
    out_still,    // BesideOut
    out_packed,   // BesideOut
    hand_over,    // BesideHandOver
    take_sink,    // BesideMark: the card's sink and DRAM read anew
    wrap,         // BesideMark: the next record is at the ring's start
    stop,         // BesideMark: the thread ends
};

struct BesideFill {
    GusBesideKind kind;
    uint8_t unused;
    uint16_t from_frame;
    uint16_t to_frame;
    uint16_t unused2;
    int32_t left;
    int32_t right;
};

struct BesideMixOn {
    GusBesideKind kind;
    uint8_t number;      // the voice
    uint16_t mark;       // its first frame
    uint16_t frames;
    uint16_t unused;
};

struct BesideMix {
    BesideMixOn head;
    GusVoice voice;
};

struct BesideOut {
    GusBesideKind kind;
    uint8_t unused;
    uint16_t frames;
    int16_t left;   // out_still
    int16_t right;
};

struct BesideHandOver {
    GusBesideKind kind;
    uint8_t unused[3];
    uint32_t active_voices;
    Clock end_clock;
};

struct BesideMark {
    GusBesideKind kind;
    uint8_t unused[3];
};

constexpr uint32_t kRecordAlign = 4;
static_assert(sizeof(BesideFill) % kRecordAlign == 0 && sizeof(BesideMixOn) % kRecordAlign == 0 &&
              sizeof(BesideMix) % kRecordAlign == 0 && sizeof(BesideOut) % kRecordAlign == 0 &&
              sizeof(BesideHandOver) % kRecordAlign == 0 && sizeof(BesideMark) == kRecordAlign);
static_assert(kGusBacklogFrames <= UINT16_MAX, "backlog frame numbers are kept in 16 bits");

// 256 KB of records: some milliseconds of the PC's run, so a thread held
// up for a moment does not stop the PC. A spinning thread is told of new
// records every few KB: often enough to keep up closely, rarely enough that
// the telling costs nothing measurable; a sleeping one a quarter ring at a
// time, since each wake-up costs the PC a system call.
constexpr uint32_t kRingBytes = uint32_t{1} << 18;
constexpr uint32_t kPublishSpinningBytes = uint32_t{1} << 11;
constexpr uint32_t kPublishSleepingBytes = kRingBytes / 4;
constexpr uint32_t kReleaseBytes = kRingBytes / 32;  // the thread gives back room this often

// A side with nothing to do spins this long before it sleeps: longer than
// the PC takes between two tellings, so neither side sleeps in a run.
constexpr auto kSpinTime = std::chrono::microseconds(300);
constexpr int kSpinsPerClockRead = 64;

inline void cpu_relax() {
#if defined(__x86_64__)
    _mm_pause();
#endif
}

bool same_voice(const GusVoice& a, const GusVoice& b) {
    return a.control == b.control && a.frequency == b.frequency && a.start_frac9 == b.start_frac9 &&
           a.end_frac9 == b.end_frac9 && a.pos_frac9 == b.pos_frac9 && a.volume12 == b.volume12 &&
           a.ramp_rate == b.ramp_rate && a.ramp_start == b.ramp_start && a.ramp_end == b.ramp_end &&
           a.ramp_control == b.ramp_control && a.ramp_wait_frames == b.ramp_wait_frames && a.pan == b.pan;
}

// Spinning pays only where each busy thread has a processor of its own:
// the PC, the mixing and a writer beside them.
bool spinning_pays() {
    static const bool pays = [] {
#if defined(__linux__)
        // The processors this process may run on (the count of those online
        // would read a file).
        cpu_set_t usable;
        if (sched_getaffinity(0, sizeof usable, &usable) == 0) return CPU_COUNT(&usable) >= 4;
#endif
        return std::thread::hardware_concurrency() >= 4;
    }();
    return pays;
}

// Waits until value differs from `seen`: spinning a while, then asleep,
// with `sleeping` raised so that the other side knows to wake it.
uint32_t await_change(const std::atomic<uint32_t>& value, uint32_t seen, std::atomic<bool>& sleeping) {
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    while (spinning_pays()) {
        for (int i = 0; i < kSpinsPerClockRead; ++i) {
            const uint32_t now = value.load(std::memory_order_acquire);
            if (now != seen) return now;
            cpu_relax();
        }
        if (std::chrono::steady_clock::now() >= until) break;
    }
    sleeping.store(true, std::memory_order_seq_cst);
    uint32_t now = value.load(std::memory_order_seq_cst);
    while (now == seen) {
        value.wait(seen, std::memory_order_seq_cst);
        now = value.load(std::memory_order_seq_cst);
    }
    sleeping.store(false, std::memory_order_relaxed);
    return now;
}

// After a store that the other side may sleep on: wakes it if it sleeps.
void wake_if_asleep(std::atomic<uint32_t>& value, std::atomic<bool>& sleeping) {
    if (sleeping.load(std::memory_order_seq_cst)) value.notify_one();
}

}  // namespace

struct GusMixBeside {
    GusCard& card;  // its sink and DRAM, read by the thread at take_sink records
    std::unique_ptr<uint8_t[]> ring{new uint8_t[kRingBytes]};  // not zeroed: written before read
    explicit GusMixBeside(GusCard& c) : card(c), dram(c.dram.data()) {}

    // The PC's side.
    alignas(kHostCacheLine) uint32_t head = 0;  // bytes written down (wrapping)
    uint32_t published = 0;                 // head as the thread was last told
    uint32_t publish_bytes = spinning_pays() ? kPublishSpinningBytes : kPublishSleepingBytes;
    uint32_t done_seen = 0;                 // the thread's `done` as last read
    bool sink_due = true;                   // the next record starts with take_sink
    uint32_t shadow_valid = 0;              // bit n: shadow[n] is what the thread holds for voice n
    std::array<GusVoice, kGusVoiceCount> shadow{};

    // Between the two sides, each on a line of its own: a store to one
    // does not take the other away from the side that reads it.
    alignas(kHostCacheLine) std::atomic<uint32_t> written{0};  // bytes the thread may carry out
    alignas(kHostCacheLine) std::atomic<uint32_t> done{0};     // bytes the thread has carried out
    alignas(kHostCacheLine) std::atomic<bool> thread_sleeping{false};
    alignas(kHostCacheLine) std::atomic<bool> pc_sleeping{false};

    // The thread's own.
    alignas(kHostCacheLine) const uint8_t* dram;
    AudioSink sink;
    std::array<GusVoice, kGusVoiceCount> voices{};  // as the last mix left them
    std::vector<int32_t> mix = std::vector<int32_t>(2 * static_cast<size_t>(kGusBacklogFrames));  // as backlog_mix
    std::vector<GusStillSpan> spans;
    std::vector<int16_t, GusUninitialised<int16_t>> pending;
    std::thread thread;
};

namespace {

// --- The thread's side.

// Frames mixed and not packed (nothing heard) leave the accumulators
// clear for the next backlog.
void beside_clear(GusMixBeside& b, int frames) {
    if (b.spans.empty()) return;
    gus_fill_frames(b.mix.data(), frames, 0, 0);
    b.spans.clear();
}

int16_t* beside_reserve(GusMixBeside& b, int frames) {
    const size_t used = b.pending.size();
    b.pending.resize(used + 2 * static_cast<size_t>(frames));
    return b.pending.data() + used;
}

template <typename Record>
Record beside_read(const uint8_t* at) {
    Record r;
    std::memcpy(&r, at, sizeof r);
    return r;
}

// Carries out one record; returns its length, 0 for the stop.
uint32_t beside_run(GusMixBeside& b, const uint8_t* at, uint32_t offset) {
    switch (static_cast<GusBesideKind>(*at)) {
    case GusBesideKind::fill: {
        const auto r = beside_read<BesideFill>(at);
        gus_add_still_span(b.spans, r.from_frame, r.left, r.right);
        return sizeof r;
    }
    case GusBesideKind::mix: {
        // The voice straight from the ring to its place: through a copy on
        // the stack, its load would straddle the copy's two stores.
        const auto head = beside_read<BesideMixOn>(at);
        GusVoice& voice = b.voices[head.number];
        std::memcpy(&voice, at + offsetof(BesideMix, voice), sizeof voice);
        gus_mix_voice(voice, b.dram, b.mix.data() + 2 * head.mark, head.frames);
        return sizeof(BesideMix);
    }
    case GusBesideKind::mix_on: {
        const auto r = beside_read<BesideMixOn>(at);
        gus_mix_voice(b.voices[r.number], b.dram, b.mix.data() + 2 * r.mark, r.frames);
        return sizeof r;
    }
    case GusBesideKind::out_silence: {
        const auto r = beside_read<BesideOut>(at);
        beside_clear(b, r.frames);
        gus_fill_frames(beside_reserve(b, r.frames), r.frames, int16_t{0}, int16_t{0});
        return sizeof r;
    }
    case GusBesideKind::out_still: {
        const auto r = beside_read<BesideOut>(at);
        beside_clear(b, r.frames);
        gus_fill_frames(beside_reserve(b, r.frames), r.frames, r.left, r.right);
        return sizeof r;
    }
    case GusBesideKind::out_packed: {
        const auto r = beside_read<BesideOut>(at);
        gus_pack_spans(b.mix.data(), beside_reserve(b, r.frames), r.frames, b.spans);
        b.spans.clear();
        return sizeof r;
    }
    case GusBesideKind::hand_over: {
        const auto r = beside_read<BesideHandOver>(at);
        gus_give_frames(b.sink, b.pending, r.active_voices, r.end_clock);
        return sizeof(BesideHandOver);
    }
    case GusBesideKind::take_sink:
        b.sink = b.card.sink;
        b.dram = b.card.dram.data();
        return sizeof(BesideMark);
    case GusBesideKind::wrap: return kRingBytes - offset;
    case GusBesideKind::stop: return 0;
    }
    return 0;
}

void beside_loop(GusMixBeside& b) {
    b.pending.reserve(2 * static_cast<size_t>(kGusBacklogFrames));
    uint32_t tail = 0;
    auto release = [&b, &tail] {
        b.done.store(tail, std::memory_order_seq_cst);
        wake_if_asleep(b.done, b.pc_sleeping);
    };
    for (;;) {
        const uint32_t end = await_change(b.written, tail, b.thread_sleeping);
        uint32_t released = tail;
        while (tail != end) {
            const uint32_t offset = tail & (kRingBytes - 1);
            const uint32_t length = beside_run(b, b.ring.get() + offset, offset);
            if (length == 0) return;
            tail += length;
            // A PC waiting for room gets it as it comes, not after the whole run.
            if (tail - released >= kReleaseBytes) {
                release();
                released = tail;
            }
        }
        release();
    }
}

// --- The PC's side.

void beside_publish(GusMixBeside& b) {
    if (b.published == b.head) return;
    b.written.store(b.head, std::memory_order_seq_cst);
    b.published = b.head;
    wake_if_asleep(b.written, b.thread_sleeping);
}

// Room for `bytes` contiguous bytes at the head, a wrap marker written
// first where the ring's end would cut them.
uint8_t* beside_room(GusMixBeside& b, uint32_t bytes) {
    const uint32_t offset = b.head & (kRingBytes - 1);
    const uint32_t to_end = kRingBytes - offset;
    const uint32_t needed = bytes <= to_end ? bytes : to_end + bytes;
    while (b.head - b.done_seen + needed > kRingBytes) {
        beside_publish(b);
        b.done_seen = await_change(b.done, b.done_seen, b.pc_sleeping);
    }
    if (bytes > to_end) {
        b.ring[offset] = static_cast<uint8_t>(GusBesideKind::wrap);
        b.head += to_end;
        return b.ring.get();
    }
    return b.ring.get() + offset;
}

template <typename Record>
void beside_add(GusMixBeside& b, const Record& r) {
    if (b.sink_due) [[unlikely]] {
        b.sink_due = false;
        beside_add(b, BesideMark{GusBesideKind::take_sink, {}});
    }
    std::memcpy(beside_room(b, sizeof r), &r, sizeof r);
    b.head += sizeof r;
    if (b.head - b.published >= b.publish_bytes) beside_publish(b);
}

// Waits until the thread has carried out every record written down.
void beside_wait_done(GusMixBeside& b) {
    beside_publish(b);
    while (b.done_seen != b.head) b.done_seen = await_change(b.done, b.done_seen, b.pc_sleeping);
}

}  // namespace

GusMixBeside* gus_beside_start(GusCard& card) {
    auto* b = new GusMixBeside(card);
    b->thread = std::thread(beside_loop, std::ref(*b));
    return b;
}

void gus_beside_stop(GusMixBeside* b) {
    if (!b) return;
    beside_add(*b, BesideMark{GusBesideKind::stop, {}});
    beside_publish(*b);
    b->thread.join();
    delete b;
}

void gus_beside_fill(GusMixBeside& b, int from, int to, int32_t left, int32_t right) {
    assert(from >= 0 && to <= kGusBacklogFrames);
    beside_add(b, BesideFill{GusBesideKind::fill, 0, static_cast<uint16_t>(from), static_cast<uint16_t>(to), 0,
                             left, right});
}

// The voice's whole state goes over only where it is not what the thread's
// own mixing left it at: most runs of a voice go on from the last.
void gus_beside_mix(GusMixBeside& b, uint32_t number, const GusVoice& before, int mark, int frames) {
    assert(number < kGusVoiceCount && mark >= 0 && mark + frames <= kGusBacklogFrames);
    const BesideMixOn head{GusBesideKind::mix_on, static_cast<uint8_t>(number), static_cast<uint16_t>(mark),
                           static_cast<uint16_t>(frames), 0};
    const uint32_t bit = uint32_t{1} << number;
    if ((b.shadow_valid & bit) && same_voice(b.shadow[number], before)) {
        beside_add(b, head);
    } else {
        BesideMix r{head, before};
        r.head.kind = GusBesideKind::mix;
        beside_add(b, r);
        b.shadow_valid |= bit;
    }
}

void gus_beside_stepped(GusMixBeside& b, uint32_t number, const GusVoice& voice) { b.shadow[number] = voice; }

void gus_beside_out_silence(GusMixBeside& b, int frames) {
    beside_add(b, BesideOut{GusBesideKind::out_silence, 0, static_cast<uint16_t>(frames), 0, 0});
}

void gus_beside_out_still(GusMixBeside& b, int frames, int16_t left, int16_t right) {
    beside_add(b, BesideOut{GusBesideKind::out_still, 0, static_cast<uint16_t>(frames), left, right});
}

void gus_beside_out_packed(GusMixBeside& b, int frames) {
    beside_add(b, BesideOut{GusBesideKind::out_packed, 0, static_cast<uint16_t>(frames), 0, 0});
}

void gus_beside_hand_over(GusMixBeside& b, uint32_t active_voices, Clock end_clock) {
    beside_add(b, BesideHandOver{GusBesideKind::hand_over, {}, active_voices, end_clock});
}

void gus_beside_drain(GusMixBeside& b) {
    beside_wait_done(b);
    // The card's sink or DRAM may change before the next record.
    b.sink_due = true;
}

}  // namespace pc
