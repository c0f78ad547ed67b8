// A player on a caller block with no card, fed a module built in memory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/module_check.h"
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
        module.shrink_to_fit();  // a read past the module's end is one past its allocation
        return player_init(0, block->bytes, 65536, module.data(), uint32_t(module.size()), 1);
    }
    void load_and_start(std::vector<uint8_t> bytes, uint32_t start_order = 0) {
        ASSERT_EQ(load(std::move(bytes)), 1u) << module_check(module.data(), module.size()).fault;
        start(start_order);
    }
    // For the player's own limits: bytes that the bounds check refuses are
    // loaded all the same (player_load) and started.
    void load_past_check_and_start(std::vector<uint8_t> bytes, uint32_t start_order = 0) {
        if (load(std::move(bytes)) != 1) player_load(state(), module.data(), uint32_t(module.size()));
        start(start_order);
    }
    // These tests run the ticks themselves and have no PC: hooking the timer,
    // the last step of player_start (and the first of player_stop), may fail
    // for want of one once the real timer is linked, after the player's own
    // steps are done. Nothing here depends on the hook.
    static void start(uint32_t start_order) {
        try {
            player_start(start_order);
        } catch (...) {
        }
    }
    static void stop() {
        try {
            player_stop();
        } catch (...) {
        }
    }
    // Row and order as player_get_position reports them.
    uint32_t row() { return player_get_position() & 0xFF; }
    uint32_t order() { return player_get_position() >> 8; }
};
