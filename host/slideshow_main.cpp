// The slideshow executable: the show's program on the software PC.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/common/options.h"
#include "host/common/png.h"
#include "host/common/trace_file.h"
#include "host/front/front_run.h"
#include "machine/pc.h"
#include "slideshow/slideshow.h"

namespace {

// A run ended by SIGINT or SIGTERM, as shells expect.
constexpr int kInterruptedExitCode = 130;

front::FrontOptions front_options(const host::Options& options) {
    front::FrontOptions f;
    f.headless = options.headless;
    f.record_path = options.record_path;
    f.frames_dir = options.frames_dir;
    f.timeline_path = options.timeline_path;
    f.window_shot_path = options.window_shot_path;
    f.width = options.width;
    f.height = options.height;
    return f;
}

int finish(pc::Pc& machine, const host::Options& options, const pc::RunResult& result) {
    int code = result.exit_code;
    if (result.hit_limit) {
        std::fprintf(stderr, "slideshow: stopped at the virtual-time limit of %g s\n", *options.max_seconds);
    } else if (result.fault) {
        std::fprintf(stderr, "slideshow: fatal program error: %s\n", result.error.c_str());
    }
    if (!options.screenshot_path.empty()) {
        std::vector<uint8_t> rgb(320 * 200 * 3);
        pc::pc_screen_rgb(machine, rgb.data());
        std::string error;
        if (!host::png_write_rgb(options.screenshot_path, rgb.data(), 320, 200, error)) {
            std::fprintf(stderr, "slideshow: %s\n", error.c_str());
            if (code == 0) code = 1;
        }
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    host::Options options;
    int parsed = host::options_parse(argc, argv, options);
    if (parsed >= 0) return parsed;

    const pc::Config config = host::options_config(options, std::getenv("ULTRASND"));
    auto machine = pc::pc_create(config);
    host::TraceFile trace;
    if (!options.trace_path.empty()) {
        std::string error;
        if (!host::trace_file_open(trace, options.trace_path, error)) {
            std::fprintf(stderr, "slideshow: %s\n", error.c_str());
            return 2;
        }
        pc::pc_attach_trace(*machine, host::trace_file_sink(trace));
    }
    const front::FrontResult ran = front::front_run(*machine, config.gus_port.has_value(), slideshow_main,
                                                    front_options(options), host::options_limit_clocks(options));
    int code = finish(*machine, options, ran.run);
    if (ran.interrupted) {
        std::fprintf(stderr, "slideshow: interrupted\n");
        code = kInterruptedExitCode;
    } else if (!ran.error.empty()) {
        std::fprintf(stderr, "slideshow: %s\n", ran.error.c_str());
        if (code == 0) code = 1;
    }
    if (!options.trace_path.empty() && !host::trace_file_close(trace)) {
        std::fprintf(stderr, "slideshow: writing the trace failed\n");
        if (code == 0) code = 1;
    }
    return code;
}
