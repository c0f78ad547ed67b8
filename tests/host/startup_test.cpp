// Start-up as a user meets it: every executable answers --version and
// --help alone with the parser's own words (they are answered before the
// parser is built), the tools without a parser refuse options instead of
// writing a file named for them, and a headless start touches few pages.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kSlideshow = BINARY_DIR "/host/slideshow";
const std::string kMxm = BINARY_DIR "/tools/mxm/mxm";
const std::string kContactSheet = BINARY_DIR "/tools/contact_sheet/contact-sheet";
const std::string kIcon = BINARY_DIR "/tools/icon/slideshow-icon";

class Startup : public tool_test::ScratchTest {
protected:
    Startup() : ScratchTest("startup_test") {}
    tool_test::ToolRun run(const std::string& exe, const std::string& args) {
        return tool_test::run_command("cd " + dir.string() + " && " + exe + " " + args, dir);
    }
};

TEST_F(Startup, EveryExecutableAnswersVersionAndHelp) {
    struct Case {
        std::string exe, args, out_pattern;
    };
    const Case cases[] = {
        {kSlideshow, "--version", "slideshow [0-9]+\\.[0-9]+\\.[0-9]+\n"},
        {kSlideshow, "--help", "The picture show with music, on a software PC\nUsage: slideshow \\[OPTIONS\\][^]*--module[^]*"},
        {kSlideshow, "-h", "The picture show with music[^]*Exit codes:[^]*"},
        {kMxm, "--version", "mxm [0-9]+\\.[0-9]+\\.[0-9]+\n"},
        {kMxm, "--help", "Tools for MXM modules\nUsage: mxm [^]*render[^]*"},
        {kContactSheet, "--version", "contact-sheet [0-9]+\\.[0-9]+\\.[0-9]+\n"},
        {kContactSheet, "--help", "usage: contact-sheet OUT.png\n\n[^]+"},
        {kIcon, "--version", "slideshow-icon [0-9]+\\.[0-9]+\\.[0-9]+\n"},
        {kIcon, "-h", "usage: slideshow-icon OUT.png\n\n[^]+"},
    };
    for (const Case& c : cases) {
        const tool_test::ToolRun r = run(c.exe, c.args);
        const std::string name = fs::path(c.exe).filename().string() + " " + c.args;
        EXPECT_EQ(r.exit_code, 0) << name << "\n" << r.err;
        EXPECT_TRUE(std::regex_match(r.out, std::regex(c.out_pattern))) << name << ":\n" << r.out;
        EXPECT_EQ(r.err, "") << name;
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string file = entry.path().filename().string();
        EXPECT_TRUE(file == "out" || file == "err") << "left behind: " << file;
    }
}

// The early answers say what the parser says when it answers itself (here
// with another argument beside, so that it is the parser that answers).
TEST_F(Startup, EarlyAnswersAreTheParsersWords) {
    struct Case {
        std::string exe, alone, through_parser;
    };
    const Case cases[] = {
        {kSlideshow, "--version", "--version --help"},
        {kSlideshow, "--help", "--headless --help"},
        {kSlideshow, "-h", "--no-gus -h"},
        {kMxm, "--version", "--version --help"},
        {kMxm, "--help", "--help -h"},
    };
    for (const Case& c : cases) {
        const tool_test::ToolRun alone = run(c.exe, c.alone);
        const tool_test::ToolRun parsed = run(c.exe, c.through_parser);
        const std::string name = fs::path(c.exe).filename().string() + " " + c.alone;
        EXPECT_EQ(alone.exit_code, parsed.exit_code) << name;
        EXPECT_EQ(alone.out, parsed.out) << name;
        EXPECT_EQ(alone.err, parsed.err) << name;
        EXPECT_FALSE(alone.out.empty()) << name;
    }
}

TEST_F(Startup, ToolsWithoutAParserRefuseOptionsAndWriteNothing) {
    for (const std::string& exe : {kContactSheet, kIcon}) {
        for (const std::string args : {"--versio", "-o x.png", "--size 64"}) {
            const tool_test::ToolRun r = run(exe, args);
            const std::string name = fs::path(exe).filename().string() + " " + args;
            EXPECT_EQ(r.exit_code, 2) << name;
            EXPECT_NE(r.err.find("usage: "), std::string::npos) << name << ": " << r.err;
            EXPECT_EQ(r.out, "") << name;
        }
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string file = entry.path().filename().string();
        EXPECT_TRUE(file == "out" || file == "err") << "written: " << file;
    }
}

// The PC's memory areas and the card's DRAM come to some 18 MB; a start
// touches only the pages that the program writes. Writing the card's
// megabyte alone at creation took 256 more.
TEST_F(Startup, HeadlessStartTouchesFewPages) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory has pages of its own";
#else
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execl(kSlideshow.c_str(), kSlideshow.c_str(), "--headless", "--max-seconds", "0.001", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 124) << "stopped at the limit";
    constexpr long kMostPageFaults = 300;
    EXPECT_LT(usage.ru_minflt + usage.ru_majflt, kMostPageFaults);
#endif
}

}  // namespace
