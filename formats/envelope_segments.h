// Tracker envelopes (points at tick positions) as MXM envelopes (points with
// the length of the segment to the next), with sustain and loop kept as the
// player's envelope step reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/import_song.h"
#include "player/mxm_format.h"

namespace formats {

constexpr uint8_t kNoEnvelopeIndex = 255;
constexpr uint8_t kNeutralVolume = 64;
constexpr uint8_t kNeutralPanning = 32;

struct MxmEnvelope {
    uint8_t count = 0;  // index of the last point
    uint8_t sustain = kNoEnvelopeIndex;
    uint8_t loop_start = 0;
    uint8_t loop_end = kNoEnvelopeIndex;
    EnvelopePoint points[kMaxEnvelopePoints] = {};
};

// neutral: the value of a switched-off envelope; max_ticks: the longest
// segment the player takes. Appends a note to notes for each change of shape.
MxmEnvelope envelope_segments(const SongEnvelope& envelope, uint8_t neutral, uint32_t max_ticks,
                              const std::string& name, std::vector<std::string>& notes);

}  // namespace formats
