// Terminal progress line.
#include "host/front/progress.h"

#include <unistd.h>

#include "host/front/av_timing.h"

namespace front {

namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);

void show(Progress& p, pc::Clock now, std::chrono::steady_clock::time_point at) {
    const double real_s = std::chrono::duration<double>(at - p.started).count();
    std::fprintf(p.out, "\r%s\033[K", progress_text(p.label, clock_to_seconds(now), real_s).c_str());
    std::fflush(p.out);
    p.last_shown = at;
    p.shown = true;
}
}  // namespace

Progress progress_start(std::FILE* stream, std::string label) {
    Progress p;
    p.out = stream && isatty(fileno(stream)) ? stream : nullptr;
    p.label = std::move(label);
    p.started = std::chrono::steady_clock::now();
    p.last_shown = p.started;
    return p;
}

void progress_update(Progress& p, pc::Clock now) {
    if (!p.out) return;
    const auto at = std::chrono::steady_clock::now();
    if (at - p.last_shown >= kRedrawInterval) show(p, now, at);
}

void progress_finish(Progress& p, pc::Clock now) {
    if (!p.out) return;
    show(p, now, std::chrono::steady_clock::now());
    std::fputc('\n', p.out);
    p.out = nullptr;
}

std::string progress_text(const std::string& label, double virtual_s, double real_s) {
    char text[160];
    if (real_s > 0) {
        std::snprintf(text, sizeof text, "%s: %.1f s, %.1fx real time", label.c_str(), virtual_s, virtual_s / real_s);
    } else {
        std::snprintf(text, sizeof text, "%s: %.1f s", label.c_str(), virtual_s);
    }
    return text;
}

}  // namespace front
