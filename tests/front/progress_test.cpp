// The progress line: done of total, percent, time left at the speed so far,
// and a line that fits the terminal, the label giving way first.
#include <gtest/gtest.h>

#include "host/front/progress.h"

namespace {

TEST(ProgressLine, ShowsTotalPercentAndTimeLeftWithinTheWidth) {
    struct Case {
        std::string label;
        double virtual_s, real_s;
        std::optional<double> total_s;
        int columns;
        std::string expected;
    };
    const Case cases[] = {
        // 44.6 s in 2 s is 22.3x; the 44.6 s still to go take 2 s more.
        {"recording show.mp4", 44.6, 2.0, 89.2, 0, "recording show.mp4: 44.6/89.2 s, 50%, 0:02 left, 22.3x real time"},
        {"rendering a.mod", 30.0, 0.5, 3630.0, 0, "rendering a.mod: 30.0/3630.0 s, 0%, 1:00 left, 60.0x real time"},
        // 362970 s to go at 300x: 1209.9 s.
        {"rendering a.mod", 30.0, 0.1, 363000.0, 0, "rendering a.mod: 30.0/363000.0 s, 0%, 20:10 left, 300.0x real time"},
        {"rendering a.mod", 3.0, 1.0, 36003.0, 0, "rendering a.mod: 3.0/36003.0 s, 0%, 3:20:00 left, 3.0x real time"},
        {"recording show.wav", 12.3, 0.0, std::nullopt, 0, "recording show.wav: 12.3 s"},
        {"recording show.wav", 12.3, 1.0, std::nullopt, 0, "recording show.wav: 12.3 s, 12.3x real time"},
        // The label's end (the file's name) stays when the line is cut.
        {"recording /a/very/long/folder/name/show.mp4", 44.6, 2.0, 89.2, 60,
         "...me/show.mp4: 44.6/89.2 s, 50%, 0:02 left, 22.3x real time"},
        // Then the figures go from the least important.
        {"recording show.mp4", 44.6, 2.0, 89.2, 30, "44.6/89.2 s, 50%, 0:02 left"},
        {"recording show.mp4", 44.6, 2.0, 89.2, 20, "44.6/89.2 s, 50%"},
        {"recording show.mp4", 44.6, 2.0, 89.2, 8, "44.6/89."},
    };
    for (const Case& c : cases) {
        const std::string text = front::progress_text(c.label, c.virtual_s, c.real_s, c.total_s, c.columns);
        EXPECT_EQ(text, c.expected);
        if (c.columns > 0) {
            EXPECT_LE(int(text.size()), c.columns) << text;
        }
    }
}

TEST(ProgressLine, FitColumnsCountsCharactersNotBytes) {
    const std::string meter = "|\u2581\u2585\u2588|";  // three bytes each inside the bars
    EXPECT_EQ(front::fit_columns(meter, 5), meter);
    EXPECT_EQ(front::fit_columns(meter, 3), "|\u2581\u2585");
    EXPECT_EQ(front::fit_columns("row 12", 0), "");
}

}  // namespace
