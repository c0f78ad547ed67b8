// The card mixing on a thread of its own gives the sink the same blocks as
// mixing in place: samples, block lengths, voice counts and clocks.
#include <gtest/gtest.h>

#include "tests/gus/gus_test_bench.h"

namespace pc::gus_test {
namespace {

// A driver's session: samples uploaded, voices started with ramps, loops
// and pans, then changed while they play, in blocks of every size; a DRAM
// write under a playing voice, muted voices, the line output off, the chip
// held in reset, and a change of the voice count.
void play_session(GusBench& b) {
    for (uint32_t i = 0; i < 4096; ++i) b.poke(i, static_cast<uint8_t>((i * 37) ^ (i >> 3)));
    for (uint32_t i = 0; i < 2048; ++i) b.poke16(0x10000 + 2 * i, static_cast<int16_t>(i * 29 - 30000));
    auto start_voice = [&b](uint8_t voice, uint32_t from, uint32_t to, uint8_t control, uint16_t frequency,
                            uint8_t pan) {
        b.select(voice);
        b.write_address(0x02, from);
        b.write_address(0x04, to);
        b.write_address(0x0A, from);
        b.write16(0x01, frequency);
        b.write8(0x0C, pan);
        b.write16(0x09, 0x8000);  // volume 0x800
        b.write8(0x06, 0x3F);
        b.write8(0x07, 0x10);
        b.write8(0x08, 0xF0);
        b.write8(0x0D, 0x00);  // ramp up
        b.write8(0x00, control);
    };
    start_voice(0, 16, 3000, kLoop, 0x0400, 3);
    start_voice(1, 100, 4000, kLoop | kBidi, 0x0A00, 12);
    start_voice(2, 0x8000 + 10, 0x8000 + 2000, k16Bit | kLoop, 0x0300, 7);
    start_voice(3, 500, 1200, 0, 0x0800, 0);  // plays once and stops
    for (int64_t frames : {1, 7, 64, 333, 1000, 4096, 5000}) b.run_frames(frames);
    b.select(1);
    b.write16(0x01, 0x1400);
    b.run_frames(250);
    b.poke(120, 0x7F);  // under voice 1's loop
    b.run_frames(250);
    gus_set_muted_voices(b.card(), 0x1);
    b.run_frames(900);
    b.select(0);
    (void)b.position_frac9();
    gus_set_muted_voices(b.card(), 0);
    gus_out8(b.card(), 0x000, kGusMixLatches | kGusMixLineOutOff, b.now);
    b.run_frames(300);
    gus_out8(b.card(), 0x000, kGusMixLatches, b.now);
    b.write8(0x4C, 0x00);  // reset held
    b.run_frames(200);
    b.write8(0x4C, 0x03);
    b.write8(0x0E, 0xDF);  // 32 voices
    b.run_frames(3000);
    b.select(2);
    b.write8(0x0D, 0x40);  // ramp down
    b.run_frames(70000);   // more than the card keeps before it hands over
    b.flush();
    b.wait();
}

TEST(GusMixBeside, GivesTheBlocksOfMixingInPlace) {
    GusBench here;
    play_session(here);
    GusBench beside(true, true);
    play_session(beside);
    ASSERT_GT(here.frame_count(), 80000u);
    EXPECT_EQ(beside.samples, here.samples);
    ASSERT_EQ(beside.blocks.size(), here.blocks.size());
    for (size_t i = 0; i < here.blocks.size(); ++i) {
        EXPECT_EQ(beside.blocks[i].frames, here.blocks[i].frames) << i;
        EXPECT_EQ(beside.blocks[i].active_voices, here.blocks[i].active_voices) << i;
        EXPECT_EQ(beside.blocks[i].end_clock, here.blocks[i].end_clock) << i;
    }
    // Something was heard, from more than one voice count.
    size_t loud = 0;
    for (int16_t v : here.samples) loud += v != 0;
    EXPECT_GT(loud, here.samples.size() / 4);
    EXPECT_NE(here.blocks.front().active_voices, here.blocks.back().active_voices);
}


// A long stretch of writes a few frames apart, each bringing its voice up
// to date: far more written down than the thread's ring holds at once, so
// the PC's side wraps round it and waits for room. Half-way the sink is
// replaced: the blocks after it go to the new one only.
void play_many_changes(GusBench& b, std::vector<int16_t>& second) {
    for (uint32_t i = 0; i < 8192; ++i) b.poke(i, static_cast<uint8_t>((i * 53) ^ (i >> 2)));
    for (uint8_t voice = 0; voice < 6; ++voice) {
        b.select(voice);
        b.write_address(0x02, 32u * voice);
        b.write_address(0x04, 7000u - 400u * voice);
        b.write_address(0x0A, 32u * voice);
        b.write16(0x01, static_cast<uint16_t>(0x0300 + 0x0140 * voice));
        b.write8(0x0C, static_cast<uint8_t>(2 * voice + 1));
        b.write16(0x09, 0xA000);
        b.write8(0x00, voice % 2 ? kLoop | kBidi : kLoop);
    }
    for (int i = 0; i < 60000; ++i) {
        if (i == 30000) {
            b.flush();
            gus_set_audio_sink(b.card(), [&second](const AudioBlock& block) {
                second.insert(second.end(), block.samples, block.samples + 2 * block.frames);
            });
        }
        b.now = gus_frame_due_clock(b.card(), b.card().stretch_frames + 1 + i % 3);
        b.select(static_cast<uint8_t>(i % 6));
        b.write16(0x01, static_cast<uint16_t>(0x0200 + (i * 97) % 0x1800));
        if (i % 700 == 0) b.flush();
    }
    b.flush();
    b.wait();
}

TEST(GusMixBeside, KeepsUpWithManyChangesAndTakesANewSink) {
    GusBench here;
    std::vector<int16_t> here_second;
    play_many_changes(here, here_second);
    GusBench beside(true, true);
    std::vector<int16_t> beside_second;
    play_many_changes(beside, beside_second);
    ASSERT_GT(here.frame_count(), 30000u);
    ASSERT_GT(here_second.size(), 60000u);
    EXPECT_EQ(beside.samples, here.samples);
    EXPECT_EQ(beside_second, here_second);
}

// Once everything is handed over, the wait ends the thread; a card that
// plays on mixes in place and gives the same blocks. A wait with frames
// still due keeps the thread.
TEST(GusMixBeside, PlaysOnInPlaceAfterTheThreadEnds) {
    GusBench here;
    GusBench beside(true, true);
    for (GusBench* b : {&here, &beside}) {
        play_session(*b);  // ends handed over and waited for
        b->select(1);
        b->write16(0x01, 0x0900);
        b->run_frames(3000);
        b->flush();
        b->wait();
    }
    EXPECT_EQ(beside.card().beside, nullptr);
    ASSERT_GT(here.frame_count(), 83000u);
    EXPECT_EQ(beside.samples, here.samples);
    EXPECT_EQ(beside.blocks.size(), here.blocks.size());

    GusBench due(true, true);
    due.now = gus_frame_due_clock(due.card(), 500);
    due.select(0);  // the card catches up: 500 frames due, none rendered
    due.wait();
    EXPECT_NE(due.card().beside, nullptr);
}

// Frames mixed while the line output is off are not heard and leave
// nothing behind: once it is on again, the frames are those of a card
// whose output stayed on. In place and beside alike.
TEST(GusMixBeside, LineOutOffLeavesNothingBehind) {
    for (const bool on_thread : {false, true}) {
        GusBench off(true, on_thread);
        GusBench on(true, on_thread);
        for (GusBench* b : {&off, &on}) {
            for (uint32_t i = 0; i < 4096; ++i) b->poke(i, static_cast<uint8_t>((i * 37) ^ (i >> 3)));
            for (uint8_t voice = 0; voice < 3; ++voice) {
                b->select(voice);
                b->write_address(0x02, 16u + 500u * voice);
                b->write_address(0x04, 3000u + 300u * voice);
                b->write_address(0x0A, 16u + 500u * voice);
                b->write16(0x01, static_cast<uint16_t>(0x0400 + 0x0300 * voice));
                b->write8(0x0C, static_cast<uint8_t>(4 * voice + 2));
                b->write16(0x09, 0xC000);
                b->write8(0x00, kLoop);
            }
            b->run_frames(700);
        }
        gus_out8(off.card(), 0x000, kGusMixLatches | kGusMixLineOutOff, off.now);
        for (GusBench* b : {&off, &on}) {
            b->select(1);
            b->write16(0x01, 0x0B00);  // a voice brought up to date while unheard
            b->run_frames(300);
        }
        gus_out8(off.card(), 0x000, kGusMixLatches, off.now);
        for (GusBench* b : {&off, &on}) {
            b->run_frames(1000);
            b->flush();
            b->wait();
        }
        ASSERT_EQ(off.frame_count(), on.frame_count());
        const size_t last = 2 * 1000;
        const std::vector<int16_t> heard(on.samples.end() - last, on.samples.end());
        EXPECT_EQ(std::vector<int16_t>(off.samples.end() - last, off.samples.end()), heard) << on_thread;
        EXPECT_NE(heard, std::vector<int16_t>(last, 0));
        EXPECT_EQ(off.samples[off.samples.size() - last - 2], 0) << "unheard while off";
    }
}

}  // namespace
}  // namespace pc::gus_test
