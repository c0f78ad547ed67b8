// MXM loading: header copy with offsets turned into addresses, and in-place
// decoding of delta-coded sample data.
#include "player/loader.h"

#include <cstring>

namespace {

constexpr size_t kFlagsOffset = 0x1A;  // flags byte of the stored header

uint32_t read_u32(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// Computed on integers: an offset that points nowhere must still not be
// undefined pointer arithmetic.
uint8_t* relocate(uint8_t* module, uint32_t offset) {
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(module) + offset);
}

// The copy is byte-packed: its pointers are written by index, never through
// a reference, which would be misaligned.
void relocate_offsets(LoadedHeader& loaded, uint8_t* module) {
    const uint8_t* stored = module + sizeof(ModuleHeaderFields);
    for (size_t i = 0; i < 128; ++i, stored += 4) loaded.instrument_offsets[i] = relocate(module, read_u32(stored));
    for (size_t i = 0; i < 256; ++i, stored += 4) loaded.pattern_offsets[i] = relocate(module, read_u32(stored));
}

// One chain over all bytes, across sample boundaries, then one over the words.
void decode_delta(uint8_t* block, uint32_t byte_count, uint32_t word_count) {
    uint8_t running_byte = 0;
    for (uint32_t i = 0; i < byte_count; ++i) {
        running_byte = uint8_t(running_byte + block[i]);
        block[i] = running_byte;
    }
    uint8_t* words = block + byte_count;
    uint16_t running_word = 0;
    for (uint32_t i = 0; i < word_count; ++i) {
        uint16_t stored = uint16_t(words[2 * i] | words[2 * i + 1] << 8);
        running_word = uint16_t(running_word + stored);
        words[2 * i] = uint8_t(running_word);
        words[2 * i + 1] = uint8_t(running_word >> 8);
    }
}

}  // namespace

SampleBlock loader_sample_block(const ModuleHeaderFields& header, const uint8_t* module) {
    return {module + header.sample_data_offset, header.sample8_bytes + 2 * header.sample16_count};
}

SampleBlock loader_load(PlayerState& state, uint8_t* module) {
    std::memcpy(&state.header, module, sizeof(ModuleHeaderFields));
    relocate_offsets(state.header, module);
    // The bit is cleared in the module itself, so a second load decodes
    // nothing; the copy keeps the flags as they were.
    if (module[kFlagsOffset] & kFlagDelta) {
        module[kFlagsOffset] = uint8_t(module[kFlagsOffset] & ~kFlagDelta);
        decode_delta(module + state.header.sample_data_offset, state.header.sample8_bytes,
                     state.header.sample16_count);
    }
    return loader_sample_block(state.header, module);
}
