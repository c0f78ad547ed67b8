// mxm render on the embedded song: the files it writes, read back, and its
// exit codes and messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "assets/assets.h"
#include "tests/front/media_probe.h"
#include "tests/formats/tracker_builders.h"
#include "tests/support/tool_run.h"

#ifndef MXM_TOOL
// Drives the mxm command line tool as a separate process and checks its exit codes, its messages
// and the files it leaves. Each test works in a scratch folder on a copy of the song; run starts
// the tool there with SDL's dummy audio driver, and probe_file or slurp reads the results back.
// Three exit codes are told apart: 0 for success or help, 1 for a file that fails, 2 for a command
// line that is refused. Device links such as /dev/full and /dev/null stand in for a full disk and
// for output nobody keeps.
#define MXM_TOOL BINARY_DIR "/tools/mxm/mxm"
#endif

namespace {

namespace fs = std::filesystem;

using tool_test::slurp;
using tool_test::ToolRun;

class MxmRender : public tool_test::ScratchTest {
protected:
    MxmRender() : ScratchTest("mxm_render_test") {}
    std::string song;
    void SetUp() override {
        ScratchTest::SetUp();
        song = (dir / "song.mxm").string();
        fs::copy_file(SOURCE_DIR "/assets/song.mxm", song);
    }

    // args is pasted in as it stands, so a test can add shell syntax such as a redirection, and
    // its paths must not need quoting.
    ToolRun run(const std::string& args) {
        return tool_test::run_command("SDL_AUDIODRIVER=dummy " + std::string(MXM_TOOL) + " " + args, dir);
    }
    std::string at(const std::string& name) const { return (dir / name).string(); }
    // Only the files the test made, nothing left under a temporary name.
    bool no_partial_files() const {
        // Recursive, so that leftovers in the stems folder are found too.
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            // Outputs are written as ".NAME.XXXXXX" beside their target until complete.
            if (entry.path().filename().string().front() == '.') return false;
        }
        return true;
    }
};

TEST_F(MxmRender, OnePassToWavWithTicks) {
    const ToolRun r = run("render " + song + " -o " + at("song.wav") + " --ticks " + at("song.ticks"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // 18 of the 20 orders play 64 rows and two (orders 5 and 18) break off after row 15. At 4
    // ticks a row that is 18 x 256 + 2 x 64 = 4736 ticks.
    EXPECT_NE(r.out.find("4736 ticks, 94.0"), std::string::npos) << r.out;
    const front_test::ProbedFile wav = front_test::probe_file(at("song.wav"), false, true);
    ASSERT_TRUE(wav.opened);
    const front_test::ProbedStream* audio = front_test::probed_stream(wav, false);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->sample_rate, 44100);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_NEAR(double(audio->frames) / 44100.0, 94.004, 0.002);
    // A header line, then one line per tick with 5 + 6 x 4 columns.
    std::istringstream ticks(slurp(at("song.ticks")));
    std::string line;
    std::getline(ticks, line);
    EXPECT_EQ(line.rfind("# tick clock order row tick note0", 0), 0u);
    size_t lines = 0;
    std::string last;
    while (std::getline(ticks, line)) {
        ++lines;
        last = line;
    }
    EXPECT_EQ(lines, 4736u);
    std::istringstream fields(last);
    std::vector<std::string> columns{std::istream_iterator<std::string>(fields), {}};
    // Fatal, because the lines below index the columns.
    ASSERT_EQ(columns.size(), 29u);
    // Ticks are numbered from 1, so the last number equals the line count. Orders, rows and ticks
    // within a row count from 0, which makes 19, 63 and 3 the last of 20, 64 and 4.
    EXPECT_EQ(columns[0], "4736");
    EXPECT_EQ(columns[2], "19");  // order
    EXPECT_EQ(columns[3], "63");  // row
    EXPECT_EQ(columns[4], "3");   // tick within the row
    EXPECT_TRUE(no_partial_files());
}

TEST_F(MxmRender, RateMonoGainAndFade) {
    const ToolRun r = run("render " + song + " -o " + at("short.flac") +
                          " --seconds 6 --rate 22050 --mono --gain -6 --fade 2");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const front_test::ProbedFile flac = front_test::probe_file(at("short.flac"), false, false);
    const front_test::ProbedStream* audio = front_test::probed_stream(flac, false);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->codec, "flac");
    EXPECT_EQ(audio->sample_rate, 22050);
    EXPECT_EQ(audio->channels, 1);
    // 6 s at 22050 is 132300 frames, give or take 3 ms. The length must hold with --fade given, so
    // the fade lies within the 6 seconds and adds nothing to them.
    EXPECT_NEAR(double(audio->frames), 6 * 22050.0, 64);
}

TEST_F(MxmRender, StemsAddUpToTheMix) {
    const ToolRun r = run("render " + song + " -o " + at("mix.wav") + " --seconds 8 --stems " + at("stems"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const front_test::ProbedFile mix = front_test::probe_file(at("mix.wav"), false, true);
    std::vector<int32_t> sum(mix.audio.size(), 0);
    for (int channel = 1; channel <= 4; ++channel) {
        const std::string stem = at("stems/channel0" + std::to_string(channel) + ".wav");
        const front_test::ProbedFile probed = front_test::probe_file(stem, false, true);
        // The sum below indexes the stem by the mix's size, so a length that differs has to stop
        // the test first.
        ASSERT_EQ(probed.audio.size(), mix.audio.size()) << stem;
        for (size_t i = 0; i < sum.size(); ++i) sum[i] += probed.audio[i];
    }
    // Two empty files would also agree, with a worst difference of 0.
    ASSERT_GT(mix.audio.size(), 0u);
    int32_t worst = 0;
    for (size_t i = 0; i < sum.size(); ++i) worst = std::max(worst, std::abs(sum[i] - mix.audio[i]));
    EXPECT_EQ(worst, 0);
    // Stems follow the song's four channels, so there is no fifth file.
    EXPECT_FALSE(fs::exists(at("stems/channel05.wav")));
}

TEST_F(MxmRender, ExitCodesAndFaults) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool reads it.
    std::ofstream(at("text.mxm")) << "not a module at all";
    struct Case {
        std::string args;
        int exit_code;
        std::string err;  // exact, when not empty
    };
    // Covers a file that is missing, one without the magic, an unsupported output type, a missing
    // output, help, and two options whose value may not be 0. An empty err means the wording is
    // not compared.
    const Case cases[] = {
        {"render " + at("missing.mxm") + " -o " + at("a.wav"), 1, at("missing.mxm") + ": No such file or directory\n"},
        {"render " + at("text.mxm") + " -o " + at("a.wav"), 1,
         at("text.mxm") + ": not an MXM module (it does not begin with the MXM magic)\n"},
        {"render " + song + " -o " + at("a.mp3"), 2, ""},
        {"render " + song, 2, ""},
        {"render --help", 0, ""},
        {"render " + song + " -o " + at("a.wav") + " --rate 0", 2, ""},
        {"render " + song + " -o " + at("a.wav") + " --loops 0", 2, ""},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args << "\n" << r.err;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << c.args;
        }
        EXPECT_FALSE(fs::exists(at("a.wav"))) << c.args;
    }
    EXPECT_TRUE(no_partial_files());
}

// Every output of a run or none: a failure anywhere leaves each old file
// as it stood; only a whole run replaces them.
TEST_F(MxmRender, MultiOutputRunsCommitAllOrNone) {
    const std::string old = "the old file";
    // Puts the folder back before each run. The stems folder is removed first, so that no stem or
    // blocking folder from an earlier run can change the outcome of the next.
    const auto put_old = [&] {
        fs::remove_all(at("stems"));
        fs::create_directories(at("stems"));
        for (const char* name : {"mix.wav", "mix.ticks", "stems/channel01.wav"}) std::ofstream(at(name)) << old;
    };
    // /dev/full can be opened, but each write to it fails with "No space left on device", so the
    // fault shows up only once data is written.
    fs::create_symlink("/dev/full", at("full.flac"));
    std::ofstream(at("plain")) << old;
    const std::string mix = " --seconds 2 -o " + at("mix.wav");
    struct Case {
        std::string args;
        std::string err;  // exact
    };
    // In turn: a tick list whose writes fail, a plain file where the stems folder should be, and a
    // stems folder whose parent does not exist, since put_old creates only channel01.wav. In each
    // case the fault is in one output while the others could have been written.
    const Case cases[] = {
        {mix + " --ticks /dev/full --stems " + at("stems"), "mxm render: /dev/full: No space left on device\n"},
        {mix + " --ticks " + at("mix.ticks") + " --stems " + at("plain"), "mxm render: " + at("plain") + ": not a folder\n"},
        {mix + " --ticks " + at("mix.ticks") + " --stems " + at("stems/channel02.wav/deeper"),
         "mxm render: " + at("stems/channel02.wav/deeper") + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        put_old();
        // A stem that would land on a folder fails at the very end.
        const ToolRun r = run("render " + song + c.args);
        EXPECT_EQ(r.exit_code, 1) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        for (const char* name : {"mix.wav", "mix.ticks", "stems/channel01.wav"}) EXPECT_EQ(slurp(at(name)), old) << name;
        EXPECT_TRUE(no_partial_files()) << c.args;
    }
    // The last stem lands on a folder: found before anything moves.
    put_old();
    // channel04.wav is the last of the four stems, so the mix, the ticks and three other stems
    // have good targets when this one is refused. Their old content shows that nothing was moved
    // ahead of the check.
    fs::create_directories(at("stems/channel04.wav"));
    const ToolRun late = run("render " + song + mix + " --ticks " + at("mix.ticks") + " --stems " + at("stems"));
    EXPECT_EQ(late.exit_code, 1);
    EXPECT_EQ(late.err, "mxm render: " + at("stems/channel04.wav") + ": is a directory\n");
    for (const char* name : {"mix.wav", "mix.ticks", "stems/channel01.wav"}) EXPECT_EQ(slurp(at(name)), old) << name;
    EXPECT_TRUE(no_partial_files());
    // Whole: all replaced together.
    fs::remove(at("stems/channel04.wav"));
    // The same command as the late run, now that the folder is gone; the only difference between
    // failure and success is that one target.
    const ToolRun whole = run("render " + song + mix + " --ticks " + at("mix.ticks") + " --stems " + at("stems"));
    EXPECT_EQ(whole.exit_code, 0) << whole.err;
    for (const char* name : {"mix.wav", "mix.ticks", "stems/channel01.wav", "stems/channel04.wav"})
        EXPECT_NE(slurp(at(name)), old) << name;
    EXPECT_TRUE(no_partial_files());
    // A full device, in the system's words (libsndfile's FLAC encoder calls it an initialization problem).
    const ToolRun full = run("render " + song + " --seconds 2 -o " + at("full.flac"));
    EXPECT_EQ(full.exit_code, 1);
    EXPECT_EQ(full.err, "mxm render: " + at("full.flac") + ": No space left on device\n");
}

// The render's one limit, an hour, stated where it applies: refused as an
// option beyond it, said when a run of loops reaches it, with the passes
// that fit.
TEST_F(MxmRender, TheHourIsStatedWhereverItApplies) {
    // The name ends in .wav, as the tool needs to pick a format, while the data goes nowhere; an
    // hour of audio takes no disk space.
    fs::create_symlink("/dev/null", at("null.wav"));
    const ToolRun help = run("render --help");
    EXPECT_NE(help.out.find("at most 3600"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("stops after an hour"), std::string::npos) << help.out;
    const ToolRun beyond = run("render " + song + " --seconds 4000 -o " + at("null.wav"));
    EXPECT_EQ(beyond.exit_code, 2);
    EXPECT_NE(beyond.err.find("--seconds"), std::string::npos) << beyond.err;
    EXPECT_NE(beyond.err.find("3600"), std::string::npos) << beyond.err;
    // One pass of 64 rows at the slowest tempo: 155 s; 100 of them do not fit.
    tracker::XmSong slow;
    slow.channels = 1;
    // 64 rows x 31 ticks = 1984 ticks, and a tick at tempo 32 lasts 2.5 / 32 = 0.078 s, which
    // gives the 155 s.
    slow.speed = 31;
    slow.bpm = 32;
    const std::string song_path = write("slow.xm", slow.build());
    const ToolRun once = run("render " + song_path + " -o " + at("null.wav"));
    ASSERT_EQ(once.exit_code, 0) << once.err;
    // Skips the 7 characters of "ticks, " and reads the number there; stod stops at the first
    // character that is not part of it.
    const double pass_s = std::stod(once.out.substr(once.out.find("ticks, ") + 7));
    const ToolRun loops = run("render " + song_path + " --loops 100 -o " + at("null.wav"));
    EXPECT_EQ(loops.exit_code, 0) << loops.err;
    // The cast drops the unfinished pass: 3600 / 155 is 23.2, so the message must say 23 of the
    // 100. Taking the length from the run before keeps the two outputs consistent with each other.
    const std::string expected = song_path + ": " + std::to_string(int(3600 / pass_s)) +
                                 " of the 100 passes within an hour; the render stops there\n";
    EXPECT_EQ(loops.err, expected);
    EXPECT_NE(loops.out.find("3600.000 s"), std::string::npos) << loops.out;
}

}  // namespace

namespace {

// Real time on SDL's dummy device: a short stretch plays to its end.
TEST_F(MxmRender, PlayOnTheDummyDevice) {
    // With /dev/null as its input the tool sees end of file instead of the terminal the tests run
    // from.
    const ToolRun ok = run("play " + song + " --seconds 0.3 </dev/null");
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    const ToolRun missing = run("play " + at("missing.mxm"));
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err, at("missing.mxm") + ": No such file or directory\n");
    EXPECT_EQ(run("play --help").exit_code, 0);
}

}  // namespace
