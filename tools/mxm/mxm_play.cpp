// mxm play FILE: the song in real time on the audio device (SDL2), through
// the same run as render, with one terminal line that redraws: order, row,
// time and a level meter per channel. Space pauses, q or Ctrl+C stops.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "host/common/signals.h"
#include "host/front/audio_resampler.h"
#include "host/front/media_module.h"
#include "host/front/progress.h"
#include "host/song/song_run.h"
#include "host/song/song_subsongs.h"
#include "host/common/usage_words.h"
#include "tools/mxm/mxm_commands.h"
#include "tools/mxm/terminal_keys.h"

namespace {

constexpr double kQueueAheadSeconds = 0.15;   // what the device holds before the PC runs on
// Also the longest wait before a key or signal is noticed. It must stay well under the 0.15 s
// queue, or the device could run dry during a nap.
constexpr auto kNap = std::chrono::milliseconds(10);
constexpr auto kRedraw = std::chrono::milliseconds(80);


struct PlayOptions {
    std::string input;
    uint32_t loops = 1;
    std::optional<double> seconds;
    uint32_t subsong = 1;  // from 1
};

// What the terminal line shows for one tick, stamped with its song time so that it can wait until
// the device reaches that moment.
struct Shown {
    pc::Clock song_clock = 0;
    uint32_t order = 0;
    uint32_t row = 0;
    std::vector<uint8_t> levels;  // final volume per channel, 0..128
};

// State shared by the run's callbacks, the key handling and the drawing. It holds only references
// to the media module and the device, so both must outlive it.
struct Player {
    Player(const front::MediaModule& m, front::AudioDevice& d, front::AudioResamplerPtr r)
        : media(m), device(d), resampler(std::move(r)) {}
    const front::MediaModule& media;  // the sound device lives in the media module
    front::AudioDevice& device;
    front::AudioResamplerPtr resampler;
    TerminalKeys* keys = nullptr;
    bool to_terminal = false;
    uint32_t order_count = 0;
    bool paused = false;
    bool quit = false;
    pc::Clock produced = 0;       // song time the PC has reached
    std::deque<Shown> ticks;      // ticks not yet heard, and the one being heard
    // Interleaved stereo samples, two per frame; the buffer is reused from block to block.
    std::vector<int16_t> converted;
    std::chrono::steady_clock::time_point last_draw{};
};

// Rounds up to one of nine glyphs, so any sound at all shows a bar: level 0 gives index 0, 1 gives
// 135 / 128 = 1, 64 gives 4 and 128 gives 8. A level above 128 would index past the table.
std::string meter(const std::vector<uint8_t>& levels) {
    static const char* const kBars[] = {" ", "\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588"};
    std::string text;
    for (uint8_t level : levels) text += kBars[(level * 8 + 127) / 128];
    return text;
}

// The tick being heard now: the PC runs ahead of the device by its queue.
const Shown* heard(Player& p) {
    // With 4410 frames queued at 44100 Hz, the listener is 0.1 s behind the PC, and that much is
    // taken off the produced time.
    const double queued_s = double(p.media.audio_queued_frames(p.device)) / p.media.audio_rate_hz(p.device);
    const pc::Clock now = p.produced - host::song_clocks_of(queued_s);
    while (p.ticks.size() > 1 && p.ticks[1].song_clock <= now) p.ticks.pop_front();
    // Null only until the first tick arrives, since the loop above never drops the last entry.
    return p.ticks.empty() ? nullptr : &p.ticks.front();
}

// Redraws at most once per kRedraw unless forced; a forced draw is for changes that must show at
// once, such as a pause.
void draw(Player& p, bool force) {
    if (!p.to_terminal) return;
    const auto at = std::chrono::steady_clock::now();
    if (!force && at - p.last_draw < kRedraw) return;
    p.last_draw = at;
    const Shown* s = heard(p);
    if (!s) return;
    const double t = host::song_seconds(s->song_clock);
    char head[96];
    // Minutes, then the seconds left over: 75.5 s prints as 1:15.5.
    std::snprintf(head, sizeof head, "order %3u/%u  row %3u  %2d:%04.1f  ", s->order, p.order_count, s->row,
                  int(t) / 60, t - 60 * (int(t) / 60));
    // Paused first, so a narrow terminal still shows it; the line never
    // reaches the last column, where it would wrap at every redraw.
    const std::string line = std::string(p.paused ? "paused  " : "") + head + "|" + meter(s->levels) + "|";
    const int columns = front::terminal_columns(STDOUT_FILENO);
    // The carriage return starts over on the same line, and the escape sequence erases what a
    // longer earlier line left behind. Without a usable width the line goes out uncut.
    std::printf("\r%s\033[K", (columns > 1 ? front::fit_columns(line, columns - 1) : line).c_str());
    // No newline is printed, so a buffered stdout would hold the line back.
    std::fflush(stdout);
}

// Takes every key already waiting, and turns a caught signal into the same quit as q, so that the
// terminal is restored on the normal way out.
void handle_keys(Player& p) {
    if (host::signals_caught()) p.quit = true;
    while (std::optional<char> key = terminal_keys_poll(p.keys)) {
        if (*key == 'q' || *key == 'Q') p.quit = true;
        if (*key == ' ') {
            p.paused = !p.paused;
            p.media.audio_pause(p.device, p.paused);
            draw(p, true);
        }
    }
}

// Runs the PC only as fast as the device plays; holds while paused.
bool pace(Player& p, pc::Clock song_clock) {
    // Set before the keys are handled, because a pause redraws at once and heard() counts back
    // from this time.
    p.produced = song_clock;
    const size_t ahead = size_t(kQueueAheadSeconds * p.media.audio_rate_hz(p.device));
    for (;;) {
        handle_keys(p);
        // False goes back through keep_going and ends the song run.
        if (p.quit) return false;
        // While paused this never breaks, so the PC stands still however short the queue is.
        if (!p.paused && p.media.audio_queued_frames(p.device) <= ahead) break;
        draw(p, false);
        std::this_thread::sleep_for(kNap);
    }
    draw(p, false);
    return true;
}

// Loads the song, opens the device, then runs the PC with callbacks that feed the sound and the
// display. The terminal is touched only once song and device are ready, so the earlier failures
// have nothing to restore.
int run_play(const PlayOptions& o) {
    std::vector<uint8_t> module;
    std::string error;
    if (!mxm_load_song(o.input, module, error)) {
        std::cerr << error << "\n";
        return kExitInvalidModule;
    }
    const front::MediaModule* media = front::media_module(error);
    const auto close = [media](front::AudioDevice* d) { media->audio_close(d); };
    // If there is no media module the pointer is null, and unique_ptr does not call its deleter on
    // null, so close never uses the missing module.
    std::unique_ptr<front::AudioDevice, decltype(close)> device(media ? media->audio_open(44100, error) : nullptr,
                                                                close);
    if (!device) {
        std::cerr << "mxm play: no audio device (" << error << ")\n";
        return kExitInvalidModule;
    }
    // Converts to the rate the device reports, which need not be the 44100 asked for.
    Player p(*media, *device, front::resampler_create(media->audio_rate_hz(*device)));
    // From here on every return must close the keys first.
    p.keys = terminal_keys_open();
    p.to_terminal = isatty(STDOUT_FILENO);
    uint32_t orders = 0;
    // Copies nothing from a module shorter than 8 bytes, which leaves the order count at 0.
    std::memcpy(&orders, module.data() + 4, module.size() >= 8 ? 4 : 0);
    p.order_count = orders;

    host::SongRunSettings settings;
    // Subsong 1 runs on the default settings, without listing the subsongs.
    if (o.subsong > 1) {
        const host::SubsongList list = host::song_subsongs(module);
        if (!list.ok || o.subsong > list.subsongs.size()) {
            terminal_keys_close(p.keys);
            std::cerr << "mxm play: --subsong " << o.subsong << ": " << o.input << " has "
                      << list.subsongs.size() << (list.subsongs.size() == 1 ? " subsong" : " subsongs") << "\n";
            return kExitUsage;
        }
        host::song_subsong_settings(list, o.subsong - 1, settings);
    }
    settings.passes = o.loops;
    settings.seconds = o.seconds;
    settings.max_seconds = kMaxSongSeconds;
    host::SongRunCallbacks callbacks;
    // Cleared before each push, or earlier blocks would be queued again.
    callbacks.audio = [&p](const int16_t* samples, size_t frames, uint32_t voices) {
        p.converted.clear();
        front::resampler_push(*p.resampler, samples, frames, voices, p.converted);
        p.media.audio_queue(p.device, p.converted.data(), p.converted.size() / 2);
    };
    callbacks.tick = [&p](const host::SongTick& t) {
        Shown s{t.song_clock, t.order, t.row, {}};
        // A channel whose voice is off counts as 0 whatever its volume, so its meter goes blank.
        for (const host::SongChannel& c : t.channels) s.levels.push_back(c.voice_on ? c.volume : 0);
        p.ticks.push_back(std::move(s));
    };
    // The run waits inside this call, which is what holds the PC to real time.
    callbacks.keep_going = [&p](pc::Clock song_clock) { return pace(p, song_clock); };
    const host::SongRunResult result = host::song_run(module, settings, callbacks);
    // Only a song that ran to its end plays out the resampler's remainder and the device's queue;
    // after a quit the sound is not waited for.
    if (result.ok && !result.stopped) {
        p.converted.clear();
        front::resampler_flush(*p.resampler, p.converted);
        p.media.audio_queue(p.device, p.converted.data(), p.converted.size() / 2);
        while (!p.quit && p.media.audio_queued_frames(p.device) > 0) {
            handle_keys(p);
            draw(p, false);
            std::this_thread::sleep_for(kNap);
        }
    }
    draw(p, true);
    // Leaves the last drawn line standing, so that messages start on a fresh one.
    if (p.to_terminal) std::printf("\n");
    terminal_keys_close(p.keys);
    if (!result.ok) {
        std::cerr << o.input << ": " << result.error << "\n";
        return kExitInvalidModule;
    }
    if (result.no_end) std::cerr << mxm_hour_message(o.input, result.passes_done, o.loops, "play") << "\n";
    return kExitValid;
}

}  // namespace

void mxm_add_play(CLI::App& app, MxmRun& run) {
    CLI::App* cmd = app.add_subcommand("play", "Play a song (.mxm, .xm, .s3m, .it, .mod) in real time on the audio device; "
                                               "Space pauses, q or Ctrl+C stops");
    // Shared because the parser fills these options after this function has returned; the
    // callback's copy keeps them alive.
    auto o = std::make_shared<PlayOptions>();
    cmd->add_option("FILE", o->input, "the song: an MXM module, or an XM, S3M, IT or MOD song imported in memory; "
                                      "- reads standard input")
        ->required()->type_name("");
    cmd->add_option("--loops", o->loops,
                    "the song this many times through its restart, 1 to 100 (default 1); play stops after an hour, "
                    "a song without an end there too, with a message")
        ->check(host::usage_number(1, 100, true))->type_name("N");
    cmd->add_option("--seconds", o->seconds, "play this many seconds (at most 3600) instead of one pass")
        ->check(host::usage_number(0, kMaxSongSeconds, false, true))->type_name("N");
    cmd->add_option("--subsong", o->subsong, "play subsong N, from 1 (mxm info lists them)")
        ->check(host::usage_number(1, 256, true))->type_name("N");
    // Parsing only stores the run; main starts it afterwards, under its handling of signals and
    // memory.
    cmd->callback([&run, o] { run = [o] { return run_play(*o); }; });
}
