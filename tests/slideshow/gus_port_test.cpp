// The card's port from the DOS environment, read on the PC through the
// PSP's environment selector and DPMI, over a table of environments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/pc.h"
#include "platform/platform.h"
#include "slideshow/slideshow.h"

namespace {

uint32_t found_port = 0xDEAD;
uint32_t found_environment = 0xDEAD;
bool break_environment_selector = false;

// Puts a selector that DPMI does not know into the PSP's word at 0x2C.
void spoil_environment_selector() {
    RegisterBlock regs;
    regs.eax = 0x0006;
    regs.ebx = platform_psp_selector();
    platform_interrupt(0x31, regs);
    uint8_t* word = platform_linear((regs.ecx & 0xFFFF) << 16 | (regs.edx & 0xFFFF)) + 0x2C;
    word[0] = 0xEF;
    word[1] = 0xBE;
}

void find_port_and_quit() {
    if (break_environment_selector) {
        spoil_environment_selector();
    }
    found_environment = environment_address(platform_psp_selector());
    found_port = find_gus_port(found_environment);
    RegisterBlock quit;
    quit.eax = 0x4C00;
    platform_interrupt(0x21, quit);
}

struct PortCase {
    const char* name;
    std::vector<std::string> environment;
    uint32_t port;
};

class GusPort : public ::testing::TestWithParam<PortCase> {};

TEST_P(GusPort, FollowsTheUltrasndRule) {
    pc::Config config;
    config.environment = GetParam().environment;
    auto machine = pc::pc_create(config);
    found_port = 0xDEAD;
    const pc::RunResult result = pc::pc_run(*machine, find_port_and_quit);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(found_environment, 0u) << "DPMI gives the environment's base";
    EXPECT_EQ(found_port, GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, GusPort,
    ::testing::Values(
        PortCase{"port_220", {"ULTRASND=220,1,1,5,5"}, 0x220},
        PortCase{"port_260", {"ULTRASND=260,1,1,5,5"}, 0x260},
        PortCase{"letter_digit_counts_mod_16", {"ULTRASND=2A0,1,1,5,5"}, 0x210},
        PortCase{"nothing_after_the_port", {"ULTRASND=220"}, 0},
        PortCase{"port_320", {"ULTRASND=320,1,1,5,5"}, 0},
        PortCase{"lower_case_name", {"ultrasnd=220,1,1,5,5"}, 0},
        PortCase{"blank_ahead", {" ULTRASND=220,1,1,5,5"}, 0},
        PortCase{"first_of_two", {"ULTRASND=250,1,1,5,5", "ULTRASND=270,1,1,5,5"}, 0x250},
        PortCase{"after_other_strings", {"COMSPEC=C:\\COMMAND.COM", "ULTRA=1", "ULTRASND=240,3,3,7,7"}, 0x240},
        PortCase{"no_strings", {}, 0},
        // A digit position at the string's end must not reach into the next string.
        PortCase{"port_cut_short", {"ULTRASND=2", "0,1,1,5,5"}, 0}),
    [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

TEST(GusPortAddress, EnvironmentRefusedByDpmiGivesNoCard) {
    pc::Config config;  // its default environment names a card
    auto machine = pc::pc_create(config);
    break_environment_selector = true;
    const pc::RunResult result = pc::pc_run(*machine, find_port_and_quit);
    break_environment_selector = false;
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(found_environment, 0u);
    EXPECT_EQ(found_port, 0u);
}

}  // namespace
