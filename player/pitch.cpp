// Pitch arithmetic of the two frequency modes and the GF1 frequency word.
#include "player/pitch.h"

namespace {

constexpr uint32_t kPitchBias = 32768;     // x + 32768 puts x = 0 at base table entry 8
constexpr int32_t kNote1Linear = 0x3000;   // 256 x 48: linear pitch of note 1
constexpr uint64_t kLinearDivisor = 494;   // frequency = base x voices / 494
constexpr uint64_t kPeriodDividend = 94929;  // 6848 x 6848 / 494, truncated
constexpr uint32_t kSmallestDividedPeriod = 100;  // periods below this pass through as they are
constexpr uint8_t kLowestNote = 1;
constexpr uint8_t kHighestNote = 96;

bool linear_mode(const PlayerState& state) { return (state.header.flags & kFlagLinear) != 0; }

// Product formed unsigned in 64 bits, shifted by 15 and cut to 32 bits.
uint32_t scale15(uint32_t value, uint16_t factor) { return uint32_t((uint64_t(value) * factor) >> 15); }

}  // namespace

const uint32_t pitch_base_table[16] = {
    11131415, 4417505, 1753088, 695713, 276094, 109568, 43482, 17256,
    6848,     2718,    1078,    428,    170,    67,     27,    11,
};
const uint16_t pitch_semitone_table[16] = {
    32768, 30929, 29193, 27554, 26008, 24548, 23170, 21870,
    20643, 19484, 18390, 17358, 16384, 15464, 14596, 13777,
};
const uint16_t pitch_sixteenth_table[16] = {
    32768, 32650, 32532, 32415, 32298, 32182, 32066, 31950,
    31835, 31720, 31606, 31492, 31379, 31266, 31153, 31041,
};
const uint16_t pitch_fine_table[16] = {
    32768, 32761, 32753, 32746, 32738, 32731, 32724, 32716,
    32709, 32702, 32694, 32687, 32679, 32672, 32665, 32657,
};

uint32_t pitch_to_frequency(int32_t x) {
    // Only 16 bits count: x = 32768 wraps onto -32768.
    uint32_t u = (uint32_t(x) + kPitchBias) & 0xFFFF;
    uint32_t r = pitch_base_table[(u >> 12) & 0xF];
    r = scale15(r, pitch_semitone_table[(u >> 8) & 0xF]);
    r = scale15(r, pitch_sixteenth_table[(u >> 4) & 0xF]);
    r = scale15(r, pitch_fine_table[u & 0xF]);
    return r;
}

int32_t note_to_pitch(uint8_t note, int16_t relative_pitch, bool linear) {
    // Both steps wrap at 16 bits, as the original register arithmetic did.
    uint32_t s = (uint32_t(note - 1) * 256 + uint32_t(int32_t(relative_pitch))) & 0xFFFF;
    int32_t pitch = int16_t(uint16_t((uint32_t(kNote1Linear) - s) & 0xFFFF));
    if (linear) return pitch;
    return int32_t(pitch_to_frequency(-pitch));
}

int32_t clamp_pitch(const PlayerState& state, int32_t x) {
    // Two tests in turn: with min above max the second wins and gives max.
    if (x <= state.header.min_pitch) x = state.header.min_pitch;
    if (x >= state.header.max_pitch) x = state.header.max_pitch;
    return x;
}

void pitch_frequency_step(const PlayerState& state, ChannelState& channel) {
    uint64_t voices = state.active_voices;
    uint32_t word;
    if (linear_mode(state)) {
        word = uint32_t(uint64_t(pitch_to_frequency(channel.out_pitch)) * voices / kLinearDivisor);
    } else {
        uint32_t period = uint32_t(channel.out_pitch);
        word = period < kSmallestDividedPeriod ? period : uint32_t(kPeriodDividend * voices / period);
    }
    channel.gf1_frequency = uint16_t(word & ~uint32_t(1));
}

int32_t pitch_arpeggio_step(const PlayerState& state, int32_t out_pitch, uint8_t semitones) {
    // Offsets are nibbles; the mask keeps a larger value inside the 16-entry table.
    uint32_t k = semitones & 0xF;
    if (linear_mode(state)) return clamp_pitch(state, int32_t(uint32_t(out_pitch) - 256 * k));
    return clamp_pitch(state, int32_t(scale15(uint32_t(out_pitch), pitch_semitone_table[k])));
}

int32_t pitch_glissando_step(const PlayerState& state, int32_t pitch, int16_t relative_pitch) {
    if (linear_mode(state)) {
        // Arithmetic shift floors, so a value exactly halfway rounds up: the lower note.
        int64_t shifted = int64_t(pitch) + relative_pitch + 128;
        return int32_t((shifted >> 8) * 256 - relative_pitch);
    }
    int32_t best = 0;
    uint64_t best_distance = UINT64_MAX;
    for (uint32_t note = kLowestNote; note <= kHighestNote; ++note) {
        int32_t candidate = note_to_pitch(uint8_t(note), relative_pitch, false);
        int64_t difference = int64_t(pitch) - candidate;
        uint64_t distance = uint64_t(difference < 0 ? -difference : difference);
        if (distance < best_distance) {  // strict: on a tie the lower note stays
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}
