// A player on a caller block with no card, fed a module built in memory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/player.h"
#include "player/sequencer.h"
#include "tests/support/module_builder.h"

struct alignas(64) PlayerBlock {
    uint8_t bytes[kPlayerBlockBytes];
};

class PlayerFixture : public testing::Test {
protected:
    std::unique_ptr<PlayerBlock> block = std::make_unique<PlayerBlock>();
    std::vector<uint8_t> module;

    PlayerState& state() { return *reinterpret_cast<PlayerState*>(block->bytes); }
    uint32_t load(std::vector<uint8_t> bytes) {
        module = std::move(bytes);
        return player_init(0, block->bytes, 65536, module.data(), 1);
    }
    void load_and_start(std::vector<uint8_t> bytes, uint32_t start_order = 0) {
        ASSERT_EQ(load(std::move(bytes)), 1u);
        player_start(start_order);
    }
    // Row and order as player_get_position reports them.
    uint32_t row() { return player_get_position() & 0xFF; }
    uint32_t order() { return player_get_position() >> 8; }
};
