// GF1 driver on the PC's card: the reset sequence, the ramp decisions on the
// card's current volume, the sample upload and the absent card.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hardware/gf1.h"
#include "platform/platform.h"
#include "player/player.h"
#include "tests/support/module_builder.h"
#include "tests/hardware/gf1_trace.h"
#include "tests/hardware/hardware_pc.h"

namespace hwtest {
namespace {

// Runs the driver inside run_program and judges it by the port events recorded there. The reset is
// compared port by port with a hand-written script, while start, shutdown and the volume ramps are
// compared as register accesses that decode_card rebuilds from the events. Uploads are checked
// from both ends: by walking the recorded writes and by reading DRAM back through the ports. Tests
// that call the gf1 functions directly begin with fresh_state, and where only part of a run
// matters they note the event count at its boundary.
struct ResetCase {
    uint32_t requested;
    uint8_t active_register;  // value of register 0x0E
    uint32_t active_voices;
};

class Gf1Reset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(Gf1Reset, WritesTheDocumentedSequenceForAll32Voices) {
    const ResetCase c = GetParam();
    PlayerState& state = fresh_state();
    const PcRun run = run_program([&] { gf1_reset(c.requested); });

    // The script is exact, pauses included: each pause is seven reads of port 0x107, so a dropped
    // or an added delay fails the test just as a wrong value does.
    PortScript s;
    s.byte(0x4C, 0);
    s.pause();
    s.pause();
    s.byte(0x4C, 1);
    s.pause();
    s.pause();
    s.byte(0x0E, c.active_register);
    // The loop covers 32 voices whatever count was requested, so a reset for 14 voices must still
    // silence the other 18.
    for (uint8_t voice = 0; voice < 32; ++voice) {
        s.select(voice);
        s.word(0x09, 0);
        // byte_twice selects the register once, writes the value, pauses, then writes the value
        // again without selecting the register a second time.
        s.byte_twice(0x00, 3);
        s.byte_twice(0x0D, 3);
        s.byte(0x06, 0x3F);
        s.pause();
    }
    s.byte(0x4C, 7);
    s.select(0);
    s.out8(0x000, 8);
    EXPECT_TRUE(same_port_sequence(card_events(run.events), s.events));
    EXPECT_EQ(state.active_voices, c.active_voices);
}

// Register 0x0E holds 0xC0 plus the voice count less one: 20 voices give 0xC0 + 19 = 0xD3. A
// request for 4 is raised to 14, hence 0xCD.
INSTANTIATE_TEST_SUITE_P(Voices, Gf1Reset,
                         ::testing::Values(ResetCase{4, 0xCD, 14}, ResetCase{14, 0xCD, 14}, ResetCase{20, 0xD3, 20},
                                           ResetCase{32, 0xDF, 32},
                                           // more than the chip has: its 32, as the song's channels are cut
                                           ResetCase{40, 0xDF, 32}));

// Start and shutdown: a reset for the song's channels (at least 14), then
// the line input off; or back to 14 voices with the line input on.
TEST(Gf1StartShutdown, ResetForTheSongThenMixControl) {
    PlayerState& state = fresh_state();
    state.header.channel_count = 24;
    std::vector<uint32_t> active;
    const PcRun run = run_program([&] {
        gf1_start();
        // The count is noted between the two calls because the shutdown's own reset overwrites it
        // with 14.
        active.push_back(state.active_voices);
        gf1_shutdown();
        active.push_back(state.active_voices);
    });
    std::vector<RegAccess> tail;
    std::vector<uint32_t> active_writes;
    for (const RegAccess& a : decode_card(run.events)) {
        // A decoded mix access carries the voice selected at the time. The expected entries say
        // voice 0 because the reset selects voice 0 just before it writes the mix control.
        if (a.op == Op::mix) tail.push_back(a);
        if (a.op == Op::write8 && a.reg == 0x0E) active_writes.push_back(a.value);
    }
    // start: the reset's mix 8, then 9; shutdown: the reset's mix 8.
    const std::vector<RegAccess> mixes = {{Op::mix, 0, 0, 8}, {Op::mix, 0, 0, 9}, {Op::mix, 0, 0, 8}};
    EXPECT_EQ(tail, mixes);
    EXPECT_EQ(active_writes, (std::vector<uint32_t>{0xD7, 0xCD}));
    EXPECT_EQ(active, (std::vector<uint32_t>{24, 14}));
}

// Names what may follow the volume read: no write at all, a single write of register 0x09, or the
// ramp registers 0x07, 0x08 and 0x0D.
enum class Ramp { none, direct, ramp };

struct RampCase {
    const char* name;
    uint16_t current;  // low nibble 0: the card keeps bits 15..4 only
    uint16_t target;
    Ramp kind;
    // Start is the lower bound and end the upper one, whichever way the ramp runs; direction 0x40
    // means down. Going from 0x9000 to 0x8000 thus expects 0x80, 0x90 and 0x40.
    uint8_t start, end, direction;
};

class Gf1RampVolume : public ::testing::TestWithParam<RampCase> {};

TEST_P(Gf1RampVolume, DecidesOnTheCardsCurrentVolume) {
    const RampCase c = GetParam();
    fresh_state();
    size_t mark = 0;
    const PcRun run = run_program([&] {
        gf1_select_voice(5);
        gf1_write_word(0x09, c.current);
        // Marking here leaves the setup writes out of the comparison. decode_card still replays
        // them, so the accesses after the mark are credited to voice 5.
        mark = live_events().size();
        gf1_ramp_volume(c.target);
    });
    std::vector<RegAccess> expected = {{Op::read16, 5, 0x89, c.current}};
    if (c.kind == Ramp::direct) expected.push_back({Op::write16, 5, 0x09, c.target});
    if (c.kind == Ramp::ramp) {
        expected.push_back({Op::write8, 5, 0x07, c.start});
        expected.push_back({Op::write8, 5, 0x08, c.end});
        expected.push_back({Op::write8, 5, 0x0D, c.direction});
        // The control register is written twice, with a pause in between that decode_card drops,
        // so two equal entries remain.
        expected.push_back({Op::write8, 5, 0x0D, c.direction});
    }
    const auto actual = decode_card(run.events, mark);
    EXPECT_EQ(actual, expected) << describe(actual);
}

// The cases sit on both sides of the threshold: a distance of 0x0FFF is written directly and
// 0x1000 is ramped. The bounds are clamped to 0x10 and 0xFC, so a fade from 0xEFF0 to 0 stops at
// 0x1000.
INSTANTIATE_TEST_SUITE_P(
    Decisions, Gf1RampVolume,
    ::testing::Values(RampCase{"Equal", 0x8000, 0x8000, Ramp::none, 0, 0, 0},
                      RampCase{"Up0FFF", 0x8000, 0x8FFF, Ramp::direct, 0, 0, 0},
                      RampCase{"Up1000", 0x8000, 0x9000, Ramp::ramp, 0x80, 0x90, 0x00},
                      RampCase{"Down0FFF", 0x9000, 0x8001, Ramp::direct, 0, 0, 0},
                      RampCase{"Down1000", 0x9000, 0x8000, Ramp::ramp, 0x80, 0x90, 0x40},
                      RampCase{"DownToSilenceStopsAt1000", 0xEFF0, 0x0000, Ramp::ramp, 0x10, 0xEF, 0x40},
                      RampCase{"UpFrom0400StartsAt1000", 0x0400, 0xEFFF, Ramp::ramp, 0x10, 0xEF, 0x00},
                      RampCase{"UpToTheTopStopsAtFC00", 0x2000, 0xFFF0, Ramp::ramp, 0x20, 0xFC, 0x00},
                      RampCase{"DownFromTheTopStartsAtFC00", 0xFFF0, 0x2000, Ramp::ramp, 0x20, 0xFC, 0x40}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads the card's DRAM from address 0 through the host ports.
std::vector<uint8_t> read_dram(uint32_t count) {
    std::vector<uint8_t> bytes;
    for (uint32_t address = 0; address < count; ++address) {
        // Both halves of the address are set again for each byte, so the result does not depend on
        // the card advancing the address after a read.
        platform_out8(kGusBase + 0x103, 0x44);
        platform_out8(kGusBase + 0x105, static_cast<uint8_t>(address >> 16));
        platform_out8(kGusBase + 0x103, 0x43);
        platform_out16(kGusBase + 0x104, static_cast<uint16_t>(address));
        bytes.push_back(platform_in8(kGusBase + 0x107));
    }
    return bytes;
}

// Blocks is the count divided by 16, rounded down: 20 bytes make one block and 15 make none.
struct UploadCase {
    uint32_t count;
    uint32_t blocks;
};

class Gf1Upload : public ::testing::TestWithParam<UploadCase> {};

// The PIT runs fast with interrupts on, so IRQ 0 falls due inside blocks:
// it must wait for the block's end.
TEST_P(Gf1Upload, WholeBlocksEachWithInterruptsOff) {
    const UploadCase c = GetParam();
    fresh_state();
    std::vector<uint8_t> source(c.count);
    // The i >> 8 term makes bytes 256 apart differ, which exposes a wrapped address. None of the
    // first 64 values is zero, so a written byte cannot be mistaken for untouched DRAM there.
    for (uint32_t i = 0; i < c.count; ++i) source[i] = static_cast<uint8_t>(i * 7 + (i >> 8) + 1);
    constexpr uint32_t kFastPeriod = 50;
    const uint32_t readback = std::min<uint32_t>(c.count, 64);
    std::vector<uint8_t> dram;
    size_t end_of_upload = 0;
    uint32_t flags_after_on = 0, flags_after_off = 0;
    const PcRun run = run_program([&] {
        platform_out8(0x43, 0x34);
        // The period goes in as two bytes, low then high, giving 50.
        platform_out8(0x40, kFastPeriod);
        platform_out8(0x40, 0);
        platform_enable_interrupts();
        gf1_upload(source.data(), c.count);
        // Taken before the second upload, so that the walk below counts the first one only.
        end_of_upload = live_events().size();
        // This call both reports the flags the first upload left and turns interrupts off, which
        // is the state the second upload has to preserve.
        flags_after_on = platform_save_and_disable_interrupts();
        // Sends the start of the same data to the same addresses, so DRAM keeps its contents. The
        // count is capped by the source's length to avoid reading past its end.
        gf1_upload(source.data(), c.count < 16 ? c.count : 16);
        flags_after_off = platform_save_and_disable_interrupts();
        dram = read_dram(readback + 16);
    });
    const std::vector<Event> upload(run.events.begin(), run.events.begin() + static_cast<long>(end_of_upload));

    uint32_t blocks = 0, bytes = 0, irqs = 0, irqs_inside = 0;
    bool inside = false;
    uint32_t address_low = 0, high_byte = 0;
    bool mismatch = false;
    std::vector<Event> selects;
    uint32_t reg = 0;
    for (const Event& e : upload) {
        if (e.kind == Kind::irq) {
            ++irqs;
            if (inside) ++irqs_inside;
            continue;
        }
        if (e.port == kGusBase + 0x103u) reg = e.value;
        // Writing the high address byte marks the start of a block, and the sixteenth data byte
        // ends it. An interrupt recorded between the two is counted as inside.
        if (e.port == kGusBase + 0x105u && reg == 0x44) {
            ++blocks;
            inside = true;
            high_byte = e.value;
        }
        if (e.port == kGusBase + 0x104u && reg == 0x43) address_low = e.value;
        if (e.port == kGusBase + 0x107u && e.kind == Kind::out8) {
            const uint32_t address = (high_byte << 16) | address_low;
            // The running byte count doubles as the expected address, since an upload starts at 0
            // and leaves no gaps: the seventeenth byte must go to address 16.
            if (address != bytes || e.value != source[bytes]) mismatch = true;
            ++bytes;
            if (bytes % 16 == 0) inside = false;
        }
    }
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(bytes, c.blocks * 16);
    EXPECT_FALSE(mismatch) << "bytes written out of order or to the wrong address";
    // A short upload can finish before the timer fires, so only the long case must show an
    // interrupt. Without one, the check for interrupts inside blocks would prove nothing.
    if (c.blocks > 4) {
        EXPECT_GT(irqs, 0u) << "the fast PIT never interrupted the upload";
    }
    EXPECT_EQ(irqs_inside, 0u);
    constexpr uint32_t kInterruptFlag = 0x200;
    EXPECT_EQ(flags_after_on & kInterruptFlag, kInterruptFlag) << "interrupts left off after the upload";
    EXPECT_EQ(flags_after_off & kInterruptFlag, 0u) << "interrupts turned on by an upload begun with them off";
    // Reading 16 bytes beyond the sample part shows that a remainder is not sent: with a count of
    // 20, bytes 16 to 19 must still be zero.
    for (uint32_t i = 0; i < readback + 16; ++i) {
        const uint8_t expected = i < c.blocks * 16 ? source[i] : 0;
        EXPECT_EQ(dram[i], expected) << "DRAM byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, Gf1Upload,
                         ::testing::Values(UploadCase{61168, 3823}, UploadCase{20, 1}, UploadCase{15, 0},
                                           UploadCase{16, 1}));

// Without a card nothing reaches a port and the requests stay as they were.
TEST(Gf1NoCard, EntryPointsReturnAtOnce) {
    PlayerState& state = fresh_state(true);
    state.header.channel_count = 4;
    for (uint32_t i = 0; i < 4; ++i) {
        state.channels[i].voice_on = 1;
        // With a card, the voice update clears these requests as it carries them out, so finding
        // them unchanged shows that it returned before any of its passes.
        state.channels[i].restart = 1;
        state.channels[i].set_loop = 1;
        state.channels[i].start_offset = 5;
    }
    const uint8_t data[64] = {1, 2, 3};
    const PcRun run = run_program([&] {
        gf1_upload(data, sizeof data);
        gf1_start();
        gf1_update_voices();
        gf1_shutdown();
    });
    // Only port accesses are counted, so other kinds of event, such as a timer interrupt, do not
    // fail the test.
    const size_t port_accesses = std::count_if(run.events.begin(), run.events.end(), [](const Event& e) {
        return e.kind == Kind::out8 || e.kind == Kind::out16 || e.kind == Kind::in8 || e.kind == Kind::in16;
    });
    EXPECT_EQ(port_accesses, 0u);
    EXPECT_EQ(state.active_voices, 0u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(state.channels[i].restart, 1);
        EXPECT_EQ(state.channels[i].set_loop, 1);
        EXPECT_EQ(state.channels[i].start_offset, 5u);
    }
}

// player_init hands the card the block as loading leaves it: delta-decoded,
// from card address 0, its whole length.
TEST(Gf1Upload, PlayerInitSendsTheDecodedBlock) {
    // 48 bytes are exactly three blocks, so the upload has no remainder to drop and the whole
    // sample can be compared.
    std::vector<uint8_t> decoded(48);
    for (size_t i = 0; i < decoded.size(); ++i) decoded[i] = static_cast<uint8_t>(i * i * 13 + 5);
    module_builder::ModuleBuilder b;
    b.header.flags = kFlagDelta;
    b.orders({0});
    b.pattern(0, module_builder::Pattern(1));
    // The module stores differences while the comparison uses the plain bytes, so an upload made
    // before decoding would fail.
    b.sample_data8(module_builder::delta_encode8(decoded));
    std::vector<uint8_t> module = b.build();
    alignas(PlayerState) static uint8_t block[kPlayerBlockBytes];
    std::vector<uint8_t> dram;
    uint32_t loaded = 0;
    run_program([&] {
        loaded = player_init(kGusBase, block, 0x10000, module.data(), static_cast<uint32_t>(module.size()), 1);
        dram = read_dram(static_cast<uint32_t>(decoded.size()) + 16);
    });
    // Stops here if loading failed, as the DRAM contents would then say nothing about the upload.
    ASSERT_EQ(loaded, 1u);
    EXPECT_EQ(std::vector<uint8_t>(dram.begin(), dram.begin() + 48), decoded);
    EXPECT_EQ(std::vector<uint8_t>(dram.begin() + 48, dram.end()), std::vector<uint8_t>(16, 0)) << "nothing more";
}

}  // namespace
}  // namespace hwtest
