// The slideshow executable: the show's program on the software PC.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/common/options.h"
#include "host/common/png.h"
#include "host/common/trace_file.h"
#include "machine/pc.h"
#include "slideshow/slideshow.h"

namespace {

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

    // Only the headless mode exists so far; without --headless it is the same.
    auto machine = pc::pc_create(host::options_config(options, std::getenv("ULTRASND")));
    host::TraceFile trace;
    if (!options.trace_path.empty()) {
        std::string error;
        if (!host::trace_file_open(trace, options.trace_path, error)) {
            std::fprintf(stderr, "slideshow: %s\n", error.c_str());
            return 2;
        }
        pc::pc_attach_trace(*machine, host::trace_file_sink(trace));
    }
    pc::RunResult result = pc::pc_run(*machine, slideshow_main, host::options_limit_clocks(options));
    int code = finish(*machine, options, result);
    if (!options.trace_path.empty() && !host::trace_file_close(trace)) {
        std::fprintf(stderr, "slideshow: writing the trace failed\n");
        if (code == 0) code = 1;
    }
    return code;
}
