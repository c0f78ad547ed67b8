// Modules that pass the bounds check are played without a read outside them,
// whatever order and row targets commands set while playing. The module lies
// in an allocation of exactly its size, so the sanitizer build catches any
// read past its end.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "player/module_check.h"
#include "tests/player/player_fixture.h"

namespace {

using namespace module_builder;

std::vector<uint8_t> varied_module() {
    ModuleBuilder b;
    b.header.channel_count = 5;
    b.header.initial_speed = 1;
    b.orders({0, 1, 2, 1, 3});
    b.header.restart_order = 2;
    b.pattern(0, Pattern(3).at(0, {{0, 49, 1, 0x40, 0x0D, 0x12}, {4, 97, 0}}).at(2, {{2, 0, 0, 0x20}}));
    b.pattern(1, Pattern(1).at(0, {{1, 0, 0, 0, 0, 0, 0}, {3, 1, 1, 0xF5, 0x33, 0xFF}}));
    b.pattern(2, Pattern(7).at(6, {{0, 96, 1, 0x11, 0x0B, 0x09}}));
    b.pattern(3, Pattern(2));
    Instrument i;
    i.samples = {Sample{.start = 0, .end = 15}};
    b.instrument(1, i);
    b.sample_data8(std::vector<uint8_t>(16, 0));
    return b.build();
}

class SequencerSafety : public PlayerFixture {};

TEST_F(SequencerSafety, CheckedModulesPlayInsideTheirBytesWithAnyTargets) {
    const std::vector<uint8_t> base = varied_module();
    const size_t patterns_from = 0x750 + 256 + 16;
    std::mt19937 random(12345);
    int played = 0;
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<uint8_t> bytes = base;
        int changes = 1 + int(random() % 3);
        for (int k = 0; k < changes; ++k)
            bytes[patterns_from + random() % (bytes.size() - patterns_from)] = uint8_t(random());
        if (trial % 4 == 0) bytes.resize(bytes.size() - random() % 24);
        if (!module_check(bytes.data(), bytes.size()).ok) continue;
        ++played;
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        ASSERT_EQ(player_init(0, block->bytes, 65536, exact.get(), 1), 1u);
        start(0);
        const uint32_t order_count = state().header.order_count;  // by value: the header is packed
        for (int call = 0; call < 300; ++call) {
            player_tick();
            ASSERT_LT(state().row, state().pattern_rows) << "trial " << trial << " call " << call;
            ASSERT_LT(state().order, order_count) << "trial " << trial << " call " << call;
            if (random() % 3 == 0) {  // what breaks, jumps and loops may ask for
                state().next_order = random() % 2 ? state().order : uint32_t(random() % 300);
                state().next_row = random() % 300;
            }
        }
    }
    EXPECT_GT(played, 50);
}

}  // namespace
