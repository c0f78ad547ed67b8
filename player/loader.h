// Loading an MXM module in place: the relocated header copy, delta decoding
// and the sample data block that goes to the card.
#pragma once

#include <cstdint>

#include "player/player_state.h"

struct SampleBlock {
    const uint8_t* data;  // module + sample_data_offset
    uint32_t length;      // sample8_bytes + 2 x sample16_count
};

// Copies the header into state.header, relocates its offsets and decodes
// delta-coded samples in place; returns the block to upload.
SampleBlock loader_load(PlayerState& state, uint8_t* module);
SampleBlock loader_sample_block(const ModuleHeaderFields& header, const uint8_t* module);
