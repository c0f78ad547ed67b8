// mxm as a user meets it on the command line: usage errors in one sentence
// with the nearest known word, --version, info on an XM song (its import's
// warnings, the module it would write, its subsongs), subsongs rendered one
// by one and all at once, and "-" for standard input and output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <regex>

#include "tests/formats/tracker_builders.h"
#include "tests/support/tool_run.h"

#ifndef MXM_TOOL
#define MXM_TOOL BINARY_DIR "/tools/mxm/mxm"
#endif

namespace {

namespace fs = std::filesystem;
using tool_test::slurp;
using tool_test::ToolRun;

// Two subsongs: order 0 plays pattern 0, whose last row jumps back to
// order 0, so order 1 (pattern 1, 8 rows) is reached only when started
// there; it runs off the end of the list into order 0, which the first
// subsong plays, and ends there. Pattern 0 also holds a filter effect,
// which the import drops with a warning.
std::vector<uint8_t> two_subsong_xm() {
    tracker::XmSong song;
    song.channels = 2;
    song.orders = {0, 1};
    tracker::XmPattern first;
    first.rows = 4;
    first.at(0, 0, {49, 1, 0, 0, 0});
    first.at(1, 1, {0, 0, 0, 0x0E, 0x01});
    first.at(3, 0, {0, 0, 0, 0x0B, 0x00});
    tracker::XmPattern second;
    second.rows = 8;
    second.at(0, 1, {61, 1, 0, 0, 0});
    song.patterns = {first, second};
    tracker::XmSample sample;
    sample.frames.assign(64, 3000);
    sample.loop_type = 1;
    sample.loop_length = 64;
    song.instruments = {tracker::xm_instrument(sample)};
    return song.build();
}

class MxmCli : public tool_test::ScratchTest {
protected:
    MxmCli() : ScratchTest("mxm_cli_test") {}
    // The whole command line in a subshell, so that its pipes and
    // redirections stay inside and both outputs are caught.
    ToolRun run(const std::string& args) {
        return tool_test::run_command("(SDL_AUDIODRIVER=dummy " + std::string(MXM_TOOL) + " " + args + ")", dir);
    }
    std::string at(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(MxmCli, UsageErrorsAreOneSentenceWithTheNearestWord) {
    const std::string song = write("song.xm", two_subsong_xm());
    struct Case {
        std::string args, err;
    };
    const Case cases[] = {
        {"rendr " + song, "mxm: unknown command 'rendr' (did you mean render?)\n"},
        {"", "mxm: no command given: info, import, render or play\n"},
        {"render " + song + " -o a.wav --lops 2", "mxm: unknown option '--lops' (did you mean --loops?)\n"},
        {"render " + song + " -o a.wav --subsng 2", "(did you mean --subsong?)"},
        {"play --secnods 3 " + song, "(did you mean --seconds?)"},
        {"render " + song + " -o a.wav --zzz", "mxm: unknown option '--zzz'\n"},
        {"render " + song, "mxm: missing --output OUT: the audio file to write"},
        {"render " + song + " -o a.wav --rate 5", "--rate: expected a whole number from 8000 to 192000, got '5'"},
        {"render " + song + " -o a.wav --loops 1.5", "--loops: expected a whole number from 1 to 100, got '1.5'"},
        {"render " + song + " -o a.wav --seconds 0", "--seconds: expected a number above 0 up to 3600, got '0'"},
        {"render " + song + " -o a.wav --gain -200", "--gain: expected a number from -96 to 48, got '-200'"},
        {"render " + song + " -o a.wav --rate", "--rate needs a HZ"},
        {"render " + song + " -o a.wav --subsong 2 --all-subsongs", "cannot go together"},
        {"render " + song + " -o a.mp3", "a.mp3: the output must end in .wav or .flac"},
        {"render " + song + " -o a.wav --subsong 3", "has 2 subsongs"},
        {"play " + song + " --subsong 3", "has 2 subsongs"},
        {"info " + song + " extra.xm", "mxm: unexpected argument 'extra.xm'\n"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(r.err.find("Usage:"), std::string::npos) << c.args << ": no whole help\n" << r.err;
        EXPECT_EQ(r.err.find("The following"), std::string::npos) << c.args;
        // Past the import's warnings, one sentence and where to find the options.
        std::string own = r.err;
        for (size_t w; (w = own.find(": warning: ")) != std::string::npos;) {
            const size_t start = own.rfind('\n', w) == std::string::npos ? 0 : own.rfind('\n', w) + 1;
            const size_t end = std::min(own.find('\n', w), own.size() - 1) + 1;
            own.erase(start, end - start);
        }
        EXPECT_LT(own.size(), 200u) << c.args << "\n" << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "a.wav"));
}

TEST_F(MxmCli, VersionAndHelpExitZero) {
    const ToolRun version = run("--version");
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("mxm [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
    const ToolRun help = run("render --help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--all-subsongs"), std::string::npos);
}

// The seconds and first order of each "N: from order K, S s" line of info.
std::vector<std::pair<uint32_t, double>> listed_subsongs(const std::string& info) {
    std::vector<std::pair<uint32_t, double>> found;
    const std::regex line("\n  [0-9]+: from order ([0-9]+), ([0-9.]+) s");
    for (std::sregex_iterator m(info.begin(), info.end(), line), end; m != end; ++m) {
        found.emplace_back(std::stoul((*m)[1]), std::stod((*m)[2]));
    }
    return found;
}

TEST_F(MxmCli, InfoImportsXmAndListsItsSubsongs) {
    const std::string song = write("song.xm", two_subsong_xm());
    const ToolRun info = run("info " + song);
    ASSERT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find("warning: effect E0x (filter) has no counterpart"), std::string::npos) << info.out;
    // The module it would write is the one import writes.
    ASSERT_EQ(run("import -q " + song + " -o " + at("song.mxm")).exit_code, 0);
    EXPECT_NE(info.out.find("imported as an MXM module of " + std::to_string(fs::file_size(at("song.mxm"))) +
                            " bytes (what import writes)\nheader\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("\nverdict: valid\n"), std::string::npos);
    const auto subsongs = listed_subsongs(info.out);
    ASSERT_EQ(subsongs.size(), 2u) << info.out;
    EXPECT_EQ(subsongs[0].first, 0u);
    EXPECT_EQ(subsongs[1].first, 1u);
    // Speed 6 at 125 BPM: 4 rows of pattern 0, then 8 of pattern 1, 0.12 s a row.
    EXPECT_NEAR(subsongs[0].second, 4 * 0.12, 0.01);
    EXPECT_NEAR(subsongs[1].second, 8 * 0.12, 0.01);
    // The MXM module it imports to has the same subsongs.
    const ToolRun mxm = run("info " + at("song.mxm"));
    EXPECT_EQ(listed_subsongs(mxm.out), subsongs) << mxm.out;
}

// The sound of a WAV file: what follows its 44-byte header.
std::string wav_samples(const std::string& bytes) { return bytes.size() > 44 ? bytes.substr(44) : ""; }

TEST_F(MxmCli, SubsongsRenderOneByOneAndAll) {
    const std::string song = write("song.xm", two_subsong_xm());
    const ToolRun all = run("render " + song + " -o " + at("out.wav") + " --all-subsongs");
    ASSERT_EQ(all.exit_code, 0) << all.err;
    const auto subsongs = listed_subsongs(run("info " + song).out);
    ASSERT_EQ(subsongs.size(), 2u);
    for (size_t i = 0; i < subsongs.size(); ++i) {
        const std::string numbered = at("out." + std::to_string(i + 1) + ".wav");
        ASSERT_TRUE(fs::exists(numbered)) << numbered;
        // 16-bit stereo at 44100 Hz.
        EXPECT_NEAR(double(fs::file_size(numbered) - 44) / (4 * 44100), subsongs[i].second, 0.002) << numbered;
        const ToolRun one = run("render " + song + " --subsong " + std::to_string(i + 1) + " -o " + at("one.wav"));
        ASSERT_EQ(one.exit_code, 0) << one.err;
        EXPECT_EQ(slurp(at("one.wav")), slurp(numbered)) << "subsong " << i + 1;
    }
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
    EXPECT_FALSE(fs::exists(dir / "out.3.wav"));
    EXPECT_NE(slurp(at("out.1.wav")), slurp(at("out.2.wav")));
}

TEST_F(MxmCli, StandardInputAndOutput) {
    const std::string song = write("song.xm", two_subsong_xm());
    ASSERT_EQ(run("render " + song + " -o " + at("file.wav")).exit_code, 0);
    const std::string file = slurp(at("file.wav"));
    // Through a pipe, the header keeps the streamed unknown sizes; the sound is the same.
    const ToolRun piped = run("render - -o - < " + song + " | cat");
    ASSERT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_TRUE(wav_samples(piped.out) == wav_samples(file)) << piped.out.size() << " bytes against " << file.size();
    EXPECT_NE(piped.err.find("ticks"), std::string::npos) << "the summary goes to standard error";
    // Redirected into a file, the header gets its sizes as a file's does.
    const ToolRun redirected = run("render " + song + " -o -");
    ASSERT_EQ(redirected.exit_code, 0) << redirected.err;
    EXPECT_TRUE(redirected.out == file) << redirected.out.size() << " bytes against " << file.size();
    // info and import read standard input too.
    const ToolRun info = run("info - < " + song);
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_EQ(listed_subsongs(info.out).size(), 2u);
    ASSERT_EQ(run("import -q - -o " + at("stdin.mxm") + " < " + song).exit_code, 0);
    ASSERT_EQ(run("import -q " + song + " -o " + at("file.mxm")).exit_code, 0);
    EXPECT_EQ(slurp(at("stdin.mxm")), slurp(at("file.mxm")));
}

// The song read is never an output, whatever path, link or stream names it,
// and a module is never written under another format's name.
TEST_F(MxmCli, AnOutputOverTheSongOrUnderAnotherFormatIsRefused) {
    const std::vector<uint8_t> bytes = two_subsong_xm();
    const std::string song = write("song.xm", bytes);
    fs::create_symlink(song, dir / "link.wav");
    fs::create_symlink(song, dir / "all.2.wav");
    struct Case {
        std::string args, err;
    };
    const Case cases[] = {
        {"import " + song + " -o " + song, song + ": is the input " + song + "; refusing to write over it"},
        {"import - -o " + song + " < " + song, song + ": is standard input; refusing to write over it"},
        {"render " + song + " -o " + at("link.wav"), at("link.wav") + ": is the input " + song},
        {"render " + song + " -o " + at("x.wav") + " --ticks " + (dir / "." / "song.xm").string(), "is the input"},
        {"render " + song + " -o " + at("all.wav") + " --all-subsongs", at("all.2.wav") + ": is the input"},
        {"import " + song + " -o " + at("out.xm"), at("out.xm") + ": the name says XM but the file would hold MXM; "
                                                               "name it .mxm"},
        {"import " + song + " -o " + at("out.WAV"), "the name says WAV"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_TRUE(slurp(song) == std::string(bytes.begin(), bytes.end())) << c.args;
        EXPECT_TRUE(fs::is_symlink(dir / "link.wav") && fs::is_symlink(dir / "all.2.wav")) << c.args;
    }
    EXPECT_FALSE(fs::exists(dir / "out.xm"));
    EXPECT_FALSE(fs::exists(dir / "x.wav"));
    EXPECT_FALSE(fs::exists(dir / "all.1.wav")) << "refused before the first file";
}

}  // namespace
