// Reading back an imported MXM image in the tests: header, instrument
// records, patterns as cells and the decoded sample block.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/song_import.h"
#include "player/module_check.h"
#include "player/mxm_format.h"

namespace mxm_read {

// Decodes a module image independently of the player, so tests can compare what an import stored
// with what they expect. The header is copied out first, and its offsets lead to the instruments,
// patterns and sample block. For sound, card_memory rebuilds the block and card_frame looks up
// frames in it through a SampleHeader. The memcpy readers do not check bounds, so they belong
// after import_ok has reported a good module.
struct Cell {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
    bool operator==(const Cell&) const = default;
};

inline ModuleHeader header(const std::vector<uint8_t>& m) {
    ModuleHeader h;
    std::memcpy(&h, m.data(), sizeof h);
    return h;
}

// Instruments count from 1, as in pattern cells: number 1 uses offset 0 of the table, and number 0
// must not be passed.
inline InstrumentRecord instrument(const std::vector<uint8_t>& m, uint32_t number) {
    InstrumentRecord r;
    std::memcpy(&r, m.data() + header(m).instrument_offsets[number - 1], sizeof r);
    return r;
}

inline SampleHeader sample(const std::vector<uint8_t>& m, uint32_t number, uint32_t index) {
    SampleHeader s;
    // Sample headers stand right behind their instrument's record, 16 bytes apart, and index
    // counts from 0.
    std::memcpy(&s, m.data() + header(m).instrument_offsets[number - 1] + sizeof(InstrumentRecord) + 16 * index,
                sizeof s);
    return s;
}

// Every cell of pattern p, rows x channels.
inline std::vector<Cell> pattern(const std::vector<uint8_t>& m, uint32_t p) {
    ModuleHeader h = header(m);
    size_t at = h.pattern_offsets[p];
    uint32_t rows;
    std::memcpy(&rows, m.data() + at, 4);
    at += 4;
    // Cells start as zeros, and channels without an entry in a row stay that way.
    std::vector<Cell> cells(size_t(rows) * h.channel_count);
    for (uint32_t row = 0; row < rows; ++row) {
        // A zero flags byte ends the row. Otherwise its low bits name the channel and its other
        // bits tell which fields follow, in the order read here.
        while (uint8_t flags = m.at(at++)) {
            Cell& c = cells[size_t(row) * h.channel_count + (flags & kEntryChannelMask)];
            if (flags & kEntryNote) c.note = m.at(at++), c.instrument = m.at(at++);
            if (flags & kEntryVolume) c.volume = m.at(at++);
            if (flags & kEntryEffect) c.effect = m.at(at++), c.param = m.at(at++);
        }
    }
    return cells;
}

inline uint32_t pattern_rows(const std::vector<uint8_t>& m, uint32_t p) {
    uint32_t rows;
    std::memcpy(&rows, m.data() + header(m).pattern_offsets[p], 4);
    return rows;
}

// The sample block as the card receives it, delta coding undone.
inline std::vector<uint8_t> card_memory(const std::vector<uint8_t>& m) {
    ModuleHeader h = header(m);
    std::vector<uint8_t> block(m.begin() + h.sample_data_offset,
                               m.begin() + h.sample_data_offset + h.sample8_bytes + 2 * h.sample16_count);
    if (h.flags & kFlagDelta) {
        uint8_t run = 0;
        // A running sum modulo 256: stored bytes 5 and 0xFE give 5 and 3.
        for (uint32_t i = 0; i < h.sample8_bytes; ++i) block[i] = run = uint8_t(run + block[i]);
        uint16_t word = 0;
        for (uint32_t i = 0; i < h.sample16_count; ++i) {
            size_t at = h.sample8_bytes + 2 * i;
            // The 16-bit part follows the 8-bit part and has its own sum starting at 0, over
            // little-endian words.
            word = uint16_t(word + (block[at] | block[at + 1] << 8));
            block[at] = uint8_t(word);
            block[at + 1] = uint8_t(word >> 8);
        }
    }
    return block;
}

// Frame k of a sample as the card's voice reads it from card memory.
inline int16_t card_frame(const std::vector<uint8_t>& memory, const SampleHeader& s, uint32_t k) {
    uint32_t address = read_u24(s.start) + k;
    if (s.voice_mode & 0x04) {
        // A 16-bit voice counts words inside a 256 KB bank: the two bank bits stay and the low 17
        // bits are doubled, so address 0x40010 reads byte 0x40020.
        uint32_t byte = (address & 0xC0000) | ((address & 0x1FFFF) * 2);
        return int16_t(memory.at(byte) | memory.at(byte + 1) << 8);
    }
    return int8_t(memory.at(address));
}

// Imports and insists on success and a clean bounds check.
inline formats::ImportResult import_ok(const std::vector<uint8_t>& file) {
    formats::ImportResult r = formats::import_song(file.data(), file.size());
    // ASSERT macros need a void function, so a failure is only recorded here and callers must test
    // r.ok before reading the module.
    EXPECT_TRUE(r.ok) << r.fault;
    if (r.ok) {
        ModuleCheck check = module_check(r.module.data(), r.module.size());
        EXPECT_TRUE(check.ok) << check.fault;
    }
    return r;
}

}  // namespace mxm_read
