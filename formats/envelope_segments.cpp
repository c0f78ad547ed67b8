// Envelope conversion. The player's loop rule: on reaching the loop end
// point it shows that point for one tick, then goes on at the loop start
// point's segment; a loop end that is the last point, or whose own segment
// lasts one tick, never loops. Trackers never pass a loop end, so the points
// after it are dropped and one point, two ticks on, is put after it.
#include "formats/envelope_segments.h"

#include <algorithm>
#include <cstdlib>

namespace formats {
namespace {

constexpr uint16_t kLoopEndTail = 2;  // ticks after the loop end point, so that it loops

struct Shape {
    std::vector<EnvelopePointAt> points;
    int sustain = -1;
    int loop_start = -1;
    int loop_end = -1;

    bool fixed(int k) const { return k == 0 || k == sustain || k == loop_start || k == loop_end; }
    void shift_after(int k, int by) {
        for (int* index : {&sustain, &loop_start, &loop_end}) {
            if (*index > k) *index += by;
        }
    }
};

// The envelope's value at tick, between points k and k + 1.
int value_between(const EnvelopePointAt& a, const EnvelopePointAt& b, uint32_t tick) {
    int span = b.tick - a.tick;
    if (span <= 0) return a.value;
    return a.value + (int(b.value) - int(a.value)) * int(tick - a.tick) / span;
}

// Drops the free point whose removal changes the envelope least; returns the change.
int drop_least_point(Shape& shape) {
    int best = -1, best_error = 0;
    for (int k = 1; k + 1 < int(shape.points.size()); ++k) {
        if (shape.fixed(k)) continue;
        int error = std::abs(shape.points[k].value -
                             value_between(shape.points[k - 1], shape.points[k + 1], shape.points[k].tick));
        if (best < 0 || error < best_error) best = k, best_error = error;
    }
    if (best < 0) {
        // Every point is named; lose the one before the last.
        best = int(shape.points.size()) - 2;
        best_error = 64;
    }
    shape.points.erase(shape.points.begin() + best);
    shape.shift_after(best, -1);
    return best_error;
}

void split_long_segments(Shape& shape, uint32_t max_ticks) {
    for (size_t k = 0; k + 1 < shape.points.size() && shape.points.size() < kMaxEnvelopePoints;) {
        uint32_t length = shape.points[k + 1].tick - shape.points[k].tick;
        if (length <= max_ticks) {
            ++k;
            continue;
        }
        EnvelopePointAt middle;
        middle.tick = uint16_t(shape.points[k].tick + max_ticks);
        middle.value = uint8_t(value_between(shape.points[k], shape.points[k + 1], middle.tick));
        shape.points.insert(shape.points.begin() + k + 1, middle);
        shape.shift_after(int(k), 1);
        ++k;
    }
}

// The tracker's points, at most the player's twelve, at rising positions
// (a point at or before its predecessor comes one tick after it).
Shape rising_points(const SongEnvelope& envelope) {
    Shape shape;
    shape.points.assign(envelope.points.begin(),
                        envelope.points.begin() + std::min<size_t>(envelope.points.size(), kMaxEnvelopePoints));
    for (size_t k = 1; k < shape.points.size(); ++k) {
        if (shape.points[k].tick <= shape.points[k - 1].tick) shape.points[k].tick = uint16_t(shape.points[k - 1].tick + 1);
    }
    return shape;
}

// Sustain and loop as the player's envelope step reads them: the shape
// ends at the loop's end, with a tail point back to its start.
void sustain_and_loop(const SongEnvelope& envelope, Shape& shape, const std::string& name,
                      std::vector<std::string>& notes) {
    const int last = int(shape.points.size()) - 1;
    if (envelope.sustain_enabled && envelope.sustain <= last) shape.sustain = envelope.sustain;
    if (!envelope.loop_enabled || envelope.loop_start > envelope.loop_end || envelope.loop_end > last) return;
    int loop_end = envelope.loop_end;
    shape.points.resize(size_t(loop_end) + 1);
    if (shape.sustain > loop_end) shape.sustain = -1;
    // A loop of one point holds it for ever: the envelope simply ends there.
    if (envelope.loop_start == envelope.loop_end) return;
    shape.loop_start = envelope.loop_start;
    shape.loop_end = loop_end;
    EnvelopePointAt tail = shape.points.back();
    tail.tick = uint16_t(tail.tick + kLoopEndTail);
    shape.points.push_back(tail);
    if (shape.points.size() > kMaxEnvelopePoints) {
        int error = drop_least_point(shape);
        if (error > 0)
            notes.push_back(name + ": a point is dropped to make room for the loop (the shape changes by up to " +
                            std::to_string(error) + ")");
    }
}

}  // namespace

MxmEnvelope envelope_segments(const SongEnvelope& envelope, uint8_t neutral, uint32_t max_ticks,
                              const std::string& name, std::vector<std::string>& notes) {
    MxmEnvelope out;
    if (!envelope.enabled || envelope.points.empty()) {
        out.points[0].value = neutral;
        return out;
    }
    Shape shape = rising_points(envelope);
    sustain_and_loop(envelope, shape, name, notes);
    split_long_segments(shape, max_ticks);

    const int last = int(shape.points.size()) - 1;
    bool clamped = false;
    for (int k = 0; k <= last; ++k) {
        out.points[k].value = shape.points[k].value;
        if (k == last) break;
        uint32_t length = uint32_t(shape.points[k + 1].tick - shape.points[k].tick);
        if (length > max_ticks) length = max_ticks, clamped = true;
        out.points[k].ticks = uint16_t(length);
    }
    if (clamped)
        notes.push_back(name + ": a segment longer than " + std::to_string(max_ticks) + " ticks is shortened");
    out.count = uint8_t(last);
    out.sustain = shape.sustain >= 0 ? uint8_t(shape.sustain) : kNoEnvelopeIndex;
    if (shape.loop_end >= 0) {
        out.loop_start = uint8_t(shape.loop_start);
        out.loop_end = uint8_t(shape.loop_end);
    }
    return out;
}

}  // namespace formats
