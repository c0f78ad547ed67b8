// Letter commands. Both trackers slide pitch in the units MXM's player
// uses for FT2's commands (period mode: 4 x ST3's periods; IT's linear
// slides: 1/64 semitone a step, as FT2's), so slides keep their parameters.
#include "formats/letter_effects.h"

#include <algorithm>
#include <cmath>

#include "formats/effect_names.h"
#include "player/mxm_effects.h"

namespace formats {
namespace {

// Turns a lettered tracker command and its parameter into the effect and parameter of a SongCell.
// A call to letter_map_effect clears the cell, fills in a zero parameter from the remembered ones,
// then lets a short-lived Mapper pick a handler by letter; what cannot be expressed leaves the
// cell empty and normally adds a warning. The functions after it work on the song around those
// effects: starting global volume, instrument numbers without a note, order markers, and the pitch
// shift that fits notes into range.
constexpr uint8_t kLetterA = 1, kLetterZ = 26;
constexpr int kNoSlot = -1;
constexpr uint8_t kMaxSpeed = 31;        // F20 and above set the tempo
constexpr uint8_t kMinTempo = 0x20;
constexpr uint8_t kS3mPanCentre = 0x40;  // X00..X80 is left..right
constexpr uint8_t kS3mSurround = 0xA4;
constexpr uint32_t kReferenceRateHz = 8363;
constexpr uint8_t kFineFirst = 0xF0, kExtraFineFirst = 0xE0;

// Commands count from 1, so 1 gives 'A' and 26 gives 'Z'; 0 is no command and must not come here.
char letter(uint8_t command) { return char('A' + command - 1); }

std::string name(uint8_t command, uint8_t param) {
    return std::string("effect ") + letter(command) + hex_digit(param >> 4) + hex_digit(param);
}

// Memory slot of each letter (index 0 = A), -1 where the player's own memory
// already behaves as the tracker's (vibrato and tremolo keep each nibble).
int memory_slot(uint8_t command, const LetterRules& rules) {
    // One slot serves D, E, F, I, J, K, L, Q, R and S together, so E00 after D05 slides by 05.
    static constexpr int kS3m[26] = {-1, -1, -1, 0, 0, 0, -1, -1, 0, 0, 0, 0, -1,
                                     -1, -1, -1, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1};
    // D, K and L share slot 0, E and F share slot 1, and the other remembered letters have one
    // each. Slots run up to 11, so LetterMemory::last needs at least 12 entries.
    static constexpr int kIt[26] = {-1, -1, -1, 0, 1, 1, 2, -1, 3, 4, 0, 0, -1,
                                    9, 11, 10, 5, -1, 6, 7, -1, -1, 8, -1, -1, -1};
    // Indexes the tables with command - 1, so the caller must have checked that the command lies
    // in 1..26.
    int slot = rules.dialect == LetterDialect::s3m ? kS3m[command - 1] : kIt[command - 1];
    // With linked portamento G reads and writes the slot of E and F: G00 after E08 then glides at
    // 08.
    if (rules.dialect == LetterDialect::it && rules.link_porta && command == 'G' - 'A' + 1) slot = 1;
    return slot;
}

// Lives for one cell, which must arrive with effect and parameter at 0: a handler that returns
// without calling keep relies on that to leave the cell empty, and combined_slide reads it back.
struct Mapper {
    SongCell& cell;
    const LetterRules& rules;
    const WarningPlace& place;
    ImportWarnings& warnings;

    void keep(uint8_t effect, uint8_t param) {
        cell.effect = effect;
        cell.param = param;
    }
    // Only warns; the cell keeps whatever it held, so combined_slide can still write its other
    // half afterwards.
    void drop(const std::string& what) { warnings.add(what + " has no counterpart and was dropped", place); }
    bool s3m() const { return rules.dialect == LetterDialect::s3m; }

    // Dxy in its four forms; K and L take only the plain ones.
    void volume_slide(uint8_t p, uint8_t command) {
        uint8_t x = p >> 4, y = p & 0xF;
        if (p == 0) return;
        // The order of these tests settles the overlaps. A zero nibble wins over F, so DF0 is a
        // plain slide up by 15 and D0F one down by 15; DFF meets the y test first and becomes a
        // fine slide up by 15.
        if (y == 0) return keep(kFxVolumeSlide, uint8_t(x << 4));
        if (x == 0) return keep(kFxVolumeSlide, y);
        if (y == 0xF) return keep(kFxFineVolumeUp, x);
        if (x == 0xF) return keep(kFxFineVolumeDown, y);
        if (s3m()) {
            // Scream Tracker slides down when both nibbles are set.
            warnings.add(std::string("effect ") + letter(command) + "xy with both nibbles set plays as a slide down",
                         place);
            return keep(kFxVolumeSlide, y);
        }
        drop(std::string("effect ") + letter(command) + "xy with both nibbles set");
    }

    // Runs the volume part through volume_slide and looks at what it left in the cell. K05 leaves
    // a plain slide and becomes the combined effect with 05; K5F leaves a fine slide, which is
    // overwritten by the vibrato alone; K00 or a dropped slide leaves 0 and also continues as the
    // vibrato. The zero parameter makes the player continue with its own remembered values.
    void combined_slide(uint8_t p, uint8_t command, uint8_t combined, uint8_t alone) {
        volume_slide(p, command);
        if (cell.effect == kFxVolumeSlide) return keep(combined, cell.param);
        if (cell.effect != 0)
            warnings.add(std::string("effect ") + letter(command) + "xy with a fine volume slide keeps only its " +
                             (alone == kFxVibrato ? "vibrato" : "portamento"),
                         place);
        keep(alone, 0);
    }

    void porta(uint8_t p, bool up) {
        uint8_t y = p & 0xF;
        // The F range must be tested before the E range, since its values also pass the second
        // test. EF3 becomes a fine slide down by 3, EE3 an extra fine one with parameter 23, FE3
        // one with 13; a zero low nibble writes nothing.
        if (p >= kFineFirst) {
            if (y) keep(up ? kFxFinePortaUp : kFxFinePortaDown, y);
            return;
        }
        if (p >= kExtraFineFirst) {
            if (y) keep(kFxExtraFinePorta, uint8_t((up ? 0x10 : 0x20) | y));
            return;
        }
        if (p) keep(up ? kFxPortaUp : kFxPortaDown, p);
    }

    void speed(uint8_t p) {
        if (p == 0) return;
        // Speed and tempo share one effect in the player, so a speed of 32 passed on unchanged
        // would set the tempo.
        if (p > kMaxSpeed) {
            warnings.add("speeds above 31 ticks a row have no counterpart and play as 31", place);
            p = kMaxSpeed;
        }
        keep(kFxSpeedTempo, p);
    }

    void jump(uint8_t p) {
        int32_t target = 0;
        // Translates the file's order position into the compacted list. A missing table, a
        // position past its end and the -1 that compact_orders leaves from the end marker on all
        // go to order 0.
        if (rules.order_numbers && p < rules.order_numbers->size()) target = std::max(0, (*rules.order_numbers)[p]);
        keep(kFxPositionJump, uint8_t(target));
    }

    // MXM reads the break row as two decimal digits; ST3 stores it so, IT as a number.
    void pattern_break(uint8_t p) {
        // The row ends up as a plain number here and is packed into decimal digits below: ST3's
        // C20 and IT's C14 both mean row 20 and both leave as 20 hex.
        uint32_t row = s3m() ? 10u * (p >> 4) + (p & 0xF) : p;
        if (row >= rules.rows || row > 99) {
            // Warns only when the row exists in the pattern but two digits cannot name it; a row
            // beyond the pattern goes to 0 silently.
            if (row > 99 && row < rules.rows) warnings.add("pattern breaks to rows past 99 enter row 0", place);
            row = 0;
        }
        keep(kFxPatternBreak, uint8_t((row / 10) << 4 | row % 10));
    }

    void tremor(uint8_t p) {
        // ST3 (and IT's old effects) hold each phase x + 1 and y + 1 ticks, as MXM does; IT x and y.
        if (s3m() || rules.old_effects) return keep(kFxTremor, p);
        uint8_t x = p >> 4, y = p & 0xF;
        // Takes one off each nibble to make up for the extra tick: I43 becomes 32. A nibble of 0
        // stays 0 rather than wrapping, so 0 and 1 give the same phase.
        keep(kFxTremor, uint8_t((x ? x - 1 : 0) << 4 | (y ? y - 1 : 0)));
    }

    void panning_slide(uint8_t p) {
        uint8_t x = p >> 4, y = p & 0xF;
        if ((x == 0xF && y) || (y == 0xF && x)) return drop("effect PFy / PxF (fine panning slide)");
        // IT's panning runs 0..64, MXM's 0..255: four times the step, at most 15.
        uint8_t step = uint8_t(std::min(4 * (x ? x : y), 15));
        if (4 * (x ? x : y) > 15) warnings.add("panning slides above P30 / P03 are slowed to 15 of 255 a tick", place);
        // The left nibble wins when both are set. P20 gives 80, P04 would need 16 and gives 0F.
        if (p) keep(kFxPanningSlide, x ? uint8_t(step << 4) : step);
    }

    void set_panning(uint8_t p) {
        if (!s3m()) return keep(kFxSetPanning, p);
        // Must come before the range test, which A4 would also fail, so that the warning names
        // surround.
        if (p == kS3mSurround) return drop("effect XA4 (surround)");
        if (p > 2 * kS3mPanCentre) return drop("effect Xxx above X80");
        // Doubles 0..80 hex to the player's range: X40 gives 80, and X80 would give 256, so it is
        // held at 255.
        keep(kFxSetPanning, uint8_t(std::min(2 * p, 255)));
    }

    // IT counts global volume to 128, so its values are halved, rounding down: V80 gives 64 and
    // V7F gives 63. Larger values are held at 64 in both dialects.
    void global_volume(uint8_t p) { keep(kFxGlobalVolume, uint8_t(std::min<uint32_t>(s3m() ? p : p / 2u, 64))); }

    void global_slide(uint8_t p) {
        warnings.add("effect Wxy slides the global volume in steps of 1/64, twice IT's 1/128", place);
        uint8_t x = p >> 4, y = p & 0xF;
        if ((x == 0xF && y) || (y == 0xF && x)) return drop("effect WFy / WxF (fine global volume slide)");
        keep(kFxGlobalVolumeSlide, p);
    }

    void fine_vibrato(uint8_t p) {
        warnings.add("effect Uxy (fine vibrato) plays as vibrato of a quarter depth, rounded up", place);
        // The speed nibble stays and the depth is divided by four: U47 becomes 42. Rounding up
        // keeps depths 1..4 at 1, because a depth of 0 would make the player reuse its previous
        // one.
        keep(kFxVibrato, uint8_t((p & 0xF0) | ((p & 0xF) + 3) / 4));
    }

    void special(uint8_t p);
    void map(uint8_t command, uint8_t p);
};

void Mapper::special(uint8_t p) {
    uint8_t x = p >> 4, y = p & 0xF;
    switch (x) {
        case 0x1: return keep(kFxGlissando, y);
        case 0x3:
        case 0x4:
            if ((y & 3) == 3) warnings.add("random waveforms (S33, S43) have no counterpart and play the inverse ramp", place);
            if (y > 3) return drop("waveform S" + hex_digit(x) + hex_digit(y));
            return keep(x == 3 ? kFxVibratoWave : kFxTremoloWave, y);
        case 0x8: return keep(kFxCoarsePanning, y);
        case 0xB: return keep(kFxPatternLoop, y);
        case 0xC: return keep(kFxNoteCut, s3m() || y ? y : 1);  // IT cuts at tick 1 for SC0
        case 0xD: return keep(kFxNoteDelay, y);
        case 0xE: return keep(kFxPatternDelay, y);
        default: break;
    }
    // Indexed by the high nibble; the blank entries are the sub-commands the switch above returns
    // from, so a case removed there needs a name here.
    static const char* const kNames[16] = {"filter", "", "set finetune", "", "", "panbrello waveform",
                                           "fine pattern delay", "instrument control", "", "sound control",
                                           "high sample offset / stereo control", "", "", "", "", "funk repeat / MIDI macro"};
    drop("effect S" + hex_digit(x) + "x (" + kNames[x] + ")");
}

void Mapper::map(uint8_t command, uint8_t p) {
    // The labels are command numbers: 'A' - 64 is 1 and 'Z' - 64 is 26.
    switch (command) {
        case 'A' - 64: return speed(p);
        case 'B' - 64: return jump(p);
        case 'C' - 64: return pattern_break(p);
        case 'D' - 64: return volume_slide(p, command);
        case 'E' - 64: return porta(p, false);
        case 'F' - 64: return porta(p, true);
        case 'G' - 64: return keep(kFxTonePorta, p);
        case 'H' - 64: return keep(kFxVibrato, p);
        case 'I' - 64: return tremor(p);
        // J00 reaches this point only when nothing is remembered yet, and then leaves the cell
        // empty.
        case 'J' - 64: return p ? keep(kFxArpeggio, p) : void();
        case 'K' - 64: return combined_slide(p, command, kFxVibratoVolSlide, kFxVibrato);
        case 'L' - 64: return combined_slide(p, command, kFxTonePortaVolSlide, kFxTonePorta);
        case 'O' - 64: return keep(kFxSampleOffset, p);
        case 'P' - 64: return s3m() ? drop(name(command, p)) : panning_slide(p);
        case 'Q' - 64: return keep(kFxMultiRetrigger, p);
        case 'R' - 64: return keep(kFxTremolo, p);
        case 'S' - 64: return special(p);
        case 'T' - 64:
            if (p >= kMinTempo) return keep(kFxSpeedTempo, p);
            return drop("effect T0x / T1x (tempo slide)");
        case 'U' - 64: return fine_vibrato(p);
        case 'V' - 64: return global_volume(p);
        case 'W' - 64: return s3m() ? drop("effect Wxx") : global_slide(p);
        case 'X' - 64: return set_panning(p);
        case 'M' - 64: return drop("effect Mxx (set channel volume)");
        case 'N' - 64: return drop("effect Nxy (channel volume slide)");
        case 'Y' - 64: return drop("effect Yxy (panbrello)");
        case 'Z' - 64: return drop("effect Zxx (MIDI macro)");
        default: return;
    }
}

}  // namespace

void letter_map_effect(SongCell& cell, uint8_t command, uint8_t param, const LetterRules& rules,
                       LetterMemory& memory, const WarningPlace& place, ImportWarnings& warnings) {
    // Clears first, so the early returns and the handlers that drop a command leave no effect
    // behind.
    cell.effect = 0;
    cell.param = 0;
    if (command > kLetterZ) {
        warnings.add("effect byte " + std::to_string(command) + " is not a command and was dropped", place);
        return;
    }
    if (command < kLetterA) return;
    int slot = memory_slot(command, rules);
    if (slot != kNoSlot) {
        // A nonzero parameter is stored before mapping, so even a command that is then dropped can
        // be recalled by a later 00. The result therefore depends on the order of calls sharing
        // one memory.
        if (param != 0) memory.last[size_t(slot)] = param;
        else param = memory.last[size_t(slot)];
    }
    Mapper{cell, rules, place, warnings}.map(command, param);
}

// Writes the starting volume as an effect into the first free cell of row 0 in the first pattern
// played. A volume of 64 or more needs none, as the song starts at 64. Run it after the effects
// are mapped, since letter_map_effect clears the cell it is given.
void place_global_volume(Song& song, uint8_t volume, ImportWarnings& warnings) {
    if (volume >= 64 || song.orders.empty() || song.orders[0] >= song.patterns.size()) return;
    SongPattern& first = song.patterns[song.orders[0]];
    for (uint32_t ch = 0; ch < song.channel_count && ch < first.cells.size(); ++ch) {
        SongCell& cell = first.at(0, ch, song.channel_count);
        // Effect 0 with a nonzero parameter counts as taken.
        if (cell.effect == 0 && cell.param == 0) {
            cell.effect = kFxGlobalVolume;
            cell.param = volume;
            return;
        }
    }
    warnings.note("the song's global volume " + std::to_string(volume) +
                  " has no free effect slot on its first row and starts at 64");
}

// Carries an instrument number that stands without a note, or beside a key-off, to the next note
// that has none. After a lone 5, a bare note gets 5. Any note empties the latch, so a second bare
// note stays at 0 and a note with its own number discards the waiting one. The latch must persist
// between calls and belong to one channel.
void take_up_instrument(SongCell& cell, uint8_t& latched) {
    bool note = cell.note != 0 && cell.note != kNoteKeyOff;
    if (note && cell.instrument == 0) cell.instrument = latched;
    if (note) latched = 0;
    else if (cell.instrument != 0) latched = cell.instrument;
}

// Removes skip markers, cuts the list at the end marker, and fills numbers with each old
// position's new one. Orders 5, 254, 7, 255, 3 become 5, 7 with numbers 0, 1, 1, -1, -1. Returns
// false when no playable order remains.
bool compact_orders(std::vector<uint8_t>& orders, std::vector<int32_t>& numbers) {
    constexpr uint8_t kSkip = 254, kEnd = 255;
    std::vector<uint8_t> kept;
    numbers.assign(orders.size(), -1);
    for (size_t i = 0; i < orders.size(); ++i) {
        if (orders[i] == kEnd) break;
        // Recorded before the push, so a skip marker gets the index that the next kept order will
        // take.
        numbers[i] = int32_t(kept.size());
        if (orders[i] != kSkip) kept.push_back(orders[i]);
    }
    // A jump to a skip marker lands on the order after it; past the last one on the song's start.
    for (int32_t& n : numbers) {
        if (n >= int32_t(kept.size())) n = 0;
    }
    orders = std::move(kept);
    return !orders.empty();
}

// Returns how many semitones to subtract from the notes so that they fit 1..kNoteCount; a negative
// result raises them. With 96 notes, 10..100 gives 4, while 2..100 gives only 1, because 4 would
// push the lowest below 1. A lowest above the highest means there are no notes.
int32_t note_shift(int32_t lowest, int32_t highest) {
    if (lowest > highest) return 0;
    int32_t shift = highest > int32_t(kNoteCount) ? highest - int32_t(kNoteCount) : 0;
    if (lowest - shift < 1) shift = lowest - 1;  // the low notes win when the range is wider than 96
    return shift;
}

// Pitch counts 256 to the semitone, so raising by the shift taken off the notes restores their
// sound: 4 semitones add 1024. The sum is clamped to 16 bits instead of wrapping.
void raise_samples(Song& song, int32_t semitones) {
    for (SongInstrument& ins : song.instruments) {
        for (SongSample& s : ins.samples)
            s.relative_pitch = int16_t(std::clamp(s.relative_pitch + 256 * semitones, -32768, 32767));
    }
}

int16_t rate_relative_pitch(uint32_t rate_hz) {
    if (rate_hz == 0) return 0;
    // An octave is 12 x 256 = 3072, so 8363 Hz gives 0 and 16726 Hz gives 3072. Very high or low
    // rates exceed 16 bits and are clamped; a rate of 0 returns earlier, as its logarithm would
    // end at the lowest pitch.
    double pitch = std::round(3072.0 * std::log2(double(rate_hz) / kReferenceRateHz));
    return int16_t(std::clamp(pitch, -32768.0, 32767.0));
}

}  // namespace formats
