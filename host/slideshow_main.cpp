// The slideshow executable: the show's program on the software PC.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "host/common/asked_alone.h"
#include "host/common/options.h"
#include "host/common/output_file.h"
#include "host/common/png.h"
#include "host/common/signals.h"
#include "host/common/song_slot.h"
#include "host/common/song_title.h"
#include "host/common/trace_file.h"
#include "host/common/version.h"
#include "host/front/front_run.h"
#include "machine/pc.h"
#include "slideshow/slideshow.h"

namespace {

// Also returned when the module cannot be loaded and when memory runs out. As an output failure it
// only replaces a code of 0, so a program's own non-zero code survives.
constexpr int kOutputErrorExitCode = 1;
constexpr int kUsageExitCode = 2;
constexpr const char* kShowTitle = "One Day on the Island";

front::FrontOptions front_options(const host::Options& options) {
    front::FrontOptions f;
    f.headless = options.headless;
    f.record_path = options.record_path;
    f.frames_dir = options.frames_dir;
    f.timeline_path = options.timeline_path;
    f.window_shot_path = options.window_shot_path;
    f.width = options.width;
    f.height = options.height;
    // Without a display, a run that asked for a trace or a screenshot wants
    // those, not a recording in the working directory.
    f.record_without_display = options.trace_path.empty() && options.screenshot_path.empty();
    f.record_format = options.record_format;
    f.gain_db = options.gain_db;
    // Without a module the built-in show is what plays, so its fixed title is used; otherwise the
    // title is found from the module's path.
    f.tags.title = options.module_path.empty() ? kShowTitle : host::song_title(options.module_path);
    f.tags.software = std::string("slideshow ") + slideshow_version();
    return f;
}

// Turns the run's result into an exit code and takes the screenshot, so machine must be the PC
// whose screen the run ended on. Hitting the limit or faulting only adds a message: the code stays
// what the result carried.
int finish(pc::Pc& machine, const host::Options& options, const pc::RunResult& result) {
    int code = result.exit_code;
    if (result.hit_limit) {
        // Reads options.max_seconds without testing it, so hit_limit must come from a run whose
        // limit those same options set.
        std::fprintf(stderr, "slideshow: stopped at the virtual-time limit of %g s\n", *options.max_seconds);
    } else if (result.fault) {
        std::fprintf(stderr, "slideshow: fatal program error: %s\n", result.error.c_str());
    }
    if (!options.screenshot_path.empty()) {
        std::vector<uint8_t> rgb(pc::kScreenRgbBytes);
        pc::pc_screen_rgb(machine, rgb.data());
        std::string error;
        if (!host::png_write_rgb(options.screenshot_path, rgb.data(), pc::kScreenWidth, pc::kScreenHeight, error)) {
            std::fprintf(stderr, "slideshow: %s\n", error.c_str());
            // A program that ended with 3 still returns 3 when the PNG fails; one that ended with
            // 0 returns 1.
            if (code == 0) code = kOutputErrorExitCode;
        }
    }
    return code;
}

// A signal caught at any point ends the run with 128 + N, whatever else
// went wrong since: the outputs were abandoned on the way.
int ended_by_signal() {
    std::fprintf(stderr, "slideshow: interrupted by %s\n", host::signals_name(host::signals_caught()));
    // SIGINT, number 2, gives 130.
    return host::signals_exit_code(0);
}

int run(int argc, char** argv) {
    host::Options options;
    int parsed = host::options_parse(argc, argv, options);
    // Zero also means the run is over, so only a negative value goes on to the show.
    if (parsed >= 0) return parsed;
    // Checked before a song is loaded or a PC built, so an unusable output path costs no run.
    if (const std::string why = host::options_check_outputs(options); !why.empty()) {
        std::fprintf(stderr, "slideshow: %s\n", why.c_str());
        return kUsageExitCode;
    }

    // getenv gives null when the variable is unset, and that null is passed on as it is. The
    // lambdas below hold config by reference, so it must outlive front_run.
    const pc::Config config = host::options_config(options, std::getenv("ULTRASND"));
    if (const std::string why = pc::config_check(config); !why.empty()) {
        std::fprintf(stderr, "slideshow: %s\n", why.c_str());
        return kUsageExitCode;
    }
    if (!options.module_path.empty()) {
        std::string error;
        std::vector<std::string> warnings;
        const bool loaded = host::song_slot_load(options.module_path, error, warnings);
        // Printed before the result is tested, so warnings are seen even when the load then fails.
        for (const std::string& w : warnings) std::fprintf(stderr, "slideshow: %s\n", w.c_str());
        if (!loaded) {
            std::fprintf(stderr, "slideshow: %s\n", error.c_str());
            return kOutputErrorExitCode;
        }
    }
    auto machine = pc::pc_create(config);
    host::TraceFile trace;
    if (!options.trace_path.empty()) {
        std::string error;
        if (!host::trace_file_open(trace, options.trace_path, error)) {
            // A signal can be what made the open fail; it is then reported as the interruption,
            // not as a file error.
            if (host::signals_caught()) return ended_by_signal();
            std::fprintf(stderr, "slideshow: %s\n", error.c_str());
            return kOutputErrorExitCode;
        }
        // A trace that cannot be written ends the run, as a failed recording does.
        pc::pc_attach_trace(*machine, [line = host::trace_file_sink(trace), &trace, pc = machine.get()](std::string_view text) {
            line(text);
            // Tested after each piece of text, so the first failed write asks the PC to stop.
            if (trace.write_errno != 0) pc::pc_request_stop(*pc);
        });
    }
    front::FrontOptions front = front_options(options);
    // Reads the same write_errno as the sink, by reference, so a failure during the run is seen
    // too.
    front.caller_failed = [&trace] { return trace.write_errno != 0; };
    // The show without sinks runs in milliseconds; its end is the recording's.
    front.measure_end = [&config, &options] {
        // Same config and same limit as the real run, on a PC of its own, so measuring leaves
        // *machine untouched.
        auto fresh = pc::pc_create(config);
        return pc::pc_run(*fresh, slideshow_main, host::options_limit_clocks(options)).clock;
    };
    // The window seeks by replaying a fresh PC; the trace follows one run
    // from power-on, so with a trace it does not seek.
    if (options.trace_path.empty()) front.fresh_pc = [&config] { return pc::pc_create(config); };
    const front::FrontResult ran = front::front_run(*machine, config.gus_port.has_value(), slideshow_main, front,
                                                    host::options_limit_clocks(options));
    // Comes before finish, so an interrupted run takes no screenshot and its trace is discarded
    // instead of closed.
    if (host::signals_caught()) {
        host::trace_file_discard(trace);
        return ended_by_signal();
    }
    // After a replay the final screen is on the replayed PC, not on the one created above.
    int code = finish(ran.replayed ? *ran.replayed : *machine, options, ran.run);
    if (!ran.error.empty()) {
        std::fprintf(stderr, "slideshow: %s\n", ran.error.c_str());
        if (code == 0) code = kOutputErrorExitCode;
    }
    if (!options.trace_path.empty()) {
        std::string error;
        // Closing can itself fail, so a trace counts as written only after this. The first
        // non-zero code from the program, screenshot, front end or trace is kept.
        if (!host::trace_file_close(trace, error)) {
            std::fprintf(stderr, "slideshow: %s\n", error.c_str());
            if (code == 0) code = kOutputErrorExitCode;
        }
    }
    // Asked again because a signal may arrive during the screenshot or the trace's closing; it
    // overrides any code gathered so far.
    if (host::signals_caught()) return ended_by_signal();
    return code;
}

// Runs before static constructors, so nothing reached from here may rely on a C++ object with
// dynamic initialisation.
void answer_version_early(int argc, char** argv, char**) { host::version_answer_before_init(argc, argv, "slideshow"); }
// Run by the loader before any static initialisation.
[[gnu::used, gnu::section(".preinit_array")]] void (*answer_version_entry)(int, char**, char**) = answer_version_early;

}  // namespace

int main(int argc, char** argv) {
    // Installed before run, so that a signal during option parsing or loading is caught as well.
    host::signals_install();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // By now run's locals are already destroyed by unwinding. The message is a fixed string,
        // since building one could run out of memory again.
        host::output_abandon_all();
        std::fprintf(stderr, "slideshow: out of memory; the run stops here and writes nothing\n");
        return kOutputErrorExitCode;
    }
}
