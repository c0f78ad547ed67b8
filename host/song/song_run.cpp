// Runs the song entry on a fresh PC and watches the player from outside:
// after every timer interrupt it reads the state block, finds the ticks,
// the rows and the song's end, and cuts the card's output to the song.
#include "host/song/song_run.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "player/module_check.h"
#include "player/player_state.h"
#include "song/song.h"

namespace host {

namespace {

constexpr pc::Clock kUnknown = -1;

struct HeldBlock {
    std::vector<int16_t> samples;  // interleaved stereo
    pc::Clock end_clock = 0;       // when the last frame was due
    uint32_t active_voices = 14;
    size_t consumed = 0;           // frames already handed on or dropped
};

struct Watcher {
    Watcher(const SongRunSettings& s, const SongRunCallbacks& c, pc::Pc& m, SongRunResult& r)
        : settings(s), callbacks(c), machine(m), result(r) {}
    const SongRunSettings& settings;
    const SongRunCallbacks& callbacks;
    pc::Pc& machine;
    SongRunResult& result;

    bool first_look = true;
    uint32_t countdown_before = 0;     // tick_countdown as the last interrupt left it
    uint64_t ticks_run = 0;
    bool held_valid = false;
    SongTick held;                     // the last tick, until the clock it is heard at is known
    pc::Clock song_start = kUnknown;   // interrupt of tick 2, where tick 1 is heard
    pc::Clock span_end = kUnknown;     // absolute clock where the output ends
    pc::Clock last_irq = 0;
    bool end_pending = false;          // the song's end was met at the last tick
    uint32_t pass = 0;
    std::unordered_set<std::string> rows_seen;  // order, row and loop state of this pass
    std::deque<HeldBlock> blocks;      // being released, on the PC's side
    // Handed over by the card, which may run on a thread of its own.
    std::mutex arrived_mutex;
    std::deque<HeldBlock> arrived;
    std::vector<std::vector<int16_t>> spare;  // released blocks' buffers, for reuse
};

std::string row_key(const PlayerState& s) {
    std::string key(8 + 2 * s.header.channel_count, '\0');
    std::memcpy(key.data(), &s.order, 4);
    std::memcpy(key.data() + 4, &s.row, 4);
    for (uint32_t c = 0; c < s.header.channel_count && c < kChannels; ++c) {
        key[8 + 2 * c] = char(s.channels[c].loop_count);
        key[9 + 2 * c] = char(s.channels[c].loop_row);
    }
    return key;
}

SongTick read_tick(const PlayerState& s, uint64_t number, pc::Clock clock) {
    SongTick t;
    t.number = number;
    t.clock = clock;
    t.order = s.order;
    t.row = s.row;
    t.row_start = s.first_tick != 0;
    t.speed = s.speed;
    t.tick_period = s.tick_period;
    t.global_volume = s.global_volume;
    const uint32_t count = s.header.channel_count < kChannels ? s.header.channel_count : kChannels;
    t.channels.resize(count);
    for (uint32_t c = 0; c < count; ++c) {
        const ChannelState& ch = s.channels[c];
        SongChannel& out = t.channels[c];
        out.note = ch.last_note;
        out.instrument = ch.instrument;
        out.volume = ch.out_volume;
        out.panning = ch.out_panning;
        out.pitch = ch.out_pitch;
        out.frequency = ch.gf1_frequency;
        out.card_volume = ch.gf1_volume;
        out.key_on = ch.key_on != 0;
        out.voice_on = ch.voice_on != 0;
    }
    return t;
}

void set_span_end(Watcher& w, pc::Clock clock) {
    if (w.span_end == kUnknown || clock < w.span_end) w.span_end = clock;
}

// Hands on the held frames due before limit; drops those before the start.
void release_audio(Watcher& w, pc::Clock limit) {
    if (w.song_start == kUnknown) return;
    {
        std::lock_guard lock(w.arrived_mutex);
        for (HeldBlock& b : w.arrived) w.blocks.push_back(std::move(b));
        w.arrived.clear();
    }
    while (!w.blocks.empty()) {
        HeldBlock& b = w.blocks.front();
        const size_t frames = b.samples.size() / 2;
        auto due = [&](size_t j) { return b.end_clock - pc::gus_frames_to_clocks(int64_t(frames - 1 - j), b.active_voices); };
        // Due clocks rise with the frame: the first frame due at or after a clock.
        auto first_due_at = [&](size_t from, pc::Clock clock) {
            size_t lo = from, hi = frames;
            while (lo < hi) {
                const size_t mid = lo + (hi - lo) / 2;
                if (due(mid) < clock) lo = mid + 1; else hi = mid;
            }
            return lo;
        };
        b.consumed = first_due_at(b.consumed, w.song_start);
        const size_t upto = first_due_at(b.consumed, limit);
        if (upto > b.consumed && w.callbacks.audio) {
            w.callbacks.audio(b.samples.data() + 2 * b.consumed, upto - b.consumed, b.active_voices);
        }
        if (upto > b.consumed) w.result.active_voices = b.active_voices;
        b.consumed = upto;
        if (b.consumed < frames) return;
        {
            // Its buffer goes back to the card's side: allocating there and
            // freeing here would contend for the allocator.
            std::lock_guard lock(w.arrived_mutex);
            w.spare.push_back(std::move(b.samples));
        }
        w.blocks.pop_front();
    }
}

void emit_held(Watcher& w, pc::Clock heard_at) {
    if (!w.held_valid) return;
    w.held_valid = false;
    if (w.span_end != kUnknown && heard_at >= w.span_end) return;
    w.held.song_clock = heard_at - w.song_start;
    ++w.result.ticks;
    if (w.callbacks.tick) w.callbacks.tick(w.held);
}

// A row decoded again with the same loop state ends a pass, as does one
// that an earlier subsong plays.
bool pass_ends_here(Watcher& w, const PlayerState& s) {
    if (!s.first_tick) return false;
    if (w.settings.heard_before && w.settings.heard_before(s.order, s.row)) {
        w.rows_seen.clear();
        return true;
    }
    std::string key = row_key(s);
    if (w.rows_seen.insert(key).second) return false;
    w.rows_seen.clear();
    w.rows_seen.insert(std::move(key));
    return true;
}

void on_tick(Watcher& w, const PlayerState& s, pc::Clock irq) {
    ++w.ticks_run;
    if (w.ticks_run == 2) {
        w.song_start = irq;
        if (w.settings.seconds) set_span_end(w, irq + song_clocks_of(*w.settings.seconds));
        set_span_end(w, irq + song_clocks_of(w.settings.max_seconds));
    }
    if (w.end_pending) {
        // The repeated row is heard from this interrupt on: the pass ended here.
        w.end_pending = false;
        if (w.result.passes_done == 1) w.result.pass_ticks = w.ticks_run - 2;
        if (!w.settings.seconds && w.result.passes_done == w.settings.passes) {
            set_span_end(w, irq + song_clocks_of(w.settings.tail_seconds));
        }
    }
    emit_held(w, irq);
    const uint32_t ticks_into_row = w.held.tick_in_row + 1;
    w.held = read_tick(s, w.ticks_run, irq);
    // Counted from the decode, on through the repeats of a pattern delay.
    w.held.tick_in_row = w.held.row_start ? 0 : ticks_into_row;
    if (pass_ends_here(w, s)) {
        ++w.result.passes_done;
        ++w.pass;
        w.end_pending = true;
    }
    w.held.pass = w.pass;
    w.held_valid = true;
}

bool look(Watcher& w) {
    const PlayerState& s = *state_anchor;
    if (w.first_look) {
        w.first_look = false;
        w.countdown_before = s.tick_countdown;
        w.result.channel_count = s.header.channel_count;
        return true;
    }
    // The interrupt ran a tick when it found the countdown used up.
    const bool ticked = w.countdown_before <= s.max_pit_period;
    w.countdown_before = s.tick_countdown;
    w.last_irq = pc::pc_last_irq_clock(w.machine);
    if (ticked) on_tick(w, s, w.last_irq);
    const pc::Clock safe = w.span_end == kUnknown ? w.last_irq : std::min(w.last_irq, w.span_end);
    release_audio(w, safe);
    if (w.span_end != kUnknown && w.last_irq >= w.span_end) {
        if (w.result.passes_done < w.settings.passes && !w.settings.seconds) w.result.no_end = true;
        return false;
    }
    if (w.song_start != kUnknown && w.callbacks.keep_going && !w.callbacks.keep_going(w.last_irq - w.song_start)) {
        w.result.stopped = true;
        set_span_end(w, w.last_irq);
        return false;
    }
    return true;
}

bool look_thunk(void* context) { return look(*static_cast<Watcher*>(context)); }

}  // namespace

SongRunResult song_run(const std::vector<uint8_t>& module, const SongRunSettings& settings,
                       const SongRunCallbacks& callbacks) {
    SongRunResult result;
    const ModuleCheck check = module_check(module.data(), module.size());
    if (!check.ok) {
        result.error = check.fault;
        return result;
    }
    ModuleHeader header;
    std::memcpy(&header, module.data(), sizeof header);
    if (settings.start_order >= header.order_count) {
        result.error = "no order " + std::to_string(settings.start_order) + " to start at";
        return result;
    }
    std::vector<uint8_t> image = module;
    auto machine = pc::pc_create(settings.config);
    if (settings.mix_audio_beside) pc::pc_mix_audio_beside(*machine);
    Watcher w(settings, callbacks, *machine, result);
    pc::pc_attach_audio_sink(*machine, [&w](const pc::AudioBlock& block) {
        if (block.frames == 0) return;
        HeldBlock b;
        {
            std::lock_guard lock(w.arrived_mutex);
            if (!w.spare.empty()) {
                b.samples = std::move(w.spare.back());
                w.spare.pop_back();
            }
        }
        b.samples.assign(block.samples, block.samples + 2 * block.frames);
        b.end_clock = block.end_clock;
        b.active_voices = block.active_voices;
        std::lock_guard lock(w.arrived_mutex);
        w.arrived.push_back(std::move(b));
    });
    song_host = SongHost{image.data(), uint32_t(image.size()), look_thunk, &w, settings.start_order};
    if (callbacks.started) callbacks.started(*machine);
    const pc::RunResult run = pc::pc_run(*machine, song_main);
    pc::pc_wait_for_audio(*machine);
    song_host = SongHost{};
    if (run.fault) {
        result.error = "the program faulted: " + run.error;
        return result;
    }
    if (run.exit_code == int(kSongNotLoaded)) {
        result.error = "the player did not load it";
        return result;
    }
    if (w.span_end == kUnknown) set_span_end(w, w.last_irq);
    release_audio(w, w.span_end);
    result.song_clocks = w.song_start == kUnknown ? 0 : w.span_end - w.song_start;
    result.ok = true;
    return result;
}

}  // namespace host
