// The whole show headless: every picture at its pattern start, the timer
// schedule that paces it, and the PC as the show leaves it; the same frames
// with the card, without its setting and without the card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/show/show_run.h"

namespace {

using show_test::FrameInfo;
using show_test::ShowRun;

constexpr uint32_t kTickPeriod = 2983615 / 126;    // 23679 PIT clocks at 126 BPM
constexpr uint32_t kFirstPeriod = 65536;           // the PIT as the hook finds it
constexpr uint32_t kLastCall = 4481 + 4;           // decodes row 1 of order 19
constexpr std::array<uint8_t, 3> kBlack{0, 0, 0};  // colour 0 of the BIOS palette (6-bit)

// When picture k may go up: the tick that decodes row 0 of order k; picture 0
// as soon as the timer is hooked, since the row already reads 0.
std::vector<pc::Clock> release_clocks(const ShowRun& run) {
    std::vector<pc::Clock> at;
    const std::vector<uint32_t> calls = show_test::pattern_start_calls();
    for (int k = 0; k < show_test::kPictures; ++k) {
        at.push_back(k == 0 ? run.hook_pit_high_clock : run.tick_irqs.at(calls[size_t(k)] - 1));
    }
    return at;
}

// The screen is cleared at once, the picture copied when the next retrace
// ends: the frame after that retrace is the first to carry it.
std::vector<size_t> expected_first_frames(const ShowRun& run, const std::vector<pc::Clock>& release) {
    std::vector<size_t> first;
    for (pc::Clock t : release) {
        size_t n = 0;
        while (n < run.frames.size() && double(run.frames[n].clock) + show_test::kRetraceClocks <= double(t)) ++n;
        first.push_back(n + 1);
    }
    return first;
}

// What frame n must show, given the first frame of each picture.
std::string frame_fault(const ShowRun& run, size_t n, const std::vector<size_t>& first,
                        const std::vector<pc::Clock>& release) {
    const FrameInfo& f = run.frames[n];
    if (n < first[0]) {
        const bool blank = f.text_mode || (f.label == show_test::kUniformFrame && f.first_pixel == kBlack);
        return blank ? "" : "not blank before picture 0";
    }
    int k = 0;
    while (k + 1 < show_test::kPictures && n >= first[size_t(k) + 1]) ++k;
    if (f.clock > run.unhook_clock) {
        // Text mode comes after the unhook; until then the last picture stays.
        return f.text_mode || f.label == k ? "" : "neither the last picture nor text mode";
    }
    const bool cleared_gap = k + 1 < show_test::kPictures && n + 1 == first[size_t(k) + 1] &&
                             f.clock > release[size_t(k) + 1];
    if (cleared_gap) {
        const bool ok = f.label == show_test::kUniformFrame && f.first_pixel == show_test::expected_colour0(k);
        return ok ? "" : "not the cleared screen before picture " + std::to_string(k + 1);
    }
    return f.label == k ? "" : "not picture " + std::to_string(k) + " (label " + std::to_string(f.label) + ")";
}

struct Case {
    const char* name;
    show_test::Setup setup;
};

TEST(WholeShow, ShowsEveryPictureAtItsPatternStartAndLeavesThePcAsFound) {
    const Case cases[] = {{"card", show_test::Setup::card},
                          {"no ULTRASND", show_test::Setup::no_setting},
                          {"no card", show_test::Setup::no_card}};
    std::vector<std::vector<pc::Clock>> timings;
    std::vector<pc::Clock> hooks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShowRun& run = show_test::shared_run(c.setup);

        EXPECT_EQ(run.result.exit_code, 0);
        EXPECT_FALSE(run.result.hit_limit || run.result.fault || run.result.stopped) << run.result.error;
        EXPECT_TRUE(run.exit_line_last);

        // The schedule: 65536 clocks to the first tick, then 23679 from each
        // reprogramming; the show stops after the tick that reaches row 1 of order 19.
        ASSERT_EQ(run.tick_irqs.size(), kLastCall);
        ASSERT_EQ(run.isr_pit_high.size(), kLastCall);
        EXPECT_GT(run.unhook_clock, run.tick_irqs.back());
        EXPECT_LT(run.unhook_clock, run.isr_pit_high.back() + 1 + kTickPeriod);
        EXPECT_EQ(run.tick_irqs[0] - (run.hook_pit_high_clock + 1), kFirstPeriod);
        int late = 0;
        for (size_t i = 1; i < run.tick_irqs.size(); ++i) {
            // Delivered at the period's end, or at the next port access if busy.
            const pc::Clock delay = run.tick_irqs[i] - (run.isr_pit_high[i - 1] + 1) - kTickPeriod;
            late += delay < 0 || delay > 1;
        }
        EXPECT_EQ(late, 0) << "tick interrupts off the programmed period";

        const std::vector<pc::Clock> release = release_clocks(run);
        const std::vector<size_t> first = expected_first_frames(run, release);
        ASSERT_LT(first.back(), run.frames.size());
        int faults = 0;
        for (size_t n = 0; n < run.frames.size(); ++n) {
            const std::string fault = frame_fault(run, n, first, release);
            if (!fault.empty() && ++faults <= 5) ADD_FAILURE() << "frame " << n << ": " << fault;
        }
        EXPECT_EQ(faults, 0);
        for (int k = 0; k < show_test::kPictures; ++k) {
            const FrameInfo& f = run.frames[first[size_t(k)]];
            EXPECT_EQ(f.order, k) << "picture " << k;
            EXPECT_EQ(f.row, 0) << "picture " << k;
            EXPECT_TRUE(f.rgb_matches) << "picture " << k << " through its palette";
            std::printf("%-12s picture %2d: release %9lld, first frame %4zu at %9lld (%+.2f ms)\n", c.name, k,
                        static_cast<long long>(release[size_t(k)]), first[size_t(k)],
                        static_cast<long long>(f.clock), double(f.clock - release[size_t(k)]) / show_test::kPitHz * 1e3);
        }

        // Left as found: the BIOS rate, the BIOS handler, text mode.
        EXPECT_EQ(run.pit_period_at_exit, 65536u);
        EXPECT_EQ(run.last_pit_bytes, (std::array<uint8_t, 3>{0x34, 0x00, 0x00}));
        EXPECT_TRUE(run.vector8_restored);
        EXPECT_TRUE(run.text_mode_at_exit);
        // Relative to the song: the hook starts it, whatever came before.
        std::vector<pc::Clock> from_hook;
        for (pc::Clock t : release) from_hook.push_back(t - run.hook_clock);
        timings.push_back(from_hook);
        hooks.push_back(run.hook_clock);
    }
    ASSERT_EQ(timings.size(), 3u);
    EXPECT_EQ(timings[1], timings[0]) << "the setting changes the picture timing";
    EXPECT_EQ(timings[2], timings[0]) << "the card changes the picture timing";
    // Without the setting nothing is uploaded, so the song starts earlier;
    // with the setting the upload runs whether or not a card answers.
    EXPECT_LT(hooks[1], hooks[0]);
    EXPECT_EQ(hooks[2], hooks[0]);
    std::printf("hook at clock %lld with the setting, %lld without\n", static_cast<long long>(hooks[0]),
                static_cast<long long>(hooks[1]));
}

}  // namespace
