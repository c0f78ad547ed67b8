// A whole song that uses every command, played tick by tick: the position
// and sync value as the caller reads them, and every channel's values, each
// against a reviewed golden file (tests/player/golden/every_command_song.txt
// and every_command_song_channels.txt, whose headers explain the values).
// Set NOTES_UPDATE_GOLDEN=1 to rewrite the files instead of comparing, and
// review the change as a diff.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "hardware/gf1.h"
#include "machine/pc_internal.h"
#include "platform/platform.h"
#include "hardware/timer_tick_work.h"
#include "tests/hardware/hardware_pc.h"
#include "tests/support/notes_fixture.h"

namespace {

using namespace notes;

constexpr const char* kGoldenPath = SOURCE_DIR "/tests/player/golden/every_command_song.txt";
constexpr const char* kChannelsGoldenPath = SOURCE_DIR "/tests/player/golden/every_command_song_channels.txt";
constexpr uint32_t kTicks = 70;

Cell c(uint8_t channel, uint8_t note, uint8_t instrument, uint8_t volume, uint8_t effect, uint8_t param) {
    return Cell{channel, note, instrument, volume, effect, param};
}

ModuleBuilder every_command_song() {
    Instrument first = single_sample_instrument();
    first.fadeout = 512;
    first.autovib_wave = 1;
    first.autovib_sweep = 8;
    first.autovib_depth = 6;
    first.autovib_rate = 16;
    first.volume_envelope = envelope({{3, 64}, {4, 32}, {2, 48}, {0, 16}}, 1, 1, 2);
    first.panning_envelope = envelope({{5, 0}, {0, 64}});
    Instrument second = single_sample_instrument(-3328);

    Pattern p0(8);
    p0.at(0, {c(0, 49, 1, 0x40, 0x1C, 0x01), c(1, 61, 2, 0, 0x00, 0x37), c(2, 49, 1, 0, 0x04, 0x84),
              c(3, 37, 1, 0, 0x07, 0x48)})
        .at(1, {c(0, 0, 0, 0, 0x0A, 0x02), c(1, 0, 0, 0, 0x01, 0x04), c(2, 0, 0, 0xB4, 0x06, 0x01),
                c(3, 0, 0, 0, 0x1D, 0x11)})
        .at(2, {c(0, 0, 0, 0, 0x0F, 0x02), c(1, 50, 0, 0, 0x03, 0x10), c(2, 0, 0, 0, 0x27, 0x01),
                c(3, 0, 0, 0, 0x08, 0x80)})
        .at(3, {c(0, 0, 0, 0, 0x2A, 0x00), c(1, 0, 0, 0, 0x05, 0x01), c(2, 0, 0, 0, 0x28, 0x01),
                c(3, 0, 0, 0, 0x19, 0x04)})
        .at(4, {c(0, 0, 0, 0, 0x2D, 0x01), c(1, 0, 0, 0, 0x02, 0x02), c(2, 0, 0, 0, 0x2B, 0x02),
                c(3, 0, 0, 0, 0x2C, 0x05)})
        .at(5, {c(0, 0, 0, 0, 0x2A, 0x01), c(1, 0, 0, 0, 0x25, 0x02), c(2, 0, 0, 0, 0x26, 0x02),
                c(3, 0, 0, 0, 0x21, 0x12)})
        .at(6, {c(0, 0, 0, 0, 0x33, 0x02), c(1, 0, 0, 0, 0x1B, 0x21), c(2, 0, 0, 0, 0x2E, 0x04),
                c(3, 0, 0, 0, 0x2F, 0x04)})
        .at(7, {c(0, 0, 0, 0, 0x0D, 0x02), c(1, 0, 0, 0, 0x14, 0x01), c(2, 0, 0, 0, 0x30, 0x01),
                c(3, 0, 0, 0, 0x10, 0x30)});
    Pattern p1(6);
    p1.at(0, {c(0, 0, 0, 0, 0x1C, 0x99)})
        .at(2, {c(0, 0, 0, 0, 0x1C, 0x03), c(1, 49, 2, 0, 0x31, 0x01), c(2, 0, 0, 0, 0x11, 0x01),
                c(3, 0, 0, 0, 0x15, 0x02)})
        .at(3, {c(0, 0, 0, 0, 0x32, 0x01), c(1, 97, 0, 0, 0, 0), c(2, 49, 1, 0, 0x09, 0x01),
                c(3, 0, 0, 0, 0x0C, 0x20)})
        .at(4, {c(0, 0, 0, 0, 0x0F, 0x40), c(1, 0, 0, 0x1F, 0, 0), c(2, 0, 0, 0x65, 0, 0), c(3, 0, 0, 0xD2, 0, 0)})
        .at(5, {c(0, 0, 0, 0, 0x0B, 0x02), c(1, 0, 0, 0x85, 0, 0), c(2, 0, 0, 0x95, 0, 0),
                c(3, 0, 0, 0xE3, 0x0F, 0x03)});
    Pattern p2(4);
    p2.at(0, {c(0, 0, 0, 0, 0x1C, 0x04), c(1, 0, 0, 0xA3, 0, 0), c(2, 0, 0, 0xC8, 0, 0), c(3, 50, 0, 0xF2, 0, 0)})
        .at(1, {c(0, 0, 0, 0x7F, 0, 0), c(1, 0, 0, 0x55, 0, 0), c(2, 0, 0, 0x39, 0, 0)})
        .at(2, {c(0, 0, 0, 0, 0x0B, 0x05)})
        .at(3, {c(0, 0, 0, 0, 0x1C, 0x55)});

    ModuleBuilder builder;
    builder.header.initial_speed = 3;
    builder.header.initial_bpm = 125;
    builder.header.flags = 0;  // period mode
    builder.header.min_pitch = 107;
    builder.header.max_pitch = 438272;
    builder.header.restart_order = 1;
    builder.orders({0, 1, 2}).pattern(0, p0).pattern(1, p1).pattern(2, p2).instrument(1, first).instrument(2, second);
    return builder;
}

std::string golden_lines(const char* path = kGoldenPath) {
    std::ifstream golden(path);
    EXPECT_TRUE(golden.good()) << path;
    std::string expected, line;
    while (std::getline(golden, line)) {
        if (line.rfind('#', 0) != 0) expected += line + '\n';
    }
    return expected;
}

bool updating_golden() {
    const char* update = std::getenv("NOTES_UPDATE_GOLDEN");
    return update && std::string(update) == "1";
}

// Keeps the file's comment header and writes the lines after it.
void rewrite_golden(const char* path, const std::string& lines) {
    std::ifstream old(path);
    std::string header, line;
    while (std::getline(old, line) && line.rfind('#', 0) == 0) header += line + '\n';
    old.close();
    std::ofstream(path) << header << lines;
}

class EffectSongTest : public NotesTest {};

TEST_F(EffectSongTest, PositionAndSyncTickByTick) {
    start(every_command_song());
    std::ostringstream trace;
    for (uint32_t call = 1; call <= kTicks; ++call) {
        player_tick();
        uint16_t position = player_get_position();
        trace << call << ' ' << (position >> 8) << ' ' << (position & 0xFF) << ' ' << int(player_get_sync()) << '\n';
    }

    if (updating_golden()) {
        rewrite_golden(kGoldenPath, trace.str());
        GTEST_SKIP() << "golden file rewritten";
    }
    EXPECT_EQ(trace.str(), golden_lines());
}

// Each tick's channel values as the tick leaves them, in the columns of the
// render's tick files: last note, instrument, final volume, final panning,
// final pitch (period mode) and the card's frequency word, so that every
// effect's result is checked and not only its timing.
TEST_F(EffectSongTest, ChannelValuesTickByTick) {
    start(every_command_song());
    state().active_voices = 14;  // as the card's reset sets it for four channels
    std::ostringstream trace;
    for (uint32_t call = 1; call <= kTicks; ++call) {
        player_tick();
        trace << call << ' ' << state().order << ' ' << state().row << ' ' << int(state().tick);
        for (uint32_t i = 0; i < 4; ++i) {
            const ChannelState& ch = channel(i);
            trace << "  " << int(ch.last_note) << ' ' << int(ch.instrument) << ' ' << int(ch.out_volume) << ' '
                  << int(ch.out_panning) << ' ' << ch.out_pitch << ' ' << ch.gf1_frequency;
        }
        trace << '\n';
    }
    if (updating_golden()) {
        rewrite_golden(kChannelsGoldenPath, trace.str());
        GTEST_SKIP() << "golden file rewritten";
    }
    EXPECT_EQ(trace.str(), golden_lines(kChannelsGoldenPath));
}

// The same song on the PC, its ticks run by the timer interrupt with the
// card in the slot: the same positions and sync values, and the tempo
// command's new period taking over one tick interval after the tick that
// carried it.
struct TimedTick {
    uint16_t position;
    uint8_t sync;
    pc::Clock clock;
};
std::vector<TimedTick>& timed_ticks() {
    static std::vector<TimedTick> ticks;
    return ticks;
}

// The clock is taken as the tick begins: a fixed few port accesses after the
// interrupt (one more when the BIOS handler is fed), whatever the card's
// ramps make the voice update wait.
void recorded_tick() {
    pc::Clock begun = pc::pc_clock(*pc::pc_bound());
    gf1_update_voices();
    player_tick();
    timed_ticks().push_back({player_get_position(), player_get_sync(), begun});
}

TEST(EffectSongOnPc, TimerDrivenTicksFollowTheSameCourse) {
    std::vector<uint8_t> module = every_command_song().build();
    StateBlock block{};
    timed_ticks().clear();
    hwtest::PcRun run = hwtest::run_program([&] {
        platform_enable_interrupts();
        player_init(hwtest::kGusBase, block.bytes, 0x10000, module.data(), uint32_t(module.size()), 1);
        timer_set_tick_work(recorded_tick);
        player_start(0);
        while (timed_ticks().size() < kTicks) platform_halt();
        player_stop();
        timer_set_tick_work(nullptr);
    });
    ASSERT_EQ(run.result.exit_code, 0) << run.result.error;
    ASSERT_GE(timed_ticks().size(), kTicks);

    std::ostringstream trace;
    for (uint32_t call = 1; call <= kTicks; ++call) {
        const TimedTick& tick = timed_ticks()[call - 1];
        trace << call << ' ' << (tick.position >> 8) << ' ' << (tick.position & 0xFF) << ' ' << int(tick.sync) << '\n';
    }
    EXPECT_EQ(trace.str(), golden_lines());

    // F40 is decoded by call 31: 125 BPM (23868 clocks) up to the interval
    // after it, 2983615 / 64 = 46618 from then on. Each period also takes the
    // few clocks from the interrupt to the handler's reprogramming of the
    // PIT, whose control word restarts the count.
    constexpr uint32_t kTempoCall = 31;
    for (uint32_t call = 2; call <= kTicks; ++call) {
        pc::Clock interval = timed_ticks()[call - 1].clock - timed_ticks()[call - 2].clock;
        pc::Clock expected = call <= kTempoCall + 1 ? 23868 : 46618;
        EXPECT_NEAR(interval, expected, 16) << "interval ending at call " << call;
    }
}

}  // namespace
