// Every test gets a PC of its own, without a card, bound to the platform:
// the program's code reaches its services (the timer hook in player_start,
// say) only through a PC. Tests that run their own PC rebind it.
#include <gtest/gtest.h>

#include "machine/pc_internal.h"

namespace {

pc::Config silent_config() {
    pc::Config config;
    config.gus_port.reset();
    return config;
}

class TestPcBinding : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        pc_ = pc::pc_create(silent_config());
        pc::pc_bind(pc_.get());
    }
    void OnTestEnd(const testing::TestInfo&) override {
        pc::pc_bind(nullptr);
        pc_.reset();
    }
    std::unique_ptr<pc::Pc, void (*)(pc::Pc*)> pc_{nullptr, nullptr};
};

const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new TestPcBinding);
    return true;
}();

}  // namespace
