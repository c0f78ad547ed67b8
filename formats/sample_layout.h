// Card memory for the samples: the 8-bit frames from address 0, then the
// 16-bit frames, none of which crosses a 256 KB bank (the GF1 wraps a 16-bit
// voice inside its bank), each sample with the guard frame the card's
// interpolation reads after its end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/import_song.h"

namespace formats {

constexpr uint32_t kCardBytes = 0x100000;
constexpr uint32_t kBankBytes = 0x40000;

// One sample's card addresses in the form its voice reads them (16-bit
// samples in the card's 16-bit addressing), and its voice-control bits.
struct SamplePlace {
    bool present = false;  // false: no frames, the note plays nothing
    uint32_t start = 0;
    uint32_t loop_start = 0;
    uint32_t end = 0;
    uint8_t voice_mode = 0;
};

struct SampleLayout {
    bool ok = false;
    std::string fault;
    std::vector<uint8_t> bytes8;    // decoded 8-bit part, from card address 0
    std::vector<uint16_t> words16;  // decoded 16-bit part, after it
    std::vector<SamplePlace> places;  // one per sample, in the order given
};

// The card address form of a 16-bit frame at an even byte address.
inline uint32_t card_address16(uint32_t byte_address) {
    return (byte_address & 0xC0000) | ((byte_address & 0x3FFFF) >> 1);
}

// samples: every sample of the song in order. A 16-bit sample too long for
// one bank is played as 8-bit (a note is added). Fails when they do not fit
// the card's 1 MB.
// labels name each sample in notes ("instrument 3 sample 0").
SampleLayout layout_samples(const std::vector<const SongSample*>& samples, const std::vector<std::string>& labels,
                            std::vector<std::string>& notes);

}  // namespace formats
