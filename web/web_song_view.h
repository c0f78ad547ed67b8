// What the page's song view shows beside the sound: the song's names and
// patterns, read once from the module, and the card's voices at each tick,
// read from the running card without touching it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/song/song_source.h"
#include "machine/gus_card.h"
#include "machine/pc.h"

namespace web {

// Frames of a voice's output in its scope: about 7 ms at 32 voices.
constexpr int kScopeFrames = 128;
// Bytes of a pattern cell: note, instrument, volume byte, effect, parameter.
constexpr int kCellBytes = 5;

struct ViewPattern {
    uint32_t rows = 0;           // 0: missing from the module
    std::vector<uint8_t> cells;  // rows x channels x kCellBytes, row-major
};

// Where one of the module's samples lies in card memory.
struct ViewSample {
    bool sixteen_bit = false;    // its addresses count 16-bit words, a space of their own
    uint32_t start = 0;          // card addresses, as the voices get them
    uint32_t end = 0;
    uint32_t instrument = 0;     // 1-based
    uint32_t index = 0;          // within the instrument
    std::string name;            // the tracker's, or empty
};

struct SongView {
    std::string title;                          // the tracker's, or empty
    std::vector<std::string> instrument_names;  // instrument n at n - 1, empty where none
    uint32_t channels = 0;
    std::vector<uint8_t> orders;                // pattern number per order
    std::vector<ViewPattern> patterns;          // by number
    std::vector<ViewSample> samples;            // 8-bit ones, then 16-bit ones, each by start address
};

// The view of a module that passed the bounds check, with the names an
// import kept. Names come back as printable UTF-8.
SongView song_view_of(const std::vector<uint8_t>& module, const host::SongSource& names);

// A card voice as it stands, and what it puts out over the next frames.
struct VoiceShot {
    uint8_t number = 0;
    pc::GusVoice voice;
    int sample = -1;                  // index into SongView::samples, -1 none
    int8_t scope[kScopeFrames] = {};  // its output after volume, before pan, / 256
};

// The running voices among the card's active ones. The scope steps a copy
// of each voice, so the card itself is only read.
std::vector<VoiceShot> song_view_voices(const SongView& view, const pc::Pc& machine);

// A note as trackers print it ("C-4" for note 49, "===" key off, "..." none).
std::string song_view_note_name(uint8_t note);
// A cell as trackers print it: "C-4 01 40 A0F", dots for the parts not given.
std::string song_view_cell_text(const uint8_t* cell);
// Pattern p as text: rows on lines, a row's cells separated by '|'.
std::string song_view_pattern_text(const SongView& view, uint32_t p);

// The sample whose range holds a card address, -1 none.
int song_view_sample_at(const SongView& view, bool sixteen_bit, uint32_t address);

}  // namespace web
