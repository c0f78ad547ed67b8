// mxm render FILE -o OUT: the song played by the program's player, timer
// interrupt and GF1 output on a fresh software PC, as the show plays its
// song, resampled to the output rate and written as WAV or FLAC.

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "host/common/output_file.h"
#include "host/common/output_guard.h"
#include "host/common/usage_words.h"
#include "host/common/signals.h"
#include "host/common/song_title.h"
#include "host/common/trace_file.h"
#include "host/common/version.h"
#include "host/front/audio_resampler.h"
#include "host/front/audio_worker.h"
#include "host/front/progress.h"
#include "host/front/record_output.h"
#include "host/song/song_run.h"
#include "host/song/song_subsongs.h"
#include "host/song/song_ticks.h"
#include "tools/mxm/mxm_commands.h"
#include "tools/mxm/render_post.h"

namespace {

// "-" for the output: WAV on standard output.
constexpr const char* kStandardOutput = "-";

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
    uint32_t subsong = 1;  // from 1
    bool all_subsongs = false;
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
    std::atomic<bool> failed = false;  // error is set: read by the PC's side
    front::AudioWorkerPtr worker;      // last: ends before what it writes to
};

void audio_push(AudioOut& a, const int16_t* samples, size_t frames, uint32_t voices);

bool audio_open(AudioOut& a, const std::string& path, const RenderOptions& o) {
    front::RecorderSettings settings;
    settings.path = path;
    if (path == kStandardOutput) settings.kind = front::RecordKind::audio_wav;  // the one kind a pipe can take
    settings.audio_rate_hz = o.rate_hz;
    settings.audio_channels = a.channels = o.mono ? 1 : 2;
    settings.tags.title = host::song_title(o.input);
    settings.tags.software = std::string("mxm ") + slideshow_version();
    a.file = front::record_output_open(settings, a.error);
    if (!a.file) return false;
    a.resampler = front::resampler_create(o.rate_hz);
    RenderPost post;
    post.rate_hz = o.rate_hz;
    post.gain_db = o.gain_db;
    post.fade_s = o.fade_s;
    post.mono = o.mono;
    a.post = render_stream_start(post);
    a.worker = front::audio_worker_start(
        [&a](const int16_t* samples, size_t frames, uint32_t voices) { audio_push(a, samples, frames, voices); });
    return true;
}

void audio_write_finished(AudioOut& a) {
    if (a.error.empty() && !a.finished.empty() &&
        !front::record_output_write_audio(*a.file, a.finished.data(), a.finished.size() / size_t(a.channels))) {
        a.error = front::record_output_error(*a.file);
        a.failed = true;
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
host::SongRunResult render_once(const std::vector<uint8_t>& module, const RenderOptions& o,
                                const host::SongRunSettings& subsong, uint32_t muted_voices, const std::string& label,
                                const std::string& path, host::TraceFile* ticks, std::string& file_error) {
    host::SongRunResult result;
    AudioOut audio;
    if (!audio_open(audio, path, o)) {
        file_error = audio.error;
        return result;
    }
    host::SongRunSettings settings = subsong;
    settings.config.gus_muted_voices = muted_voices;
    settings.mix_audio_beside = true;  // the sound goes to a file as fast as it comes
    settings.passes = o.loops;
    settings.seconds = o.seconds;
    settings.max_seconds = kMaxSongSeconds;
    if (!o.seconds) settings.tail_seconds = o.fade_s;
    // The total for the progress line: a silent run first (the PC plays a
    // song some hundreds of times faster than real time) when it is shown.
    std::optional<pc::Clock> total;
    if (isatty(STDERR_FILENO)) {
        total = o.seconds ? host::song_clocks_of(*o.seconds) : host::song_run(module, settings, {}).song_clocks;
    }
    front::Progress progress = front::progress_start(stderr, label, total);
    host::SongRunCallbacks callbacks;
    callbacks.audio = [&audio](const int16_t* samples, size_t frames, uint32_t voices) {
        front::audio_worker_push(*audio.worker, samples, frames, voices);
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
        return !audio.failed && !host::signals_caught();
    };
    result = host::song_run(module, settings, callbacks);
    front::audio_worker_drain(*audio.worker);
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

// Every output of a run, staged: each is written complete under a name of
// its own beside its target (the stems as a folder), and all are renamed
// into place only once every one is whole. A failure leaves the old files.
struct Staged {
    host::OutputPath mix, ticks, stems;
    ~Staged() {
        host::output_abandon(mix);
        host::output_abandon(ticks);
        host::output_abandon(stems);
    }
};

// Where a writer puts a staged output: its temporary, or the path as given
// when it is written in place (a device or FIFO, whose name is no guide to
// its type).
std::string writer_path(const host::OutputPath& out) { return out.final_path.empty() ? out.requested : out.write_path; }

// A writer's message names the staged file; the user knows the target.
std::string as_requested(std::string message, const host::OutputPath& out) {
    if (out.final_path.empty()) return message;  // written in place, under its own name
    for (size_t at = 0; (at = message.find(out.write_path, at)) != std::string::npos; at += out.requested.size())
        message.replace(at, out.write_path.size(), out.requested);
    return message;
}

std::string stem_path(const RenderOptions& o, const std::string& folder, uint32_t channel) {
    char name[32];
    std::snprintf(name, sizeof name, "channel%02u", channel + 1);
    return (std::filesystem::path(folder) / (name + std::filesystem::path(o.output).extension().string())).string();
}

int render_failed(const std::string& message) {
    if (host::signals_caught()) return host::signals_exit_code(kExitInvalidModule);
    std::cerr << message << "\n";
    return kExitInvalidModule;
}

int render_stems(const std::vector<uint8_t>& module, const RenderOptions& o, const host::SongRunSettings& subsong,
                 uint32_t channels, Staged& staged) {
    for (uint32_t c = 0; c < channels; ++c) {
        if (const std::string why = host::output_over_input(stem_path(o, o.stems_dir, c), {o.input}); !why.empty()) {
            std::cerr << "mxm render: " << why << "\n";
            return kExitUsage;
        }
    }
    for (uint32_t c = 0; c < channels; ++c) {
        const uint32_t others = ~(1u << c);
        const std::string label = "stem " + std::to_string(c + 1) + "/" + std::to_string(channels);
        const std::string path = stem_path(o, staged.stems.write_path, c);
        std::string file_error;
        const host::SongRunResult stem = render_once(module, o, subsong, others, label, path, nullptr, file_error);
        if (!file_error.empty()) {
            return render_failed("mxm render: " + as_requested(file_error, staged.stems));
        }
        if (!stem.ok) return render_failed(o.input + ": " + stem.error);
    }
    return kExitValid;
}

bool commit_all(Staged& staged, std::string& error) {
    return host::output_commit(staged.stems, error) && host::output_commit(staged.ticks, error) &&
           host::output_commit(staged.mix, error);
}

// The refusals that need no song: the output's kind, outputs over the
// input, options that cannot go together. Empty when none applies.
std::string check_outputs(const RenderOptions& o) {
    if (o.output == kStandardOutput) {
        if (o.all_subsongs || !o.stems_dir.empty()) return "-o - writes one stream: not with --all-subsongs or --stems";
        if (isatty(STDOUT_FILENO)) return "-o -: standard output is a terminal; pipe the WAV on (| aplay) or redirect it";
    } else if (!front::record_kind_for_path(o.output) ||
               front::record_kind_has_video(*front::record_kind_for_path(o.output))) {
        return o.output + ": the output must end in .wav or .flac (or be - for WAV on standard output)";
    }
    if (o.all_subsongs && (!o.ticks_path.empty() || !o.stems_dir.empty())) {
        return "--ticks and --stems follow one subsong: not with --all-subsongs";
    }
    for (const std::string* output : {&o.output, &o.ticks_path}) {
        if (std::string why = host::output_over_input(*output, {o.input}); !why.empty()) return why;
    }
    return host::output_extension_mismatch(o.ticks_path, "text");
}

// "song.wav" for subsong 3 of all: "song.3.wav".
std::string subsong_path(const std::string& output, size_t number) {
    const std::filesystem::path path(output);
    return (path.parent_path() / (path.stem().string() + "." + std::to_string(number) + path.extension().string()))
        .string();
}

// One subsong into its staged outputs (the sound, its ticks and stems),
// committed by the caller once every output of the run is whole. The
// summary line goes to standard error when the sound has standard output.
int render_subsong(const std::vector<uint8_t>& module, const RenderOptions& o, const host::SongRunSettings& subsong,
                   const std::string& output, const std::string& label, Staged& staged) {
    std::string error;
    // Standard output is written as it goes, as a pipe is.
    if ((output != kStandardOutput && !host::output_begin(output, staged.mix, error)) ||
        (!o.ticks_path.empty() && !host::output_begin(o.ticks_path, staged.ticks, error)) ||
        (!o.stems_dir.empty() && !host::output_folder_begin(o.stems_dir, staged.stems, error))) {
        return render_failed("mxm render: " + error);
    }
    host::TraceFile ticks;
    if (!o.ticks_path.empty() && !host::trace_file_open(ticks, writer_path(staged.ticks), error)) {
        return render_failed("mxm render: " + as_requested(error, staged.ticks));
    }
    std::string file_error;
    const std::string sound_path = output == kStandardOutput ? output : writer_path(staged.mix);
    const host::SongRunResult mix = render_once(module, o, subsong, 0, "rendering " + label, sound_path,
                                                o.ticks_path.empty() ? nullptr : &ticks, file_error);
    if (!file_error.empty() || !mix.ok) {
        host::trace_file_discard(ticks);
        if (!file_error.empty()) return render_failed("mxm render: " + as_requested(file_error, staged.mix));
        return render_failed(o.input + ": " + mix.error);
    }
    if (!host::trace_file_close(ticks, error)) return render_failed("mxm render: " + as_requested(error, staged.ticks));
    if (host::signals_caught()) return host::signals_exit_code(kExitInvalidModule);
    if (mix.no_end) std::cerr << mxm_hour_message(o.input, mix.passes_done, o.loops, "render") << "\n";
    std::FILE* summary = output == kStandardOutput ? stderr : stdout;
    std::fprintf(summary, "%s: %llu ticks, %.3f s", label.c_str(), static_cast<unsigned long long>(mix.ticks),
                 host::song_seconds(mix.song_clocks));
    if (mix.pass_ticks) std::fprintf(summary, " (one pass %llu ticks)", static_cast<unsigned long long>(mix.pass_ticks));
    std::fprintf(summary, ", %u channels on %u voices\n", mix.channel_count, mix.active_voices);
    if (!o.stems_dir.empty()) return render_stems(module, o, subsong, mix.channel_count, staged);
    return kExitValid;
}

int no_such_subsong(const RenderOptions& o, size_t count) {
    std::cerr << "mxm render: --subsong " << o.subsong << ": " << o.input << " has " << count
              << (count == 1 ? " subsong" : " subsongs") << "\n";
    return kExitUsage;
}

int run_render(const RenderOptions& o) {
    if (const std::string why = check_outputs(o); !why.empty()) {
        std::cerr << "mxm render: " << why << "\n";
        return kExitUsage;
    }
    std::vector<uint8_t> module;
    std::string error;
    if (!mxm_load_song(o.input, module, error)) return render_failed(error);
    // Each subsong's outputs staged; all committed at the end, or none.
    std::deque<Staged> staged;
    const std::string name = o.input == "-" ? "standard input" : o.input;
    if (o.subsong == 1 && !o.all_subsongs) {
        if (const int code = render_subsong(module, o, {}, o.output, name, staged.emplace_back()); code != kExitValid)
            return code;
    } else {
        const host::SubsongList list = host::song_subsongs(module);
        if (!list.ok) return render_failed(o.input + ": " + list.error);
        if (!o.all_subsongs && o.subsong > list.subsongs.size()) return no_such_subsong(o, list.subsongs.size());
        const size_t first = o.all_subsongs ? 0 : o.subsong - 1;
        const size_t end = o.all_subsongs ? list.subsongs.size() : o.subsong;
        for (size_t i = first; i < end && o.all_subsongs; ++i) {
            if (std::string why = host::output_over_input(subsong_path(o.output, i + 1), {o.input}); !why.empty()) {
                std::cerr << "mxm render: " << why << "\n";
                return kExitUsage;
            }
        }
        for (size_t i = first; i < end; ++i) {
            host::SongRunSettings settings;
            host::song_subsong_settings(list, i, settings);
            const std::string output = o.all_subsongs ? subsong_path(o.output, i + 1) : o.output;
            const std::string label = name + " subsong " + std::to_string(i + 1);
            if (const int code = render_subsong(module, o, settings, output, label, staged.emplace_back());
                code != kExitValid)
                return code;
        }
    }
    for (Staged& each : staged) {
        if (!commit_all(each, error)) return render_failed("mxm render: " + error);
    }
    return kExitValid;
}

}  // namespace

void mxm_add_render(CLI::App& app, MxmRun& run) {
    CLI::App* cmd = app.add_subcommand("render", "Render a song (.mxm, .xm, .s3m, .it, .mod) to .wav or .flac through the "
                                                 "program's player on the software PC");
    auto o = std::make_shared<RenderOptions>();
    cmd->add_option("FILE", o->input, "the song: an MXM module, or an XM, S3M, IT or MOD song imported in memory; "
                                      "- reads standard input")
        ->required()->type_name("");
    cmd->add_option("-o,--output", o->output, "the audio file to write (.wav or .flac; - for WAV on standard output)")
        ->required()->type_name("OUT");
    cmd->add_option("--seconds", o->seconds, "render this many seconds (at most 3600) instead of one pass")
        ->check(host::usage_number(0, kMaxSongSeconds, false, true))->type_name("N");
    cmd->add_option("--rate", o->rate_hz, "output rate in Hz, 8000 to 192000 (default 44100)")
        ->check(host::usage_number(8000, 192000, true))->type_name("HZ");
    cmd->add_option("--loops", o->loops,
                    "the song this many times through its restart, 1 to 100 (default 1); a render stops after an "
                    "hour, a song without an end there too, with a message")
        ->check(host::usage_number(1, 100, true))->type_name("N");
    cmd->add_option("--fade", o->fade_s, "fade out over this many seconds at the end, up to 600, instead of a hard stop")
        ->check(host::usage_number(0, 600, false))->type_name("S");
    cmd->add_option("--stems", o->stems_dir, "also write one file per channel, the others muted, into DIR")
        ->type_name("DIR");
    cmd->add_option("--gain", o->gain_db, "gain in dB, -96 to 48 (default 0)")
        ->check(host::usage_number(-96, 48, false))->type_name("DB");
    cmd->add_flag("--mono", o->mono, "one channel, the mean of left and right");
    cmd->add_option("--ticks", o->ticks_path, "write one line per tick (columns in docs/ticks.md)")->type_name("FILE");
    CLI::Option* subsong = cmd->add_option("--subsong", o->subsong, "render subsong N, from 1 (mxm info lists them)")
        ->check(host::usage_number(1, 256, true))->type_name("N");
    cmd->add_flag("--all-subsongs", o->all_subsongs, "render every subsong, one file each: OUT's name, the "
                                                     "subsong's number, OUT's extension (song.2.wav)")
        ->excludes(subsong);
    cmd->callback([&run, o] { run = [o] { return run_render(*o); }; });
}
