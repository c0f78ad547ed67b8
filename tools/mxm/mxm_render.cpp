// mxm render FILE -o OUT: the song played by the program's player, timer
// interrupt and GF1 output on a fresh software PC, as the show plays its
// song, resampled to the output rate and written as WAV or FLAC.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "host/common/trace_file.h"
#include "host/front/audio_resampler.h"
#include "host/front/progress.h"
#include "host/front/record_output.h"
#include "host/song/song_run.h"
#include "host/song/song_ticks.h"
#include "host/common/usage_words.h"
#include "tools/mxm/mxm_commands.h"
#include "tools/mxm/render_post.h"

namespace {

struct RenderOptions {
    std::string input;
    std::string output;
    std::string ticks_path;
    std::string stems_dir;
    std::optional<double> seconds;
    int rate_hz = 44100;
    uint32_t loops = 1;
    double fade_s = 0;
    double gain_db = 0;
    bool mono = false;
};

// The sound on its way to its file: resampled, post-processed and written
// as it comes, so that memory stays bounded whatever the song's length.
struct AudioOut {
    front::RecordOutputPtr file;
    front::AudioResamplerPtr resampler;
    RenderStream post;
    std::vector<int16_t> resampled;
    std::vector<int16_t> finished;
    int channels = 2;
    bool resample_ok = true;
    std::string error;  // the first write failure
};

bool audio_open(AudioOut& a, const std::string& path, const RenderOptions& o) {
    front::RecorderSettings settings;
    settings.path = path;
    settings.audio_rate_hz = o.rate_hz;
    settings.audio_channels = a.channels = o.mono ? 1 : 2;
    a.file = front::record_output_open(settings, a.error);
    if (!a.file) return false;
    a.resampler = front::resampler_create(o.rate_hz);
    RenderPost post;
    post.rate_hz = o.rate_hz;
    post.gain_db = o.gain_db;
    post.fade_s = o.fade_s;
    post.mono = o.mono;
    a.post = render_stream_start(post);
    return true;
}

void audio_write_finished(AudioOut& a) {
    if (a.error.empty() && !a.finished.empty() &&
        !front::record_output_write_audio(*a.file, a.finished.data(), a.finished.size() / size_t(a.channels))) {
        a.error = front::record_output_error(*a.file);
    }
    a.finished.clear();
}

void audio_push(AudioOut& a, const int16_t* samples, size_t frames, uint32_t voices) {
    a.resampled.clear();
    a.resample_ok = front::resampler_push(*a.resampler, samples, frames, voices, a.resampled) && a.resample_ok;
    render_stream_push(a.post, a.resampled.data(), a.resampled.size() / 2, a.finished);
    audio_write_finished(a);
}

bool audio_finish(AudioOut& a) {
    a.resampled.clear();
    front::resampler_flush(*a.resampler, a.resampled);
    render_stream_push(a.post, a.resampled.data(), a.resampled.size() / 2, a.finished);
    render_stream_finish(a.post, a.finished);
    audio_write_finished(a);
    if (a.error.empty() && !front::record_output_finish(*a.file)) a.error = front::record_output_error(*a.file);
    return a.error.empty();
}

// One run of the song into the file at `path`; muted voices are left out
// of the sound. A failure leaves no file: the song's reason in
// result.error, the file's in file_error.
host::SongRunResult render_once(const std::vector<uint8_t>& module, const RenderOptions& o, uint32_t muted_voices,
                                const std::string& label, const std::string& path, host::TraceFile* ticks,
                                std::string& file_error) {
    host::SongRunResult result;
    AudioOut audio;
    if (!audio_open(audio, path, o)) {
        file_error = audio.error;
        return result;
    }
    host::SongRunSettings settings;
    settings.config.gus_muted_voices = muted_voices;
    settings.passes = o.loops;
    settings.seconds = o.seconds;
    if (!o.seconds) settings.tail_seconds = o.fade_s;
    front::Progress progress = front::progress_start(stderr, label);
    host::SongRunCallbacks callbacks;
    callbacks.audio = [&audio](const int16_t* samples, size_t frames, uint32_t voices) {
        audio_push(audio, samples, frames, voices);
    };
    if (ticks) {
        callbacks.tick = [line = host::trace_file_sink(*ticks), first = true](const host::SongTick& t) mutable {
            if (first) line(host::song_ticks_header(uint32_t(t.channels.size())));
            first = false;
            line(host::song_ticks_line(t));
        };
    }
    callbacks.keep_going = [&progress, &audio](pc::Clock song_clock) {
        front::progress_update(progress, song_clock);
        return audio.error.empty();
    };
    result = host::song_run(module, settings, callbacks);
    front::progress_finish(progress, result.song_clocks);
    if (result.ok && !audio.resample_ok) {
        result.ok = false;
        result.error = "the resampler refused the card's rate";
    }
    if (!audio.error.empty()) {
        file_error = audio.error;
        result.ok = false;
    } else if (result.ok && !audio_finish(audio)) {
        file_error = audio.error;
        result.ok = false;
    }
    return result;
}

std::string stem_path(const RenderOptions& o, uint32_t channel) {
    char name[32];
    std::snprintf(name, sizeof name, "channel%02u", channel + 1);
    return (std::filesystem::path(o.stems_dir) / (name + std::filesystem::path(o.output).extension().string())).string();
}

int render_stems(const std::vector<uint8_t>& module, const RenderOptions& o, uint32_t channels) {
    std::error_code ec;
    std::filesystem::create_directories(o.stems_dir, ec);
    if (ec) {
        std::cerr << o.stems_dir << ": the stems folder cannot be made (" << ec.message() << ")\n";
        return kExitInvalidModule;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        const uint32_t others = ~(1u << c);
        const std::string label = "stem " + std::to_string(c + 1) + "/" + std::to_string(channels);
        std::string file_error;
        const host::SongRunResult stem = render_once(module, o, others, label, stem_path(o, c), nullptr, file_error);
        if (!file_error.empty()) {
            std::cerr << "mxm render: " << file_error << "\n";
            return kExitInvalidModule;
        }
        if (!stem.ok) {
            std::cerr << o.input << ": " << stem.error << "\n";
            return kExitInvalidModule;
        }
    }
    return kExitValid;
}

int run_render(const RenderOptions& o) {
    if (!front::record_kind_for_path(o.output) || front::record_kind_has_video(*front::record_kind_for_path(o.output))) {
        std::cerr << "mxm render: " << o.output << ": the output must end in .wav or .flac\n";
        return kExitUsage;
    }
    std::vector<uint8_t> module;
    std::string error;
    if (!mxm_load_song(o.input, module, error)) {
        std::cerr << error << "\n";
        return kExitInvalidModule;
    }
    // The tick lines, like every output, appear only when complete.
    host::TraceFile ticks;
    if (!o.ticks_path.empty() && !host::trace_file_open(ticks, o.ticks_path, error)) {
        std::cerr << "mxm render: " << error << "\n";
        return kExitInvalidModule;
    }
    std::string file_error;
    const host::SongRunResult mix = render_once(module, o, 0, "rendering " + o.input, o.output,
                                                o.ticks_path.empty() ? nullptr : &ticks, file_error);
    if (!file_error.empty()) {
        host::trace_file_discard(ticks);
        std::cerr << "mxm render: " << file_error << "\n";
        return kExitInvalidModule;
    }
    if (!mix.ok) {
        host::trace_file_discard(ticks);
        std::cerr << o.input << ": " << mix.error << "\n";
        return kExitInvalidModule;
    }
    if (!host::trace_file_close(ticks, error)) {
        std::cerr << "mxm render: " << error << "\n";
        return kExitInvalidModule;
    }
    if (mix.no_end) {
        std::cerr << o.input << ": no end of the song within an hour; the render stops there\n";
    }
    std::printf("%s: %llu ticks, %.3f s", o.input.c_str(), static_cast<unsigned long long>(mix.ticks),
                host::song_seconds(mix.song_clocks));
    if (mix.pass_ticks) std::printf(" (one pass %llu ticks)", static_cast<unsigned long long>(mix.pass_ticks));
    std::printf(", %u channels on %u voices\n", mix.channel_count, mix.active_voices);
    if (!o.stems_dir.empty()) return render_stems(module, o, mix.channel_count);
    return kExitValid;
}

}  // namespace

void mxm_add_render(CLI::App& app, MxmRun& run) {
    CLI::App* cmd = app.add_subcommand("render", "Render a song (.mxm, .xm, .mod) to .wav or .flac through the "
                                                 "program's player on the software PC");
    auto o = std::make_shared<RenderOptions>();
    cmd->add_option("FILE", o->input, "the song: an MXM module, or an XM or MOD song imported in memory")->required();
    cmd->add_option("-o,--output", o->output, "the audio file to write (.wav or .flac)")->required();
    cmd->add_option("--seconds", o->seconds, "render this many seconds instead of one pass")
        ->check(host::usage_number(0, kMaxSongSeconds, false, true))->type_name("N");
    cmd->add_option("--rate", o->rate_hz, "output rate in Hz (default 44100)")->check(host::usage_number(8000, 192000, true))->type_name("HZ");
    cmd->add_option("--loops", o->loops, "the song this many times through its restart (default 1)")
        ->check(host::usage_number(1, 100, true))->type_name("N");
    cmd->add_option("--fade", o->fade_s, "fade out over this many seconds at the end instead of a hard stop")
        ->check(host::usage_number(0, 600, false))->type_name("S");
    cmd->add_option("--stems", o->stems_dir, "also write one file per channel, the others muted, into DIR");
    cmd->add_option("--gain", o->gain_db, "gain in dB (default 0)")->check(host::usage_number(-96, 48, false))->type_name("DB");
    cmd->add_flag("--mono", o->mono, "one channel, the mean of left and right");
    cmd->add_option("--ticks", o->ticks_path, "write one line per tick (columns in docs/ticks.md)");
    cmd->callback([&run, o] { run = [o] { return run_render(*o); }; });
}
