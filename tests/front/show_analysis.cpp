// Picture-change and sound-onset detection for the whole-show tests.
#include "tests/front/show_analysis.h"

#include <algorithm>
#include <cmath>

namespace front_test {

std::vector<double> picture_changes(const ProbedFile& file, double settle_s) {
    std::vector<double> changes;
    double last_change = -1e9;
    for (size_t i = 1; i < file.video_rgb.size(); ++i) {
        if (file.video_rgb[i] == file.video_rgb[i - 1]) continue;
        const double t = file.video_seconds[i];
        if (t - last_change >= settle_s) changes.push_back(t);
        last_change = t;
    }
    return changes;
}

namespace {
// Level over 1 ms windows of the mono sum.
constexpr double kWindowS = 0.001;

double window_level(const std::vector<int16_t>& s, size_t from, size_t frames) {
    double sum = 0;
    const size_t n = s.size() / 2;
    for (size_t i = from; i < std::min(n, from + frames); ++i) {
        const double m = (static_cast<double>(s[2 * i]) + s[2 * i + 1]) / 2;
        sum += m * m;
    }
    return std::sqrt(sum / static_cast<double>(frames));
}
}  // namespace

double sound_onset(const std::vector<int16_t>& s, int rate_hz, double from_s, double search_s) {
    const size_t w = static_cast<size_t>(kWindowS * rate_hz);
    // The level just before: the loudest 1 ms window over the 20 ms before from_s.
    double before = 0;
    for (double t = from_s - 0.02; t < from_s; t += kWindowS) {
        before = std::max(before, window_level(s, static_cast<size_t>(std::max(0.0, t) * rate_hz), w));
    }
    const double threshold = std::max(2 * before, 200.0);
    for (double t = from_s; t < from_s + search_s; t += kWindowS / 4) {
        if (window_level(s, static_cast<size_t>(t * rate_hz), w) > threshold) return t;
    }
    return -1;
}

}  // namespace front_test
