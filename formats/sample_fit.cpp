// Fitting samples to the card. The layout decides whether a song fits; the
// lengths of the largest samples are capped at one common length found by
// bisection (water-filling), since the 8-bit layout needs one byte a frame
// plus a guard frame per sample.
#include "formats/sample_fit.h"

#include <algorithm>
#include <cmath>

#include "formats/sample_layout.h"

namespace formats {
namespace {

constexpr size_t kShortestFrames = 64;     // no sample is made shorter than this
constexpr uint64_t kGuardAndBlockBytes = 17;  // a guard frame and up to 16 bytes of block padding

struct SongSamples {
    std::vector<SongSample*> all;  // in instrument order, as the writer lays them out
    std::vector<std::string> labels;
};

SongSamples song_samples(Song& song) {
    SongSamples out;
    for (size_t n = 0; n < song.instruments.size(); ++n) {
        for (size_t s = 0; s < song.instruments[n].samples.size(); ++s) {
            out.all.push_back(&song.instruments[n].samples[s]);
            out.labels.push_back("instrument " + std::to_string(n + 1) + " sample " + std::to_string(s));
        }
    }
    return out;
}

bool fits(const SongSamples& samples) {
    std::vector<const SongSample*> view(samples.all.begin(), samples.all.end());
    std::vector<std::string> scratch;
    return layout_samples(view, samples.labels, scratch).ok;
}

// Frames the layout keeps of a sample: none past its loop's end.
size_t kept_frames(const SongSample& s) {
    if (s.loop == LoopKind::none || s.loop_start >= s.frames.size()) return s.frames.size();
    return std::min<size_t>(s.frames.size(), size_t(s.loop_start) + s.loop_length);
}

// The largest common cap on sample lengths that leaves the 8-bit total within budget.
size_t length_cap(const std::vector<size_t>& lengths, uint64_t budget) {
    size_t low = kShortestFrames, high = *std::max_element(lengths.begin(), lengths.end());
    auto total = [&](size_t cap) {
        uint64_t sum = 0;
        for (size_t l : lengths) sum += std::min(l, cap);
        return sum;
    };
    while (low < high) {
        size_t mid = low + (high - low + 1) / 2;
        if (total(mid) <= budget) low = mid;
        else high = mid - 1;
    }
    return low;
}

// Makes all 16-bit samples 8-bit; returns how many were.
size_t narrow_all(const SongSamples& samples) {
    size_t count = 0;
    for (SongSample* s : samples.all) {
        if (!s->sixteen_bit) continue;
        for (int16_t& f : s->frames) f = int16_t(f >> 8);
        s->sixteen_bit = false;
        ++count;
    }
    return count;
}

// Resamples every sample longer than cap; returns how many, and the lowest ratio in lowest.
size_t shrink_to(const SongSamples& samples, size_t cap, double& lowest) {
    size_t count = 0;
    for (size_t i = 0; i < samples.all.size(); ++i) {
        SongSample& s = *samples.all[i];
        size_t kept = kept_frames(s);
        if (kept <= cap || s.same_frames_as >= 0) continue;
        if (kept < s.frames.size()) s.frames.resize(kept);  // nothing past the loop is ever heard
        int16_t before = s.relative_pitch;
        if (!resample_to(s, cap)) continue;
        lowest = std::min(lowest, double(cap) / double(kept));
        ++count;
        // Those playing its frames follow its loop and pitch.
        for (size_t j = i + 1; j < samples.all.size(); ++j) {
            SongSample& alias = *samples.all[j];
            if (alias.same_frames_as != int32_t(i)) continue;
            alias.loop_start = s.loop_start;
            alias.loop_length = s.loop_length;
            alias.relative_pitch = int16_t(std::clamp(alias.relative_pitch + (s.relative_pitch - before), -32768, 32767));
        }
    }
    return count;
}

std::string kib(uint64_t bytes) { return std::to_string((bytes + 1023) / 1024) + " KB"; }

uint64_t sample_bytes(const SongSamples& samples) {
    uint64_t bytes = 0;
    for (const SongSample* s : samples.all) bytes += kept_frames(*s) * (s->sixteen_bit ? 2u : 1u);
    return bytes;
}

}  // namespace

bool resample_to(SongSample& sample, size_t frames_wanted) {
    size_t length = sample.frames.size();
    if (frames_wanted >= length || frames_wanted == 0) return false;
    double ratio = double(frames_wanted) / double(length);
    // Fewer frames for the same sound: played that much slower.
    double lowered = std::round(3072.0 * std::log2(1.0 / ratio));
    if (sample.relative_pitch - lowered < -32768) return false;
    std::vector<int16_t> out(frames_wanted);
    for (size_t j = 0; j < frames_wanted; ++j) {
        size_t first = size_t(double(j) / ratio), last = std::max(first + 1, size_t(double(j + 1) / ratio));
        last = std::min(last, length);
        int64_t sum = 0;
        for (size_t k = first; k < last; ++k) sum += sample.frames[k];
        out[j] = int16_t(sum / int64_t(last - first));
    }
    sample.frames = std::move(out);
    if (sample.loop != LoopKind::none) {
        uint32_t start = uint32_t(std::lround(sample.loop_start * ratio));
        uint32_t loop_length = uint32_t(std::max<long>(1, std::lround(sample.loop_length * ratio)));
        sample.loop_start = std::min<uint32_t>(start, uint32_t(frames_wanted - 1));
        sample.loop_length = std::min<uint32_t>(loop_length, uint32_t(frames_wanted) - sample.loop_start);
    }
    sample.relative_pitch = int16_t(sample.relative_pitch - lowered);
    return true;
}

void fit_samples(Song& song, std::vector<std::string>& notes) {
    SongSamples samples = song_samples(song);
    if (samples.all.empty() || fits(samples)) return;
    uint64_t needed = sample_bytes(samples);
    size_t narrowed = narrow_all(samples);
    std::string done = "its samples need " + kib(needed) + " of card memory, more than the card's 1024 KB: ";
    if (narrowed) done += std::to_string(narrowed) + " 16-bit samples were made 8-bit";
    if (fits(samples)) {
        notes.push_back(done);
        return;
    }
    std::vector<size_t> lengths;
    for (const SongSample* s : samples.all) {
        if (s->same_frames_as < 0) lengths.push_back(kept_frames(*s));
    }
    uint64_t overhead = kGuardAndBlockBytes * lengths.size();
    uint64_t budget = kCardBytes > overhead ? kCardBytes - overhead : 0;
    size_t resampled = 0;
    double lowest = 1.0;
    for (int attempt = 0; attempt < 8 && !fits(samples); ++attempt) {
        size_t cap = length_cap(lengths, budget);
        resampled = std::max(resampled, shrink_to(samples, cap, lowest));
        lengths.clear();
        for (const SongSample* s : samples.all) {
            if (s->same_frames_as < 0) lengths.push_back(kept_frames(*s));
        }
        budget = budget * 63 / 64;  // rounding left it a little over: aim lower
    }
    if (narrowed) done += ", then ";
    done += (resampled == 1 ? std::string("the largest was") : "the " + std::to_string(resampled) + " largest were") +
            " resampled to at most " +
            std::to_string(*std::max_element(lengths.begin(), lengths.end())) + " frames each (the lowest to " +
            std::to_string(int(std::lround(lowest * 100))) + "% of its rate), their pitch kept";
    notes.push_back(done);
}

}  // namespace formats
