// The whole program with other bytes where the embedded song sits: a module
// that fails the bounds check is refused and the program goes back to text
// mode and exits with 0; songs that never reach the rows the picture sequence
// waits for still end the show.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "machine/pc.h"
#include "player/player.h"
#include "slideshow/slideshow.h"
#include "tests/support/module_builder.h"

namespace {

using namespace module_builder;

constexpr pc::Clock kPitHz = 1193182;

// Puts other bytes where the embedded song sits (the rest zero) and puts the
// song back afterwards.
class SongSwap {
public:
    explicit SongSwap(const std::vector<uint8_t>& bytes) : saved_(song_module, song_module + song_module_size) {
        std::memset(song_module, 0, song_module_size);
        std::memcpy(song_module, bytes.data(), std::min(bytes.size(), song_module_size));
    }
    ~SongSwap() { std::memcpy(song_module, saved_.data(), saved_.size()); }
    const std::vector<uint8_t>& saved() const { return saved_; }

private:
    std::vector<uint8_t> saved_;
};

struct Trace {
    std::vector<std::string> calls;  // "vector:ax" of each software interrupt
    std::vector<uint32_t> picture_starts;  // pattern starts at each palette load
};

constexpr uint16_t kDacWriteIndex = 0x3C8;

Trace run(pc::Clock limit, pc::RunResult& result) {
    auto machine = pc::pc_create(pc::Config{});
    Trace trace;
    pc::pc_attach_trace(*machine, [&trace](std::string_view line) {
        unsigned long long clock = 0;
        unsigned a = 0, b = 0;
        const std::string text(line);
        if (std::sscanf(text.c_str(), "%llu int %x %x", &clock, &a, &b) == 3) {
            char call[24];
            std::snprintf(call, sizeof call, "%02x:%04x", a, b & 0xFFFF);
            trace.calls.push_back(call);
        } else if (std::sscanf(text.c_str(), "%llu out8 %x %x", &clock, &a, &b) == 3 && a == kDacWriteIndex) {
            trace.picture_starts.push_back(player_get_pattern_starts());
        }
    });
    result = pc::pc_run(*machine, slideshow_main, limit);
    return trace;
}

std::vector<std::string> video_modes(const Trace& trace) {
    std::vector<std::string> modes;
    for (const std::string& call : trace.calls) {
        if (call.rfind("10:", 0) == 0) modes.push_back(call);
    }
    return modes;
}

TEST(ModuleSafety, RefusedModuleGoesBackToTextModeAndExitsWithZero) {
    struct Case {
        const char* name;
        size_t offset;  // into the embedded song
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"no magic", 0, {'M', 'X', 'N', 0}},
        {"sample data past the end", offsetof(ModuleHeaderFields, sample_data_offset), {0xF0, 0xFF, 0x00, 0x00}},
        {"order naming no pattern", offsetof(ModuleHeaderFields, order_list) + 3, {9}},
        {"flag bit 3", offsetof(ModuleHeaderFields, flags), {0x0C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> song(song_module, song_module + song_module_size);
        std::memcpy(song.data() + c.offset, c.bytes.data(), c.bytes.size());
        SongSwap swap(song);
        pc::RunResult result;
        const Trace trace = run(5 * kPitHz, result);
        EXPECT_FALSE(result.hit_limit);
        EXPECT_FALSE(result.fault) << result.error;
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(video_modes(trace), std::vector<std::string>{"10:0003"});
        ASSERT_FALSE(trace.calls.empty());
        EXPECT_EQ(trace.calls.back(), "21:4c00");
        for (const std::string& call : trace.calls) EXPECT_NE(call.substr(0, 5), "21:25") << "no timer hook";
        EXPECT_EQ(std::memcmp(song_module, song.data(), song.size()), 0) << "a refused module is not touched";
    }
}

// Orders of one-row patterns at speed 1: the row never reads 1.
std::vector<uint8_t> one_row_song() {
    ModuleBuilder b;
    b.header.channel_count = 2;
    b.header.initial_speed = 3;
    b.header.initial_bpm = 200;
    b.orders({0, 1, 0});
    b.pattern(0, Pattern(1).at(0, {{0, 49, 1}}));
    b.pattern(1, Pattern(1));
    Instrument i;
    i.samples = {Sample{.start = 0, .end = 15}};
    b.instrument(1, i);
    b.sample_data8(std::vector<uint8_t>(16, 0));
    return b.build();
}

// Each pattern start brings the next picture. The last one stays through the
// following pattern, and the music stops as the one after that starts, where
// a longer pattern's second row would have stopped it.
TEST(ModuleSafety, OneRowPatternsStillChangeThePictureAtEachPatternStart) {
    SongSwap swap(one_row_song());
    pc::RunResult result;
    const Trace trace = run(60 * kPitHz, result);
    ASSERT_FALSE(result.hit_limit) << "the show ends";
    EXPECT_EQ(result.exit_code, 0);
    std::vector<uint32_t> expected;
    for (uint32_t k = 1; k <= 19; ++k) expected.push_back(k);
    EXPECT_EQ(trace.picture_starts, expected);
    EXPECT_EQ(player_get_pattern_starts(), 21u);
    EXPECT_EQ(video_modes(trace), (std::vector<std::string>{"10:0013", "10:0003"}));
}

// One order whose pattern breaks to its own row 1: row 0 never comes back.
// Each wait gives up after 256 pattern starts, so the show still ends.
TEST(ModuleSafety, SongThatNeverReturnsToRowZeroStillEnds) {
    ModuleBuilder b;
    b.header.initial_speed = 1;
    b.header.initial_bpm = 255;
    b.orders({0});
    b.pattern(0, Pattern(2).at(1, {{0, 0, 0, 0, 0x0D, 0x01}}));
    SongSwap swap(b.build());
    pc::RunResult result;
    const Trace trace = run(600 * kPitHz, result);
    ASSERT_FALSE(result.hit_limit) << "the show ends";
    EXPECT_EQ(result.exit_code, 0);
    ASSERT_EQ(trace.picture_starts.size(), 19u);
    EXPECT_EQ(trace.picture_starts[0], 1u) << "picture 0 at the song's start";
    for (size_t k = 1; k < 19; ++k) EXPECT_EQ(trace.picture_starts[k], trace.picture_starts[k - 1] + 256) << k;
}

}  // namespace
