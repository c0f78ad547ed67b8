// Terminal progress line.
#include "host/front/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "host/front/av_timing.h"

namespace front {

namespace {
// Keeps one status line current on a terminal. progress_start decides once whether there is a
// terminal to draw on; if not, the null stream turns updating and finishing into no-ops. Otherwise
// both draw through show, which measures the terminal afresh, has progress_text compose and
// shorten the line, and overwrites the previous one.
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
// The last column stays empty: a line that fills it wraps on some terminals.
constexpr int kSpareColumns = 1;
constexpr const char* kCut = "...";

size_t screen_length(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;  // continuation bytes take no column
    return n;
}

void show(Progress& p, pc::Clock now, std::chrono::steady_clock::time_point at) {
    const double real_s = std::chrono::duration<double>(at - p.started).count();
    const std::optional<double> total_s = p.total ? std::optional(clock_to_seconds(*p.total)) : std::nullopt;
    const int columns = terminal_columns(fileno(p.out));
    // A width of 0 means no cutting, which is also what an unknown terminal width leads to.
    const std::string text = progress_text(p.label, clock_to_seconds(now), real_s, total_s,
                                           columns > kSpareColumns ? columns - kSpareColumns : 0);
    // The carriage return goes back to the first column, and the escape sequence erases what a
    // longer previous line left behind.
    std::fprintf(p.out, "\r%s\033[K", text.c_str());
    std::fflush(p.out);
    p.last_shown = at;
    p.shown = true;
}

std::string minutes_seconds(double seconds) {
    // Rounds to the nearest second, so 59.6 gives "1:00" and 3725 gives "1:02:05"; negative times
    // become 0.
    const long whole = seconds > 0 ? long(seconds + 0.5) : 0;
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    }
    return text;
}

// What follows the label, most important first.
std::vector<std::string> progress_figures(double virtual_s, double real_s, std::optional<double> total_s) {
    char text[96];
    std::vector<std::string> figures;
    // A speed of 0 stands for unknown: it drops both the time left, which divides by it, and the
    // speed itself.
    const double speed = real_s > 0 ? virtual_s / real_s : 0;
    if (total_s && *total_s > 0) {
        // Held to the total, so running past the end never shows more than the total or a negative
        // time left.
        const double done = std::min(virtual_s, *total_s);
        std::snprintf(text, sizeof text, "%.1f/%.1f s", done, *total_s);
        figures.push_back(text);
        figures.push_back(std::to_string(int(100 * done / *total_s)) + "%");
        if (speed > 0) figures.push_back(minutes_seconds((*total_s - done) / speed) + " left");
    } else {
        std::snprintf(text, sizeof text, "%.1f s", virtual_s);
        figures.push_back(text);
    }
    if (speed > 0) {
        std::snprintf(text, sizeof text, "%.1fx real time", speed);
        figures.push_back(text);
    }
    return figures;
}

std::string joined(const std::vector<std::string>& parts, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += (i ? ", " : "") + parts[i];
    return text;
}

}  // namespace

Progress progress_start(std::FILE* stream, std::string label, std::optional<pc::Clock> total) {
    Progress p;
    p.out = stream && isatty(fileno(stream)) ? stream : nullptr;
    p.label = std::move(label);
    p.total = total;
    p.started = std::chrono::steady_clock::now();
    // Counting from the start delays the first draw by a full interval, so very short work prints
    // only its final line.
    p.last_shown = p.started;
    return p;
}

void progress_update(Progress& p, pc::Clock now) {
    if (!p.out) return;
    const auto at = std::chrono::steady_clock::now();
    if (at - p.last_shown >= kRedrawInterval) show(p, now, at);
}

// Draws whatever the redraw interval says. A known total is replaced by the actual end so that the
// figures agree with it, and clearing out makes later calls do nothing.
void progress_finish(Progress& p, pc::Clock now) {
    if (!p.out) return;
    if (p.total) p.total = now;  // the end, as it came
    show(p, now, std::chrono::steady_clock::now());
    std::fputc('\n', p.out);
    p.out = nullptr;
}

std::string progress_text(const std::string& label, double virtual_s, double real_s, std::optional<double> total_s,
                          int columns) {
    const std::vector<std::string> parts = progress_figures(virtual_s, real_s, total_s);
    const std::string figures = joined(parts, parts.size());
    const std::string whole = label + ": " + figures;
    if (columns <= 0 || int(screen_length(whole)) <= columns) return whole;
    // The label gives way first, keeping its end (the file's name)...
    const int room = columns - int(screen_length(figures)) - 2 - int(screen_length(kCut));
    // With 30 columns of figures in a width of 50, room is 50 - 30 - 2 - 3 = 15 for the label's
    // end. The label is longer than room here, since the whole line did not fit, so the
    // subtraction cannot wrap.
    if (room > 0) return kCut + label.substr(label.size() - size_t(room)) + ": " + figures;
    // ...then the figures from the last.
    for (size_t count = parts.size(); count > 0; --count) {
        const std::string some = joined(parts, count);
        if (int(screen_length(some)) <= columns) return some;
    }
    // Not even the first figure fits, so it is cut mid-text.
    return fit_columns(figures, columns);
}

int terminal_columns(int fd) {
    winsize size{};
    if (!isatty(fd) || ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

std::string fit_columns(const std::string& text, int columns) {
    if (columns <= 0) return {};
    size_t used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // Reached at the first byte of the character that would be one too many, so no UTF-8
        // sequence is split: "abécd" at 3 columns gives "abé", 4 bytes.
        if (used == size_t(columns)) return text.substr(0, i);
        ++used;
    }
    return text;
}

}  // namespace front
