// GF1 port decode, register read-back, DRAM access, reset and boot state.
#include <gtest/gtest.h>

#include "tests/gus/gus_test_bench.h"

namespace pc::gus_test {
namespace {

// Takes a card straight from gus_create with no register written, so each expectation is the state
// left by creation alone. The voice loop covers all 32 voices, including those beyond the fourteen
// active ones.
TEST(GusBootState, RunningSilentFourteenVoicesAllStopped) {
    GusBench bench;
    EXPECT_EQ(bench.read8(0x4C) & 0x03, 0x03) << "running with the DAC on";
    // The low five bits hold the number of voices less one, so 13 here means 14.
    EXPECT_EQ((bench.read8(0x8E) & 0x1F) + 1, 14);
    for (uint8_t voice = 0; voice < 32; ++voice) {
        bench.select(voice);
        SCOPED_TRACE(voice);
        EXPECT_EQ(bench.read8(0x80) & kStopped, kStopped);
        EXPECT_EQ(bench.read16(0x89), 0);
        EXPECT_EQ(bench.read8(0x8D) & kStopped, kStopped);
    }
    // The addresses include both sides of a 256 KB bank boundary, 0x3FFFF and 0x40000, and the
    // last byte of the 20-bit range.
    for (uint32_t address : {0x00000u, 0x3FFFFu, 0x40000u, 0x9ABCDu, 0xFFFFFu}) {
        EXPECT_EQ(bench.peek(address), 0) << address;
    }
    bench.run_frames(4410);
    // Asserted before the loop, which would pass without checking anything if no frame had reached
    // the sink.
    ASSERT_EQ(bench.frame_count(), 4410u);
    for (int16_t sample : bench.samples) {
        ASSERT_EQ(sample, 0);
    }
}

// One register write and its expected read-back. For 8-bit registers both values sit in the low
// byte; `wide` picks the 16-bit access.
struct ReadBackCase {
    uint8_t reg;
    bool wide;
    uint16_t written;
    uint16_t read;  // what the hardware keeps of it
};

// Voice control and ramp control carry the stop bit so that nothing moves.
constexpr ReadBackCase kReadBackCases[] = {
    {0x00, false, 0xFF, 0x7F},      // IRQ pending is read only
    {0x00, false, 0x5B, 0x5B},
    {0x01, true, 0x1235, 0x1234},   // frequency bit 0 ignored
    {0x02, true, 0xFFFF, 0x1FFF},   // address bits 19..7 in 12..0
    {0x03, true, 0xFFFF, 0xFFE0},   // 4 of 9 fraction bits kept
    {0x04, true, 0xABCD, 0x0BCD},
    {0x05, true, 0x1234, 0x1220},
    {0x06, false, 0x7A, 0x7A},
    {0x07, false, 0x12, 0x12},
    {0x08, false, 0xEF, 0xEF},
    {0x09, true, 0xABCD, 0xABC0},   // volume bits 3..0 ignored
    {0x0A, true, 0xFFFF, 0x1FFF},
    {0x0B, true, 0xFFFF, 0xFFFF},   // all 9 fraction bits kept
    {0x0C, false, 0x1F, 0x0F},      // pan 0..15
    {0x0D, false, 0x7B, 0x7B},
};

// Each case runs twice on a new bench, so nothing carries over between them. The two write forms
// differ only for wide registers; an 8-bit register takes the write8 path both times.
TEST(GusRegisters, ReadBackAtNumberOr80InBothWriteForms) {
    for (const ReadBackCase& c : kReadBackCases) {
        for (bool byte_pair : {false, true}) {
            GusBench bench;
            SCOPED_TRACE(testing::Message() << "reg " << int(c.reg) << " byte pair " << byte_pair);
            bench.select(5);
            if (c.wide && byte_pair) {
                // The low byte goes to 0x104 and the high byte to 0x105: 0x1234 is sent as 0x34,
                // then 0x12. write16 sends the same value as one 16-bit access at 0x104.
                gus_out8(bench.card(), 0x103, c.reg, 0);
                gus_out8(bench.card(), 0x104, static_cast<uint8_t>(c.written), 0);
                gus_out8(bench.card(), 0x105, static_cast<uint8_t>(c.written >> 8), 0);
            } else if (c.wide) {
                bench.write16(c.reg, c.written);
            } else {
                bench.write8(c.reg, static_cast<uint8_t>(c.written));
            }
            const uint8_t read_reg = c.reg | 0x80;
            EXPECT_EQ(c.wide ? bench.read16(read_reg) : bench.read8(read_reg), c.read);
            if (c.wide) {
                // One register selection serves both byte reads. For 0xABC0 they return 0xC0 at
                // 0x104 and 0xAB at 0x105.
                gus_out8(bench.card(), 0x103, read_reg, 0);
                EXPECT_EQ(gus_in8(bench.card(), 0x104, 0), c.read & 0xFF);
                EXPECT_EQ(gus_in8(bench.card(), 0x105, 0), c.read >> 8);
            }
            // The registers are the selected voice's own.
            bench.select(6);
            // An untouched card supplies voice 6's expected value, so no reset value has to be
            // spelled out here.
            GusBench fresh;
            fresh.select(6);
            EXPECT_EQ(c.wide ? bench.read16(read_reg) : bench.read8(read_reg),
                      c.wide ? fresh.read16(read_reg) : fresh.read8(read_reg));
        }
    }
}

TEST(GusRegisters, GlobalRegistersAndUnusedPorts) {
    GusBench bench;
    // The low five bits of 0xDF are 31, which makes 32 voices active; the voice selection at the
    // end of this test relies on it.
    bench.write8(0x0E, 0xDF);
    EXPECT_EQ(bench.read8(0x8E), 0xDF);
    bench.write16(0x43, 0xBEEF);
    bench.write8(0x44, 0xF7);  // only address bits 19..16 exist
    EXPECT_EQ(bench.read16(0x43), 0xBEEF);
    EXPECT_EQ(bench.read8(0x44), 0x07);
    for (uint16_t offset : {0x000, 0x001, 0x100, 0x101, 0x106, 0x108, 0x10F}) {
        EXPECT_EQ(gus_in8(bench.card(), offset, 0), 0xFF) << offset;
    }
    // 0x23 is 35, past the last voice; its low five bits leave 3.
    bench.select(0x23);
    EXPECT_EQ(gus_in8(bench.card(), 0x102, 0), 0x03) << "32 voices";
}

TEST(GusDram, WriteReadThroughAddressRegistersWithoutAdvance) {
    GusBench bench;
    const uint32_t addresses[] = {0x00000, 0x0FFFF, 0x10000, 0x3FFFF, 0x40000, 0x7FFFF, 0xC1234, 0xFFFFF};
    // Every address gets its own value, 0x11 up to 0x88, and all are written before any is read,
    // so two addresses sharing one byte would show.
    for (size_t i = 0; i < std::size(addresses); ++i) {
        bench.poke(addresses[i], static_cast<uint8_t>(0x11 * (i + 1)));
    }
    for (size_t i = 0; i < std::size(addresses); ++i) {
        EXPECT_EQ(bench.peek(addresses[i]), static_cast<uint8_t>(0x11 * (i + 1))) << addresses[i];
    }
    // Same address for every access until it is written again.
    bench.set_dram_address(0x23456);
    gus_out8(bench.card(), 0x107, 0xAA, 0);
    gus_out8(bench.card(), 0x107, 0x55, 0);
    EXPECT_EQ(gus_in8(bench.card(), 0x107, 0), 0x55);
    EXPECT_EQ(gus_in8(bench.card(), 0x107, 0), 0x55);
    // Had the address advanced after the first write, 0x55 would have landed in 0x23457. Both
    // neighbours are still zero from boot.
    EXPECT_EQ(bench.peek(0x23457), 0);
    EXPECT_EQ(bench.peek(0x23455), 0);
    // Changing only the high part keeps the low 16 bits.
    bench.poke(0x5ABCD, 0x77);
    bench.write8(0x44, 0x05);
    EXPECT_EQ(gus_in8(bench.card(), 0x107, 0), 0x77);
}

TEST(GusReset, RunZeroIgnoresVoiceWritesKeepsDramAndHoldsVoices) {
    GusBench bench;
    // Non-zero samples under the voice's whole path, so that silence later on can only come from
    // the reset.
    for (uint32_t address = 0x100; address < 0x180; ++address) {
        bench.poke(address, 0x40);
    }
    bench.select(2);
    bench.write_address(0x02, 0x100);
    bench.write_address(0x04, 0x900);
    bench.write_address(0x0A, 0x100);
    // 0x0400 / 2 is 512 fraction steps, exactly one sample a frame, so three frames move the
    // position by 3.
    bench.write16(0x01, 0x0400);
    bench.write16(0x09, 0xF000);
    bench.write8(0x0C, 0);
    bench.write8(0x00, kLoop);
    bench.run_frames(3);
    const uint32_t running_position = bench.position_frac9();
    EXPECT_EQ(running_position, (0x100u + 3) << 9);
    ASSERT_NE(bench.left(bench.frame_count() - 1), 0);

    // Clearing bit 0 holds the chip in reset. The four voice writes that follow each differ from
    // the value held, so the read-backs show that none was taken.
    bench.write8(0x4C, 0x00);
    bench.write16(0x09, 0x8000);
    bench.write8(0x00, kStop);
    bench.write16(0x01, 0x2000);
    bench.write8(0x0C, 9);
    EXPECT_EQ(bench.read16(0x89), 0xF000);
    EXPECT_EQ(bench.read8(0x80), kLoop);
    EXPECT_EQ(bench.read16(0x81), 0x0400);
    EXPECT_EQ(bench.read8(0x8C), 0);
    bench.poke(0x20, 0x99);
    EXPECT_EQ(bench.peek(0x20), 0x99);
    // Only frames rendered from here on must be silent; the three before them were heard.
    const size_t before = bench.frame_count();
    bench.run_frames(50);
    EXPECT_EQ(bench.position_frac9(), running_position) << "no voice processing";
    for (size_t frame = before; frame < bench.frame_count(); ++frame) {
        ASSERT_EQ(bench.left(frame), 0);
    }

    bench.write8(0x4C, 0x03);
    bench.write16(0x09, 0x8000);
    EXPECT_EQ(bench.read16(0x89), 0x8000);
    bench.run_frames(2);
    // The voice resumes where it was held, at its old step of one sample a frame. Had the 0x2000
    // written during reset been kept, two frames would have moved it 16 samples.
    EXPECT_EQ(bench.position_frac9(), running_position + (2u << 9));
}

}  // namespace
}  // namespace pc::gus_test
