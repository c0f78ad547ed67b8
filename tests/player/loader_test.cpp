// player_init and loading: the magic test, the relocated header copy, delta
// decoding in place and the block that goes to the card.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "player/loader.h"
#include "tests/player/player_fixture.h"

namespace {

using namespace module_builder;

// Two 8-bit samples (5 and 3 frames) and four bytes more, then two 16-bit
// words: a 16-byte block, delta-coded.
const std::vector<uint8_t> kBytes = {10, 20, 250, 5, 5, 7, 0, 200, 3, 0, 255, 1};
// Both words need their high byte, so a decoder that went on byte by byte past the 8-bit data
// would get them wrong.
const std::vector<uint16_t> kWords = {1000, 0xFFFF};

// The argument picks the flag and the encoding together, so both variants must end up as the same
// decoded data. Instrument 2 is left out on purpose, to give the relocation test an empty slot
// between two used ones.
std::vector<uint8_t> two_sample_module(bool delta) {
    ModuleBuilder b;
    b.header.flags = delta ? kFlagDelta : 0;
    b.orders({0});
    b.pattern(0, Pattern(4));
    Instrument one;
    // The end is inclusive: 0 to 4 is five frames, and 5 to 7 below is three. The last four bytes
    // belong to no sample but are still part of the delta chain.
    one.samples = {Sample{.start = 0, .end = 4}};
    Instrument two;
    two.samples = {Sample{.start = 5, .end = 7}};
    b.instrument(1, one).instrument(3, two);
    b.header.instrument_count = 1;  // instrument 3 lies past the count: relocated all the same
    b.sample_data8(delta ? delta_encode8(kBytes) : kBytes);
    b.sample_data16(delta ? delta_encode16(kWords) : kWords);
    return b.build();
}

class Loading : public PlayerFixture {
protected:
    // Reads from the module buffer, not from the player's block, because decoding happens in
    // place.
    std::vector<uint8_t> decoded_bytes() {
        const ModuleHeader& h = header_of(module);
        return {module.begin() + h.sample_data_offset, module.begin() + h.sample_data_offset + h.sample8_bytes};
    }
    // The words start right after the 8-bit data, whose length may be odd, so they are copied out
    // instead of being read through a possibly misaligned pointer.
    std::vector<uint16_t> decoded_words() {
        const ModuleHeader& h = header_of(module);
        std::vector<uint16_t> words(h.sample16_count);
        std::memcpy(words.data(), module.data() + h.sample_data_offset + h.sample8_bytes, 2 * words.size());
        return words;
    }
};

TEST_F(Loading, WithoutMagicOnlyTheSettingsRemain) {
    // The three-letter strings supply their terminating zero as the fourth byte. The last one has
    // the right letters and differs only in that byte, so all four must be tested.
    const char* magics[] = {"MXN", "MXm", "mXM", "MXM\x01"};
    for (const char* magic : magics) {
        SCOPED_TRACE(magic);
        std::vector<uint8_t> bytes = two_sample_module(true);
        std::memcpy(bytes.data(), magic, 4);
        std::vector<uint8_t> before = bytes;
        // A nonzero fill, so that the byte scan below proves the block was cleared and did not
        // merely start out as zeros.
        std::memset(block->bytes, 0xA5, sizeof block->bytes);
        module = bytes;
        EXPECT_EQ(player_init(0x240, block->bytes, 1234, module.data(), uint32_t(module.size()), 2), 0u);
        EXPECT_EQ(state_anchor, &state());
        // The module is flagged as delta-coded, so an unchanged buffer shows that the refusal came
        // before decoding.
        EXPECT_EQ(module, before);
        EXPECT_EQ(state().master_volume, 64);
        EXPECT_EQ(state().timer_method, 2);
        EXPECT_EQ(state().max_pit_period, 1234u);
        EXPECT_EQ(state().gus_port, 0x240u);
        // Clears the four settings just checked; any other nonzero byte in the block then fails
        // the scan with its offset.
        state().master_volume = 0;
        state().timer_method = 0;
        state().max_pit_period = 0;
        state().gus_port = 0;
        for (size_t i = 0; i < kPlayerBlockBytes; ++i) ASSERT_EQ(block->bytes[i], 0) << "byte " << i;
    }
}

TEST_F(Loading, HeaderCopiedAndOffsetsRelocated) {
    std::memset(block->bytes, 0xA5, sizeof block->bytes);
    ASSERT_EQ(load(two_sample_module(false)), 1u);
    EXPECT_EQ(std::memcmp(&state().header, module.data(), sizeof(ModuleHeaderFields)), 0);
    // The copy is byte-packed: read its pointers by value.
    auto instrument = [&](int i) -> const uint8_t* { return state().header.instrument_offsets[i]; };
    auto pattern = [&](int p) -> const uint8_t* { return state().header.pattern_offsets[p]; };
    const uint8_t* base = module.data();
    // Entry i holds instrument i + 1. The header ends at 0x750 and each one-sample instrument
    // takes 256 + 16 = 272 bytes, which puts instrument 3 at 0x860 and the pattern at 0x970.
    EXPECT_EQ(instrument(0), base + 0x750);
    EXPECT_EQ(instrument(2), base + 0x750 + 256 + 16);
    EXPECT_EQ(pattern(0), base + 0x750 + 2 * (256 + 16));
    // An offset of 0 is relocated like any other, so an unused slot points at the module's start
    // and is not null. Code that looks for empty slots must compare with the base.
    for (int i : {1, 3, 127}) EXPECT_EQ(instrument(i), base) << i;
    for (int p : {1, 255}) EXPECT_EQ(pattern(p), base) << p;
    uint32_t stored_offsets[2];  // the module's own tables stay offsets
    std::memcpy(stored_offsets, module.data() + 0x150, sizeof stored_offsets);
    EXPECT_EQ(stored_offsets[0], 0x750u);
    EXPECT_EQ(stored_offsets[1], 0u);
    // Everything else of the block is zero but the settings and the tables.
    PlayerState rest;
    // Works on a copy so that known fields can be zeroed after their checks and the remainder
    // scanned. gus_port is not zeroed, so the scan also requires it to be 0 here.
    std::memcpy(&rest, block->bytes, sizeof rest);
    EXPECT_EQ(rest.master_volume, 64);
    EXPECT_EQ(rest.volume_table[256], 0xEFFF);
    EXPECT_EQ(rest.waveform_table[64], 64);
    EXPECT_EQ(rest.module, module.data());
    EXPECT_EQ(rest.module_end, module.data() + module.size());
    EXPECT_EQ(rest.longest_pattern, 4u);
    rest.module = rest.module_end = nullptr;
    rest.longest_pattern = 0;
    rest.master_volume = 0;
    rest.timer_method = 0;
    rest.max_pit_period = 0;
    std::memset(&rest.header, 0, sizeof rest.header);
    std::memset(rest.volume_table, 0, sizeof rest.volume_table);
    std::memset(rest.waveform_table, 0, sizeof rest.waveform_table);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&rest);
    for (size_t i = 0; i < sizeof rest; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    // Goes on past the state structure to the end of the block, which must have been cleared as
    // well.
    for (size_t i = sizeof rest; i < kPlayerBlockBytes; ++i) ASSERT_EQ(block->bytes[i], 0) << "byte " << i;
}

TEST_F(Loading, DeltaChainRunsAcrossSamplesAndDecodesOnce) {
    ASSERT_EQ(load(two_sample_module(true)), 1u);
    // Sample two starts at byte 5, where 7 follows 5 and is stored as 2. A decoder that restarted
    // at each sample would give 2 there. The step from 250 to 5 is stored as 11 and needs the sum
    // to wrap at 256.
    EXPECT_EQ(decoded_bytes(), kBytes);
    EXPECT_EQ(decoded_words(), kWords);
    // The cleared flag in the module marks the data as decoded; if it stayed set, the next load
    // would sum the values a second time.
    EXPECT_EQ(header_of(module).flags & kFlagDelta, 0);
    EXPECT_EQ(state().header.flags & kFlagDelta, kFlagDelta);  // the copy keeps the flag
    // A second load sees the flag cleared and leaves the decoded data alone.
    ASSERT_EQ(player_init(0, block->bytes, 65536, module.data(), uint32_t(module.size()), 1), 1u);
    EXPECT_EQ(decoded_bytes(), kBytes);
    EXPECT_EQ(decoded_words(), kWords);
    EXPECT_EQ(state().header.flags & kFlagDelta, 0);
}

TEST_F(Loading, WithoutDeltaFlagTheBytesStay) {
    ASSERT_EQ(load(two_sample_module(false)), 1u);
    EXPECT_EQ(decoded_bytes(), kBytes);
    EXPECT_EQ(decoded_words(), kWords);
}

TEST_F(Loading, UploadBlockIsTheDecodedSampleData) {
    module = two_sample_module(true);
    // Calls the loader directly to see what it hands on. The block points into the module and is
    // no copy, so the module must stay alive and in place while it is used.
    SampleBlock block_sent = loader_load(state(), module.data());
    const ModuleHeader& h = header_of(module);
    EXPECT_EQ(block_sent.data, module.data() + h.sample_data_offset);
    // 12 bytes and two words make 16, and the sample data comes last in the module, so the block
    // ends exactly where the module does.
    EXPECT_EQ(block_sent.length, kBytes.size() + 2 * kWords.size());
    EXPECT_EQ(block_sent.data + block_sent.length, module.data() + module.size());
    EXPECT_EQ(std::vector<uint8_t>(block_sent.data, block_sent.data + kBytes.size()), kBytes);
}

// Cut anywhere, or with an offset past its end, the embedded song is refused
// before anything is decoded or sent to the card.
TEST_F(Loading, TruncatedOrOutsideModulesAreRefusedUntouched) {
    std::ifstream file(SOURCE_DIR "/assets/song.mxm", std::ios::binary);
    const std::vector<uint8_t> song((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Also stops the test when the file could not be opened, since the vector is then empty and
    // the header offsets patched below would lie outside it.
    ASSERT_GT(song.size(), sizeof(ModuleHeader));
    std::vector<std::vector<uint8_t>> broken;
    // Cuts at 1/21 to 20/21 of the length, so they fall in different parts of the module; the next
    // line adds the hardest cut to notice, a single missing byte.
    for (size_t k = 1; k <= 20; ++k) broken.emplace_back(song.begin(), song.begin() + song.size() * k / 21);
    broken.emplace_back(song.begin(), song.end() - 1);
    // The pattern table follows 128 four-byte instrument entries: 0x150 + 0x200 = 0x350.
    for (uint32_t offset : {0x1Cu, 0x350u, 0x150u}) {  // sample data, pattern 0, instrument 1
        std::vector<uint8_t> bytes = song;
        // Two bytes before the end: the offset itself is still inside the module, but what it
        // points to runs past it, so testing the start alone is not enough.
        const uint32_t past = uint32_t(song.size()) - 2;
        std::memcpy(bytes.data() + offset, &past, 4);
        broken.push_back(bytes);
    }
    for (const std::vector<uint8_t>& bytes : broken) {
        SCOPED_TRACE(bytes.size());
        module = bytes;
        // Asks for the spare capacity to be dropped, so that a read past the cut is more likely to
        // leave the allocation, where a memory checker can report it.
        module.shrink_to_fit();
        EXPECT_EQ(player_init(0x240, block->bytes, 65536, module.data(), uint32_t(module.size()), 1), 0u);
        EXPECT_EQ(module, bytes);
    }
}

}  // namespace
