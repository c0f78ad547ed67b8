// The card slot's port routing and the runner's command line.
#include "tests/machine/machine_fixture.h"

#include "host/common/options.h"
#include "machine/gus_card.h"

namespace {

using namespace machine_test;

// Checks which I/O ports reach the card slot, and how command-line arguments become a PC
// configuration. The port tests ask the slot directly, or run small programs that store what they
// read in globals for the test to compare. Accepted arguments go through parse(), which fills an
// Options value, and then through options_config(), which combines it with the host's ULTRASND
// into a pc::Config. There a null host value means unset, while an empty one removes the variable.
TEST(CardSlot, ClaimsExactlyTheCardPorts) {
    pc::CardSlot slot;
    slot_insert(slot, 0x220, 0);
    struct Case { uint16_t port; bool claimed; };
    // The claimed ports are not one block: the base itself counts, its neighbour 0x221 does not,
    // and the upper group is tested at both edges, with 0x321 and 0x328 just outside.
    const Case cases[] = {{0x220, true}, {0x221, false}, {0x321, false}, {0x322, true}, {0x324, true},
                          {0x327, true}, {0x328, false}, {0x240, false}, {0x3DA, false}};
    for (const Case& c : cases) {
        uint16_t offset = 0;
        EXPECT_EQ(pc::slot_claims(slot, c.port, offset), c.claimed) << std::hex << c.port;
        if (c.claimed) {
            // The offset is counted from the base, so port 0x322 gives 0x102.
            EXPECT_EQ(offset, c.port - 0x220);
        }
    }
    slot_remove(slot);
    // A removed card must give up even its base port.
    uint16_t offset = 0;
    EXPECT_FALSE(pc::slot_claims(slot, 0x220, offset));
}

uint8_t g_in[3];
uint16_t g_in16;
// Uses ports that a card at 0x240 would claim, and 0x2F0, which it would not; with the slot empty
// they must all read alike.
void empty_slot_program() {
    platform_out8(0x240, 0x12);  // ignored by an empty slot
    g_in[0] = platform_in8(0x240);
    g_in[1] = platform_in8(0x345);
    g_in[2] = platform_in8(0x2F0);
    g_in16 = platform_in16(0x344);
    terminate(0);
}

class NoCard : public PcTest {};

TEST_F(NoCard, EmptySlotReadsAllOnes) {
    pc::Config config;
    config.gus_port = std::nullopt;
    make(config);
    EXPECT_EQ(machine->slot.card, nullptr);
    ASSERT_EQ(run(empty_slot_program).exit_code, 0);
    for (uint8_t v : g_in) EXPECT_EQ(v, 0xFF);
    EXPECT_EQ(g_in16, 0xFFFF);
    // Each access is traced at its own clock, one clock apart.
    auto outs = entries("out8");
    auto ins = entries("in8");
    ASSERT_EQ(outs.size(), 1u);
    // The 16-bit read is not among these: only the three byte reads are traced as in8.
    ASSERT_EQ(ins.size(), 3u);
    EXPECT_EQ(ins[0].clock, outs[0].clock + 1);
    EXPECT_EQ(ins[2].clock, outs[0].clock + 3);
    // The trace writes the port as four hex digits and the value as two.
    EXPECT_EQ(lines[0], std::to_string(outs[0].clock) + " out8 0240 12");
}

// The same accesses through the quick way (nothing traced) and the whole
// way (traced), with the card where the port map holds all its ports, none
// of them, or only its high ones (the base wraps round).
uint16_t g_base;
// Elements 3 and 6, the PIC mask and the VGA status, have no fixed expected value; they are only
// compared between the untraced and the traced run.
uint8_t g_routed[7];
uint16_t g_routed16;
void routing_program() {
    // The cast wraps the sum to 16 bits: base 0xFF00 with offset 0x102 becomes port 0x0002.
    const auto at = [](uint16_t offset) { return static_cast<uint16_t>(g_base + offset); };
    // The order matters: each data write goes to the register selected just before it. Together
    // they set the card's memory address to 0x51234, which the DRAM port then writes and reads
    // back.
    platform_out8(at(pc::kGusPortRegisterSelect), pc::kGusRegDramLow);
    platform_out16(at(pc::kGusPortDataLow), 0x1234);
    platform_out8(at(pc::kGusPortRegisterSelect), pc::kGusRegDramHigh);
    platform_out8(at(pc::kGusPortDataHigh), 0x05);
    platform_out8(at(pc::kGusPortDram), 0x5A);
    g_routed[0] = platform_in8(at(pc::kGusPortDram));
    g_routed[1] = platform_in8(at(pc::kGusPortRegisterSelect));
    // The high address register is still selected, so the high byte is the 0x05 written above and
    // the low byte floats to 0xFF.
    g_routed16 = platform_in16(at(pc::kGusPortDataLow));
    g_routed[2] = platform_in8(at(pc::kGusPortMixControl));  // write-only: reads float
    g_routed[3] = platform_in8(0x21);                         // the PIC's mask
    g_routed[4] = platform_in8(0x2F0);                        // nobody
    g_routed[5] = platform_in8(0xFFFF);                       // nobody, above the map
    g_routed[6] = platform_in8(0x3DA);
    terminate(0);
}

TEST(CardSlot, RoutesEveryPortAlikeTracedOrNot) {
    for (const uint16_t base : {uint16_t(0x240), uint16_t(0x1240), uint16_t(0xFF00)}) {
        // Indexed by the traced flag: 0 is the run without a trace, 1 the run with one.
        std::vector<uint8_t> reads[2];
        pc::Clock clocks[2] = {};
        for (const bool traced : {false, true}) {
            g_base = base;
            // Cleared so that values left by the run before cannot pass for this one's.
            std::fill(std::begin(g_routed), std::end(g_routed), 0);
            pc::Config config;
            config.gus_port = base;
            auto machine = pc::pc_create(config);
            // The text is thrown away; attaching a sink is enough to send the accesses the traced
            // way.
            if (traced) pc::pc_attach_trace(*machine, [](std::string_view) {});
            ASSERT_EQ(pc::pc_run(*machine, routing_program).exit_code, 0);
            reads[traced].assign(std::begin(g_routed), std::end(g_routed));
            // The word is stored as two bytes, low byte first, so that one vector comparison
            // covers every read.
            reads[traced].push_back(uint8_t(g_routed16));
            reads[traced].push_back(uint8_t(g_routed16 >> 8));
            clocks[traced] = machine->sched.now;
            EXPECT_EQ(g_routed[0], 0x5A) << std::hex << base;
            EXPECT_EQ(g_routed[1], pc::kGusRegDramHigh) << std::hex << base;
            EXPECT_EQ(g_routed16, 0x05FF) << std::hex << base;  // an 8-bit register answers at the high port only
            EXPECT_EQ(g_routed[2], 0xFF) << std::hex << base;
            EXPECT_EQ(g_routed[4], 0xFF) << std::hex << base;
            EXPECT_EQ(g_routed[5], 0xFF) << std::hex << base;
        }
        EXPECT_EQ(reads[0], reads[1]) << std::hex << base;
        // Tracing must not change time either: both ways have to use the same number of clocks.
        EXPECT_EQ(clocks[0], clocks[1]) << std::hex << base;
    }
}

// Puts a program name in front, since argv[0] is not an option. The result is -1 when the
// arguments are accepted and otherwise the exit code.
int parse(std::vector<const char*> args, host::Options& options) {
    args.insert(args.begin(), "slideshow");
    return host::options_parse(static_cast<int>(args.size()), args.data(), options);
}

TEST(Options, ParseAndBuildTheConfiguration) {
    host::Options o;
    ASSERT_EQ(parse({"--headless", "--gus-port", "2a0", "--env", "ULTRASND=260,1,1,1,1", "--env", "X=y=z",
                     "--dpmi-memory", "0", "--max-seconds", "2", "--trace", "t.txt"}, o), -1);
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.trace_path, "t.txt");
    pc::Config c = host::options_config(o, "220,5,5,11,11");
    EXPECT_EQ(c.gus_port, std::optional<uint16_t>(0x2A0));
    EXPECT_EQ(c.dpmi_memory_bytes, 0u);
    // --env applies after the host's ULTRASND and replaces it.
    EXPECT_EQ(c.environment, (std::vector<std::string>{"ULTRASND=260,1,1,1,1", "X=y=z"}));
    // The product is taken before the division: 630000000 / 264 gives 2386363, while dividing
    // first would lose a clock and give 2386362.
    EXPECT_EQ(host::options_limit_clocks(o), std::optional<pc::Clock>(2 * 315000000 / 264));

    host::Options none;
    ASSERT_EQ(parse({"--no-gus"}, none), -1);
    // The empty host value removes the default ULTRASND, which leaves no variables at all.
    pc::Config d = host::options_config(none, "");
    EXPECT_FALSE(d.gus_port.has_value());
    EXPECT_TRUE(d.environment.empty());
}

// --gus-port takes the default ULTRASND along unless the host's ULTRASND or
// an --env ULTRASND= names one.
TEST(Options, GusPortMovesTheDefaultUltrasnd) {
    struct Case {
        std::vector<const char*> args;
        const char* host_ultrasnd;
        std::vector<std::string> environment;
    };
    // The port is written into the variable in upper case, so 2a0 becomes 2A0. An empty host value
    // is a choice too, so nothing is put back for it, and with --no-gus the port given does not
    // touch the default.
    const Case cases[] = {
        {{"--gus-port", "220"}, nullptr, {"ULTRASND=220,3,3,7,7"}},
        {{"--gus-port", "2a0", "--env", "X=1"}, nullptr, {"ULTRASND=2A0,3,3,7,7", "X=1"}},
        {{"--gus-port", "220", "--env", "ULTRASND=240,5,5,7,7"}, nullptr, {"ULTRASND=240,5,5,7,7"}},
        {{"--gus-port", "220"}, "260,3,3,7,7", {"ULTRASND=260,3,3,7,7"}},
        {{"--gus-port", "220"}, "", {}},
        {{"--gus-port", "220", "--no-gus"}, nullptr, {"ULTRASND=240,3,3,7,7"}},
        {{}, nullptr, {"ULTRASND=240,3,3,7,7"}},
    };
    for (const Case& c : cases) {
        host::Options o;
        ASSERT_EQ(parse(c.args, o), -1);
        EXPECT_EQ(host::options_config(o, c.host_ultrasnd).environment, c.environment)
            << (c.args.empty() ? "" : c.args[c.args.size() - 1]) << " host " << (c.host_ultrasnd ? c.host_ultrasnd : "unset");
    }
}

TEST(Options, BadArgumentsExitWithTwo) {
    // 12345 is valid hex but does not fit a 16-bit port, and "=v" has an equals sign but no name
    // before it.
    const std::vector<std::vector<const char*>> bad = {
        {"--bogus"}, {"--gus-port", "xyz"}, {"--gus-port", "12345"}, {"--env", "NOEQUALS"},
        {"--env", "=v"}, {"--max-seconds", "-1"}, {"--dpmi-memory", "lots"}, {"stray"}};
    for (const auto& args : bad) {
        host::Options o;
        testing::internal::CaptureStderr();
        // An EXPECT and not an ASSERT, because leaving here would keep the capture open, and
        // GoogleTest allows only one at a time.
        EXPECT_EQ(parse(args, o), 2) << args[0];
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << args[0];
    }
}

}  // namespace
