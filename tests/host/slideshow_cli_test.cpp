// The slideshow's command line as a user meets it: refused modules, bad
// limits and environments, outputs that fail, signals in every headless
// mode, and what a run without a display does with --trace alone.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/formats/tracker_builders.h"
#include "tests/support/hostile_songs.h"
#include "tests/support/module_builder.h"
#include "tests/support/process_watch.h"
#include "tests/support/tool_run.h"

namespace {

using namespace module_builder;
namespace fs = std::filesystem;

const std::string kSlideshow = BINARY_DIR "/host/slideshow";

struct CliRun {
    int exit_code;
    std::string err;
};

using hostile::endless_module;

bool wait_for_handler(pid_t pid, int signal_number) { return tool_test::wait_for_handler(pid, "slideshow", signal_number); }

using tool_test::slurp;

class SlideshowCli : public tool_test::ScratchTest {
protected:
    SlideshowCli() : ScratchTest("slideshow_cli_test") {}
    void SetUp() override { fs::create_directories(dir / "out"); }

    // Runs in dir/out with no display, so that nothing can open a window.
    CliRun run(const std::string& args, const std::string& env = "") {
        const std::string command = "cd " + (dir / "out").string() + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                                    "-u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 " + env + " " + kSlideshow +
                                    " " + args + " >/dev/null 2>" + (dir / "err").string();
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "err")};
    }
    std::vector<std::string> outputs() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir / "out")) names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(SlideshowCli, RefusedInputsSayWhyWithTheirExitCode) {
    std::vector<uint8_t> truncated = endless_module();
    truncated.resize(1000);
    std::vector<uint8_t> bad_order = endless_module();
    header_of(bad_order).order_list[0] = 7;
    const std::string trunc = write("trunc.mxm", truncated);
    const std::string order = write("order.mxm", bad_order);
    // A module with room to spare behind it: valid, and too large for the image.
    std::vector<uint8_t> padded = endless_module();
    padded.resize((size_t{4} << 20) + 1);
    const std::string huge = write("huge.mxm", padded);
    // Neither MXM nor a tracker song: the same sentence as mxm render and the page give.
    const std::string notes = write("notes.mxm", {'n', 'o', 't', 'e', 's', '\n'});
    const std::string vast = write("vast.xm", {});
    fs::resize_file(vast, (size_t{64} << 20) + 1);  // sparse
    const std::string long_value(40000, 'a');
    struct Case {
        std::string args, env;
        int exit_code;
        std::string err;
    };
    const Case cases[] = {
        {"--module " + trunc, "", 1,
         trunc + ": the module is 1000 bytes, shorter than its 1872-byte header"},
        {"--module " + order, "", 1, order + ": order 0 names pattern 7, which has no data"},
        {"--module " + notes, "", 1, notes + ": not an MXM module (it does not begin with the MXM magic)"},
        {"--module /dev/zero", "", 1, "/dev/zero: not a regular file"},
        {"--module " + dir.string(), "", 1, dir.string() + ": is a directory, not a file"},
        {"--module " + (dir / "none.mxm").string(), "", 1, (dir / "none.mxm").string() + ": No such file or directory"},
        {"--module " + huge, "", 1, huge + ": a module of 4194305 bytes, more than the 4194304 the program image"},
        {"--module " + vast, "", 1, vast + ": 67108865 bytes, more than the 67108864 allowed"},
        {"--headless --env X=" + long_value, "", 2, "the DOS environment would take 40025 bytes, more than the 32768"},
        {"--headless", "ULTRASND=" + long_value, 2, "the DOS environment would take 40011 bytes"},
        {"--headless --max-seconds nan", "", 2, "--max-seconds: expected seconds above 0 and at most 1000000, got 'nan'"},
        {"--headless --max-seconds inf", "", 2, "got 'inf'"},
        {"--headless --max-seconds 1e30", "", 2, "got '1e30'"},
        {"--headless --max-seconds 0", "", 2, "got '0'"},
        {"--headless --max-seconds -3", "", 2, "got '-3'"},
        {"--headless --max-seconds 7.7e12", "", 2, "got '7.7e12'"},
        {"--record show.mp3", "", 2, "unknown file type 'show.mp3'"},
        {"--headless --window-shot w.png", "", 2, "--headless excludes --window-shot"},
        {"--timeline t.png --window-shot w.png", "", 2, "excludes"},
        {"--headless --trace " + (dir / "no" / "t.txt").string(), "", 1,
         (dir / "no" / "t.txt").string() + ": No such file or directory"},
        {"--headless --trace /dev/full", "", 1, "/dev/full: No space left on device"},
        {"--headless --screenshot /dev/full", "", 1, "/dev/full: No space left on device"},
        {"--timeline /dev/full", "", 1, "slideshow: /dev/full: No space left on device\n"},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.args, c.env);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args.substr(0, 80) << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args.substr(0, 80) << "\n" << r.err;
        EXPECT_LT(r.err.size(), 200u) << c.args.substr(0, 80) << ": one short sentence";
        EXPECT_TRUE(outputs().empty()) << c.args.substr(0, 80);
    }
}

TEST_F(SlideshowCli, ModuleReplacesTheEmbeddedSong) {
    // The embedded song ends the show in about 89 s; this one never does.
    const std::string endless = write("endless.mxm", endless_module());
    EXPECT_EQ(run("--headless --max-seconds 200").exit_code, 0);
    const CliRun r = run("--headless --max-seconds 200 --module " + endless);
    EXPECT_EQ(r.exit_code, 124) << r.err;
}

// The 19 pictures to another tracker's song: imported in memory, checked, played.
TEST_F(SlideshowCli, ModuleTakesXmAndModSongs) {
    tracker::XmSample sample;
    sample.frames.assign(64, 3000);
    sample.loop_type = 1;
    sample.loop_length = 64;
    tracker::XmSong xm;
    xm.channels = 2;
    tracker::XmPattern pattern;
    pattern.rows = 4;
    pattern.at(0, 0, {49, 1, 0, 0, 0});
    xm.patterns = {pattern};
    xm.instruments = {tracker::xm_instrument(sample)};
    const std::string song = write("song.xm", xm.build());
    const CliRun played = run("--headless --screenshot end.png --module " + song);
    EXPECT_EQ(played.exit_code, 0) << played.err;
    EXPECT_EQ(played.err, "");
    EXPECT_TRUE(fs::exists(dir / "out" / "end.png"));

    tracker::ModSong mod;
    mod.samples = {tracker::ModSample{std::vector<int8_t>(32, 20), 0, 64, 0, 32}};
    mod.patterns[0][{0, 1}] = {428, 1, 0, 0};
    EXPECT_EQ(run("--headless --module " + write("song.mod", mod.build())).exit_code, 0);

    // Samples cut short are a warning; patterns cut short refuse the song.
    std::vector<uint8_t> cut = xm.build();
    cut.resize(cut.size() - 40);
    const CliRun warned = run("--headless --module " + write("short.xm", cut));
    EXPECT_EQ(warned.exit_code, 0);
    EXPECT_NE(warned.err.find("short.xm: warning: instrument 1 sample 0 is cut short"), std::string::npos) << warned.err;
    cut.resize(200);
    const std::string broken = write("cut.xm", cut);
    const CliRun refused = run("--headless --module " + broken);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err.rfind("slideshow: " + broken + ": cannot import: ", 0), 0u) << refused.err;
}

TEST_F(SlideshowCli, TraceAloneWithoutDisplayRunsHeadless) {
    const CliRun r = run("--trace show.trace --max-seconds 1");
    EXPECT_EQ(r.exit_code, 124) << r.err;
    EXPECT_NE(r.err.find("running headless"), std::string::npos) << r.err;
    EXPECT_EQ(outputs(), std::vector<std::string>{"show.trace"});
}

TEST_F(SlideshowCli, EveryEndingSignalStopsEveryHeadlessModeAndLeavesNoFile) {
    const std::string endless = write("endless.mxm", endless_module());
    // A plain headless run of this song ends by itself within a second (the
    // show's waits are bounded in time); traced, it lasts seconds.
    const std::string modes[] = {"--headless --trace show.trace", "--record show.WAV --trace show.trace", "--record show.mp4",
                                 "--timeline t.png --screenshot s.png", "--frames frames"};
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (size_t i = 0; i < std::size(signals); ++i) {
        const std::string& mode = modes[i % std::size(modes)];
        const std::string command = "cd " + (dir / "out").string() + " && exec env ASAN_OPTIONS=detect_leaks=0 " +
                                    kSlideshow + " --module " + endless + " " + mode + " 2>/dev/null";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            tool_test::default_ending_signals();
            ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            ::_exit(127);
        }
        // Once the slideshow has its handler for the signal, let it get well
        // into the run: outputs open, the PC running. A fixed wait alone lost
        // the race on a loaded machine, before the handler existed.
        ASSERT_TRUE(wait_for_handler(child, signals[i])) << mode;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(child, signals[i]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << mode;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signals[i]) << mode;
        for (const std::string& name : outputs()) {
            // --frames made its directory; nothing may be in it but whole PNGs.
            if (name == "frames") {
                for (const auto& f : fs::directory_iterator(dir / "out" / "frames"))
                    EXPECT_NE(f.path().filename().string()[0], '.') << "a temporary left in frames/";
                continue;
            }
            ADD_FAILURE() << mode << " left " << name;
        }
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
    }
}

// Songs that would hold the show for days: each wait for a row ends after
// a quarter of an hour of the PC's clock, so the show ends by itself, in a
// bounded stretch of virtual time, and its timeline in bounded memory.
TEST_F(SlideshowCli, NoSongHoldsTheShowOrItsMemory) {
    const std::string never_row_0 = write("never_row_0.xm", hostile::xm_never_row_0());
    const std::string endless = write("endless.mxm", endless_module());
    // 65,535 sample headers one byte apart, each claiming the whole file.
    const std::string overlapping = write("overlapping.xm", hostile::xm_overlapping_headers(size_t{1} << 20));
    const std::string overlapping_short = write("overlapping_short.xm", hostile::xm_overlapping_headers(66000));
    // 39 waits of at most 900 s, and the pictures' own time.
    const std::string bound = " --max-seconds 36000";
    struct Case {
        std::string args;
        int exit_code;
        std::vector<std::string> outputs;
    };
    const Case cases[] = {
        {"--headless --module " + never_row_0 + bound, 0, {}},
        {"--headless --module " + endless + bound, 0, {}},
        // Some 700 MB of sound, were it kept whole; the limit's code, the timeline written.
        {"--timeline t.png --module " + never_row_0 + " --max-seconds 4000", 124, {"t.png"}},
        // Memory bounded by what the file holds: played, or refused.
        {"--headless --module " + overlapping, 0, {}},
        {"--headless --module " + overlapping_short, 1, {}},
    };
    for (const Case& c : cases) {
        const std::string command = "cd " + (dir / "out").string() + " && exec env -u DISPLAY ASAN_OPTIONS=detect_leaks=0 " +
                                    kSlideshow + " " + c.args + " 2>" + (dir / "err").string() + " >/dev/null";
        // Its own child, so that the peak memory is this run's alone.
        const pid_t shell = ::fork();
        ASSERT_GE(shell, 0);
        if (shell == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            ::_exit(127);
        }
        int status = 0;
        struct rusage usage {};
        ASSERT_EQ(::wait4(shell, &status, 0, &usage), shell);
        ASSERT_TRUE(WIFEXITED(status)) << c.args;
        EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << c.args << "\n" << slurp(dir / "err");
        EXPECT_LT(usage.ru_maxrss, 300 * 1024) << c.args << ": peak KB";
        const std::string err = slurp(dir / "err");
        EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 2) << c.args << ": a line or two\n" << err;
        std::vector<std::string> left = outputs();
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.outputs) << c.args;
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
    }
}

// --frames into a folder of its own beside the target, renamed into place
// at the end: a failed run leaves no PNG and no folder it made; a folder
// already there keeps its own files and takes the new ones in.
TEST_F(SlideshowCli, FramesAppearWholeOrNotAtAll) {
    fs::create_symlink("/dev/full", dir / "out" / "full.wav");
    const CliRun failed = run("--frames new --record full.wav");
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.err, "slideshow: full.wav: No space left on device\n");
    EXPECT_EQ(outputs(), std::vector<std::string>{"full.wav"});
    fs::create_directories(dir / "out" / "old");
    std::ofstream(dir / "out" / "old" / "keep.txt") << "mine";
    EXPECT_EQ(run("--frames old --record full.wav").exit_code, 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out" / "old"), fs::directory_iterator{}), 1);
    const CliRun whole = run("--frames old");
    EXPECT_EQ(whole.exit_code, 0) << whole.err;
    size_t pngs = 0;
    for (const auto& f : fs::directory_iterator(dir / "out" / "old")) pngs += f.path().extension() == ".png";
    EXPECT_GT(pngs, 19u);
    EXPECT_EQ(slurp(dir / "out" / "old" / "keep.txt"), "mine");
    std::vector<std::string> left = outputs();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"full.wav", "old"}));
    const CliRun missing = run("--frames no/such/dir");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err, "slideshow: no/such/dir: No such file or directory\n");
}

TEST_F(SlideshowCli, HelpSaysWhatARunDoes) {
    const std::string out = (dir / "help").string();
    ASSERT_EQ(std::system((kSlideshow + " --help >" + out).c_str()), 0);
    const std::string help = slurp(out);
    for (const char* expected : {"With no options the show plays in a window", "Space pauses", "Escape",
                                 "slideshow.mp4", "ULTRASND", "Exit codes", "124", "128+N", "--module FILE"}) {
        EXPECT_NE(help.find(expected), std::string::npos) << expected;
    }
    EXPECT_EQ(help.find(":POSITIVE"), std::string::npos);
    EXPECT_EQ(help.find(":NUMBER"), std::string::npos);
}

}  // namespace
