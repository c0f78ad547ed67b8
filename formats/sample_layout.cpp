// Sample layout. Card end rules: a voice goes past its end address when its
// position exceeds it; a forward loop then wraps to the loop start by the
// overshoot, a bidirectional one reflects; interpolation always reads the
// frame after the current one. So a forward loop ends one frame past its
// last frame, on a copy of its first; a ping-pong loop ends on its last
// frame; a sample without a loop ends on an added silent frame, where the
// stopped voice rests.
#include "formats/sample_layout.h"

#include <algorithm>

#include "player/mxm_format.h"

namespace formats {
namespace {

constexpr uint32_t kBlockBytes = 16;

// The frames as they go to the card, guard frame included, and the end and
// loop start as frame indexes.
struct CardFrames {
    std::vector<int16_t> frames;
    uint32_t loop_start = 0;
    uint32_t end = 0;
    uint8_t voice_mode = 0;
};

CardFrames card_frames(const SongSample& sample, bool sixteen_bit) {
    CardFrames out;
    uint32_t length = uint32_t(sample.frames.size());
    uint32_t loop_start = sample.loop_start, loop_length = sample.loop_length;
    LoopKind loop = sample.loop;
    if (loop != LoopKind::none) {
        if (loop_start >= length) loop = LoopKind::none;
        else loop_length = std::min(loop_length, length - loop_start);
        if (loop_length == 0) loop = LoopKind::none;
    }
    uint32_t kept = loop == LoopKind::none ? length : loop_start + loop_length;
    out.frames.assign(sample.frames.begin(), sample.frames.begin() + kept);
    if (!sixteen_bit && sample.sixteen_bit) {
        for (int16_t& f : out.frames) f = int16_t(f >> 8);
    }
    out.voice_mode = sixteen_bit ? kVoiceMode16Bit : 0;
    switch (loop) {
        case LoopKind::none:
            out.frames.push_back(0);
            out.end = length;
            out.loop_start = 0;
            break;
        case LoopKind::forward:
            out.frames.push_back(out.frames[loop_start]);
            out.end = kept;
            out.loop_start = loop_start;
            out.voice_mode |= kVoiceModeLoop;
            break;
        case LoopKind::pingpong:
            out.frames.push_back(out.frames[kept - 1]);
            out.end = kept - 1;
            out.loop_start = loop_start;
            out.voice_mode |= kVoiceModeLoop | kVoiceModeBidirectional;
            break;
    }
    return out;
}

std::string kib(uint64_t bytes) { return std::to_string((bytes + 1023) / 1024) + " KB"; }

// Each present sample's frames as they go to the card, 16-bit ones too
// long for a bank made 8-bit (one note says so, with their count); the
// 16-bit ones in `wide`.
// Returns the card bytes they need.
uint64_t card_samples(const std::vector<const SongSample*>& samples, const std::vector<std::string>& labels,
                      std::vector<std::string>& notes, SampleLayout& layout, std::vector<CardFrames>& cards,
                      std::vector<size_t>& wide) {
    uint64_t bytes8 = 0;
    std::string made_8bit;  // the first such sample's note
    size_t made_8bit_count = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const SongSample& s = *samples[i];
        if (s.frames.empty()) continue;
        bool sixteen = s.sixteen_bit;
        if (sixteen && 2 * (uint64_t(s.frames.size()) + 1) > kBankBytes) {
            if (made_8bit_count++ == 0)
                made_8bit = labels[i] + " (" + std::to_string(s.frames.size()) +
                            " 16-bit frames) does not fit a 256 KB bank of the card and is played as 8-bit";
            sixteen = false;
        }
        cards[i] = card_frames(s, sixteen);
        layout.places[i].present = true;
        if (sixteen) wide.push_back(i);
        else bytes8 += cards[i].frames.size();
    }
    if (made_8bit_count > 1) made_8bit += " (" + std::to_string(made_8bit_count) + " samples in all)";
    if (made_8bit_count > 0) notes.push_back(made_8bit);
    uint64_t needed = bytes8 + bytes8 % 2;
    for (size_t i : wide) needed += 2 * uint64_t(cards[i].frames.size());
    return needed;
}

// The 8-bit samples from card address 0, in order, padded to a whole block
// when no 16-bit part follows, else to an even address.
void place_8bit(const std::vector<CardFrames>& cards, bool wide_follow, SampleLayout& layout) {
    uint32_t address = 0;
    for (size_t i = 0; i < cards.size(); ++i) {
        if (!layout.places[i].present || (cards[i].voice_mode & kVoiceMode16Bit)) continue;
        const CardFrames& c = cards[i];
        for (int16_t f : c.frames) layout.bytes8.push_back(uint8_t(f));
        layout.places[i].start = address;
        layout.places[i].loop_start = address + c.loop_start;
        layout.places[i].end = address + c.end;
        layout.places[i].voice_mode = c.voice_mode;
        address += uint32_t(c.frames.size());
    }
    if (!wide_follow) {
        layout.bytes8.resize((layout.bytes8.size() + kBlockBytes - 1) / kBlockBytes * kBlockBytes);
    } else if (layout.bytes8.size() % 2 != 0) {
        layout.bytes8.push_back(0);
    }
}

// The 16-bit samples after the 8-bit region, longest first, each into the
// lowest bank with room; top ends past the highest. False when one finds no
// bank.
bool place_16bit(const std::vector<CardFrames>& cards, std::vector<size_t> wide, uint32_t region, uint64_t& top,
                 SampleLayout& layout) {
    uint64_t fill[4];
    for (uint32_t b = 0; b < 4; ++b) fill[b] = std::max<uint64_t>(region, uint64_t(b) * kBankBytes);
    std::stable_sort(wide.begin(), wide.end(),
                     [&](size_t a, size_t b) { return cards[a].frames.size() > cards[b].frames.size(); });
    for (size_t i : wide) {
        uint64_t bytes = 2 * uint64_t(cards[i].frames.size());
        uint32_t bank = 0;
        while (bank < 4 && fill[bank] + bytes > uint64_t(bank + 1) * kBankBytes) ++bank;
        if (bank == 4) return false;
        uint32_t at = uint32_t(fill[bank]);
        fill[bank] += bytes;
        top = std::max(top, fill[bank]);
        const CardFrames& c = cards[i];
        uint32_t word = card_address16(at);
        layout.places[i].start = word;
        layout.places[i].loop_start = word + c.loop_start;
        layout.places[i].end = word + c.end;
        layout.places[i].voice_mode = c.voice_mode;
        size_t first = (at - region) / 2;
        if (layout.words16.size() < first + c.frames.size()) layout.words16.resize(first + c.frames.size());
        for (size_t k = 0; k < c.frames.size(); ++k) layout.words16[first + k] = uint16_t(c.frames[k]);
    }
    return true;
}

}  // namespace

SampleLayout layout_samples(const std::vector<const SongSample*>& samples, const std::vector<std::string>& labels,
                            std::vector<std::string>& notes) {
    SampleLayout layout;
    layout.places.resize(samples.size());
    std::vector<CardFrames> cards(samples.size());
    std::vector<size_t> wide;  // 16-bit samples, placed after all 8-bit ones
    auto too_big = [&](uint64_t needed) {
        layout.fault = "its samples need " + kib(needed) + " of card memory, more than the card's 1024 KB";
        return layout;
    };
    const uint64_t needed = card_samples(samples, labels, notes, layout, cards, wide);
    if (needed > kCardBytes) return too_big(needed);
    place_8bit(cards, !wide.empty(), layout);

    const uint32_t region = uint32_t(layout.bytes8.size());
    uint64_t top = region;
    if (!place_16bit(cards, wide, region, top, layout)) {
        layout.fault = "its 16-bit samples (" + kib(needed - region) +
                       ") cannot be placed in the card's 256 KB banks without one crossing a bank edge";
        return layout;
    }
    // Samples that play another's frames take its place, with their own volume and pitch.
    for (size_t i = 0; i < samples.size(); ++i) {
        int32_t owner = samples[i]->same_frames_as;
        if (owner >= 0 && size_t(owner) < i && samples[i]->frames.empty()) layout.places[i] = layout.places[size_t(owner)];
    }
    uint64_t total = (top + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
    if (total > kCardBytes) return too_big(total);
    layout.words16.resize(size_t(total - region) / 2);
    layout.ok = true;
    return layout;
}

}  // namespace formats
