// The lettered commands of Scream Tracker 3 and Impulse Tracker (A = 1 ..
// Z = 26) as MXM effects. The two trackers share most letters; where they
// differ (parameter memories, the pattern-break row, tremor, global volume
// range) the dialect decides.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "formats/import_song.h"
#include "formats/import_warnings.h"

namespace formats {

enum class LetterDialect { s3m, it };

// Parameter memories, resolved while reading in playing order: a zero
// parameter becomes the last non-zero one of its memory slot.
constexpr uint32_t kLetterSlots = 12;
struct LetterMemory {
    std::array<uint8_t, kLetterSlots> last{};
};

struct LetterRules {
    LetterDialect dialect = LetterDialect::s3m;
    bool linear = false;          // IT linear slides: the same steps, in MXM's linear units
    bool link_porta = false;      // IT: G shares E and F's memory
    bool old_effects = false;     // IT: old effects (tremor counts as ST3's)
    uint32_t rows = 64;           // rows of the pattern being read
    // Order numbers as the module numbers them after skip markers are
    // removed, indexed by the tracker's order number; -1: past the song.
    const std::vector<int32_t>* order_numbers = nullptr;
};

// Maps command and param into cell.effect and cell.param (cell.note,
// cell.volume may change too: a volume-column slot taken, a cut). Warns
// about what has no counterpart.
void letter_map_effect(SongCell& cell, uint8_t command, uint8_t param, const LetterRules& rules,
                       LetterMemory& memory, const WarningPlace& place, ImportWarnings& warnings);

// A module whose global volume does not start at 64 gets a set-global-
// volume command on the first played row, in a free effect slot.
void place_global_volume(Song& song, uint8_t volume, ImportWarnings& warnings);

// An instrument given alone is taken up by the channel's next note, which
// starts it afresh at its sample's volume; MXM's player plays a note without
// an instrument in the one it last keyed, so the number is written into that
// note. latched is the channel's instrument given alone, 0 for none.
void take_up_instrument(SongCell& cell, uint8_t& latched);

// Removes the skip markers (254) and ends the list at the first end marker
// (255); numbers maps each old order to its new number (-1 past the end).
// Returns false when no order is left.
bool compact_orders(std::vector<uint8_t>& orders, std::vector<int32_t>& numbers);

// Trackers reach notes MXM's 96 do not: the semitones by which to lower
// every note (raising every sample by as much, so nothing sounds
// different) for notes lowest..highest in MXM's numbering to fit 1..96;
// negative to raise them. 0 when they fit.
int32_t note_shift(int32_t lowest, int32_t highest);
void raise_samples(Song& song, int32_t semitones);

// 8363 Hz plays as note 49 with relative pitch 0; other rates shift the
// pitch by their ratio, in 1/256 semitone, kept to 16 bits.
int16_t rate_relative_pitch(uint32_t rate_hz);

}  // namespace formats
