// Polyphase windowed-sinc rate conversion, int16 in and out.
#include "host/front/sinc_converter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "machine/host_cpu.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace front {

namespace {

constexpr int kFilterTaps = 32;         // per phase, at or above the input's rate
constexpr double kKaiserBeta = 9.0;
constexpr double kCutoff = 0.97;        // of the output's Nyquist, when the output is slower
constexpr double kCoefficientScale = 32768.0;
constexpr int kSumShift = 15;           // int32 sum -> int16 sample, rounded

// Modified Bessel function of the first kind, order 0, by its power series.
double bessel_i0(double x) {
    double sum = 1.0, term = 1.0;
    const double quarter_x2 = x * x / 4.0;
    for (int k = 1; k < 500; ++k) {
        term *= quarter_x2 / (static_cast<double>(k) * k);
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

int16_t clip16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

struct SincConverter {
    int64_t in_step = 1;         // input frames per out_step output frames (reduced)
    int64_t out_step = 1;        // also the number of phases
    int taps = kFilterTaps;
    int before = 0;              // taps before the output's position (the centre's index)
    int after = 0;               // taps after it
    std::vector<int16_t> coefficients;  // out_step phases of taps each
    std::vector<int> single_tap;        // per phase: the one tap not zero (phase 0 at or above the input's rate), or -1
    std::vector<int16_t> left, right;   // input from frame `first` on
    int64_t first = 0;           // absolute frame of left[0]: negative once the head is mirrored in
    int64_t frames_in = 0;
    bool started = false;        // the head is mirrored in and output has begun
    int64_t next = 0;            // the next output frame's index
};

void SincConverterDeleter::operator()(SincConverter* c) const { delete c; }

namespace {

// The filter of every phase: sinc at the lower Nyquist, Kaiser-windowed,
// scaled so that phase 0 sums to one.
void build_filter(SincConverter& c, double factor) {
    const int n = c.taps;
    const int center = (n - 1) / 2;
    c.before = center;
    c.after = n - 1 - center;
    const auto phases = static_cast<size_t>(c.out_step);
    std::vector<double> table(phases * static_cast<size_t>(n));
    double norm = 0.0;
    for (size_t ph = 0; ph < phases; ++ph) {
        // At factor 1 the sine's argument steps by pi: one sine per phase, its sign alternating.
        double s = std::sin(M_PI * static_cast<double>(ph) / static_cast<double>(phases)) * (center & 1 ? 1 : -1);
        for (int i = 0; i < n; ++i) {
            const double x = M_PI * (static_cast<double>(i - center) - static_cast<double>(ph) / static_cast<double>(phases)) * factor;
            double y = 1.0;
            if (x != 0.0) y = factor == 1.0 ? s / x : std::sin(x) / x;
            const double w = 2.0 * x / (factor * n * M_PI);
            y *= bessel_i0(kKaiserBeta * std::sqrt(std::max(1.0 - w * w, 0.0)));
            table[ph * static_cast<size_t>(n) + static_cast<size_t>(i)] = y;
            s = -s;
            if (ph == 0) norm += y;
        }
    }
    c.coefficients.resize(table.size());
    for (size_t k = 0; k < table.size(); ++k) {
        c.coefficients[k] = clip16(std::lrint(static_cast<float>(table[k] * kCoefficientScale / norm)));
    }
    c.single_tap.assign(phases, -1);
    for (size_t ph = 0; ph < phases; ++ph) {
        const int16_t* h = c.coefficients.data() + ph * static_cast<size_t>(n);
        const auto nonzero = std::count_if(h, h + n, [](int16_t v) { return v != 0; });
        if (nonzero == 1) c.single_tap[ph] = static_cast<int>(std::find_if(h, h + n, [](int16_t v) { return v != 0; }) - h);
    }
}

// The sum and its rounding wrap in 32 bits, as libswresample's do: a full-scale
// input that follows the filter's signs can reach 2.5e9.
int16_t round_sum(uint32_t sum) {
    return clip16(static_cast<int32_t>(sum + (uint32_t{1} << (kSumShift - 1))) >> kSumShift);
}

#if defined(__x86_64__)
// Two output frames at a time, for filters of a multiple of sixteen taps:
// the four sums reduced, rounded and clipped together (packs saturates as
// clip16 does).
__attribute__((target("avx2"))) void emit_avx2(const SincConverter& c, int64_t count, int64_t i, int64_t phase,
                                               int16_t* out) {
    const int64_t whole = c.in_step / c.out_step, part = c.in_step % c.out_step;
    const int taps = c.taps;
    const int16_t* left = c.left.data() - c.before - c.first;
    const int16_t* right = c.right.data() - c.before - c.first;
    const int16_t* h = c.coefficients.data();
    const __m128i half = _mm_set1_epi32(1 << (kSumShift - 1));
    auto step = [&] {
        i += whole;
        phase += part;
        if (phase >= c.out_step) {
            phase -= c.out_step;
            ++i;
        }
    };
    for (; count >= 2; count -= 2, out += 4) {
        const int64_t i0 = i, p0 = phase;
        step();
        const int64_t i1 = i, p1 = phase;
        step();
        const int16_t *l0 = left + i0, *r0 = right + i0, *h0 = h + p0 * taps;
        const int16_t *l1 = left + i1, *r1 = right + i1, *h1 = h + p1 * taps;
        __m256i al0 = _mm256_setzero_si256(), ar0 = al0, al1 = al0, ar1 = al0;
        for (int j = 0; j < taps; j += 16) {
            const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0 + j));
            const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1 + j));
            al0 = _mm256_add_epi32(al0, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(l0 + j)), c0));
            ar0 = _mm256_add_epi32(ar0, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + j)), c0));
            al1 = _mm256_add_epi32(al1, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(l1 + j)), c1));
            ar1 = _mm256_add_epi32(ar1, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + j)), c1));
        }
        // Per 128-bit half: [l0, r0, l1, r1] partial sums, then the halves added.
        const __m256i s = _mm256_hadd_epi32(_mm256_hadd_epi32(al0, ar0), _mm256_hadd_epi32(al1, ar1));
        __m128i t = _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
        t = _mm_srai_epi32(_mm_add_epi32(t, half), kSumShift);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(t, t));
    }
    if (count == 1) {
        const int16_t* hp = h + phase * taps;
        uint32_t sl = 0, sr = 0;
        for (int j = 0; j < taps; ++j) {
            sl += static_cast<uint32_t>(left[i + j] * hp[j]);
            sr += static_cast<uint32_t>(right[i + j] * hp[j]);
        }
        out[0] = round_sum(sl);
        out[1] = round_sum(sr);
    }
}
#endif

// One output frame, both channels: the products summed modulo 2^32 (so in
// any order), rounded and clipped to int16.
void apply(const int16_t* l, const int16_t* r, const int16_t* h, int taps, int16_t* out) {
    int j = 0;
    uint32_t sum_l = 0, sum_r = 0;
#if defined(__SSE2__)
    __m128i acc_l = _mm_setzero_si128(), acc_r = _mm_setzero_si128();
    for (; j + 8 <= taps; j += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + j));
        acc_l = _mm_add_epi32(acc_l, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(l + j)), c));
        acc_r = _mm_add_epi32(acc_r, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + j)), c));
    }
    // [l0+l2, r0+r2, l1+l3, r1+r3], then the halves added: l and r in lanes 0 and 1.
    __m128i both = _mm_add_epi32(_mm_unpacklo_epi32(acc_l, acc_r), _mm_unpackhi_epi32(acc_l, acc_r));
    both = _mm_add_epi32(both, _mm_shuffle_epi32(both, _MM_SHUFFLE(1, 0, 3, 2)));
    sum_l = static_cast<uint32_t>(_mm_cvtsi128_si32(both));
    sum_r = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(both, _MM_SHUFFLE(1, 1, 1, 1))));
#endif
    for (; j < taps; ++j) {
        sum_l += static_cast<uint32_t>(l[j] * h[j]);
        sum_r += static_cast<uint32_t>(r[j] * h[j]);
    }
    out[0] = round_sum(sum_l);
    out[1] = round_sum(sum_r);
}

// Every output whose last tap falls at or before frame `last` (absolute).
void emit(SincConverter& c, int64_t last, std::vector<int16_t>& out) {
    // Output n sits at input n * in_step / out_step: those up to last.
    const int64_t end = last - c.after < 0 ? 0 : ((last - c.after + 1) * c.out_step + c.in_step - 1) / c.in_step;
    if (end > c.next) {
        size_t o = out.size();
        out.resize(o + 2 * static_cast<size_t>(end - c.next));
        int64_t i = (c.next * c.in_step) / c.out_step;
        int64_t phase = (c.next * c.in_step) % c.out_step;
#if defined(__x86_64__)
        if (c.taps % 16 == 0 && pc::host_cpu_has_avx2()) {
            emit_avx2(c, end - c.next, i, phase, out.data() + o);
            c.next = end;
        }
#endif
        for (; c.next < end; ++c.next, o += 2) {
            const size_t at = static_cast<size_t>(i - c.before - c.first);
            // A phase on an input frame: one product (what the full sum gives, as every other tap is 0).
            if (const int tap = c.single_tap[static_cast<size_t>(phase)]; tap >= 0) {
                const int32_t k = c.coefficients[static_cast<size_t>(phase * c.taps + tap)];
                out[o] = round_sum(static_cast<uint32_t>(c.left[at + static_cast<size_t>(tap)] * k));
                out[o + 1] = round_sum(static_cast<uint32_t>(c.right[at + static_cast<size_t>(tap)] * k));
            } else {
                apply(c.left.data() + at, c.right.data() + at, c.coefficients.data() + phase * c.taps, c.taps, out.data() + o);
            }
            i += c.in_step / c.out_step;
            phase += c.in_step % c.out_step;
            if (phase >= c.out_step) {
                phase -= c.out_step;
                ++i;
            }
        }
    }
    // Keep what the next output reaches back to.
    const int64_t keep_from = (c.next * c.in_step) / c.out_step - c.before;
    const auto drop = static_cast<size_t>(std::clamp<int64_t>(keep_from - c.first, 0, static_cast<int64_t>(c.left.size())));
    c.left.erase(c.left.begin(), c.left.begin() + static_cast<std::ptrdiff_t>(drop));
    c.right.erase(c.right.begin(), c.right.begin() + static_cast<std::ptrdiff_t>(drop));
    c.first += static_cast<int64_t>(drop);
}

// The mirrored tail holds at most half the input (rounded up), and input
// that with its tail is no longer than the filter gives no output at all.
int64_t tail_frames(const SincConverter& c) { return std::min<int64_t>(c.after, (c.frames_in + 1) / 2); }
bool can_start(const SincConverter& c) { return c.frames_in + (c.frames_in + 1) / 2 > c.taps; }

// The head: frames 1..before mirrored in front of frame 0.
void start(SincConverter& c) {
    if (c.started || !can_start(c)) return;
    std::vector<int16_t> head_l(static_cast<size_t>(c.before)), head_r(head_l.size());
    for (int m = 1; m <= c.before; ++m) {
        const size_t src = static_cast<size_t>(std::min<int64_t>(m, c.frames_in - 1));
        head_l[static_cast<size_t>(c.before - m)] = c.left[src];
        head_r[static_cast<size_t>(c.before - m)] = c.right[src];
    }
    c.left.insert(c.left.begin(), head_l.begin(), head_l.end());
    c.right.insert(c.right.begin(), head_r.begin(), head_r.end());
    c.first = -c.before;
    c.started = true;
}

}  // namespace

SincConverterPtr sinc_open(int64_t in_rate, int64_t out_rate) {
    if (in_rate <= 0 || out_rate <= 0) return nullptr;
    const int64_t g = std::gcd(in_rate, out_rate);
    SincConverterPtr c(new SincConverter);
    c->in_step = in_rate / g;
    c->out_step = out_rate / g;
    if (c->out_step > kSincMaxPhases) return nullptr;
    const double factor = std::min(static_cast<double>(out_rate) * kCutoff / static_cast<double>(in_rate), 1.0);
    c->taps = std::max(static_cast<int>(std::ceil(kFilterTaps / factor)), 1);
    build_filter(*c, factor);
    return c;
}

void sinc_push(SincConverter& c, const int16_t* samples, size_t frames, std::vector<int16_t>& out) {
    const size_t at = c.left.size();
    c.left.resize(at + frames);
    c.right.resize(at + frames);
    for (size_t k = 0; k < frames; ++k) {
        c.left[at + k] = samples[2 * k];
        c.right[at + k] = samples[2 * k + 1];
    }
    c.frames_in += static_cast<int64_t>(frames);
    start(c);
    if (c.started) emit(c, c.frames_in - 1, out);
}

void sinc_flush(SincConverter& c, std::vector<int16_t>& out) {
    start(c);
    if (!c.started) return;
    // The tail mirrored about the last frame.
    const int64_t n = c.frames_in;
    const int64_t tail = tail_frames(c);
    for (int64_t m = 0; m < tail; ++m) {
        const auto src = static_cast<size_t>(n - 1 - m - c.first);
        c.left.push_back(c.left[src]);
        c.right.push_back(c.right[src]);
    }
    emit(c, n - 1 + tail, out);
    // Ready for a new input.
    c.left.clear();
    c.right.clear();
    c.first = c.frames_in = c.next = 0;
    c.started = false;
}

}  // namespace front
