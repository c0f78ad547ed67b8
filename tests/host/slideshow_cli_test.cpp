// The slideshow's command line as a user meets it: refused modules, bad
// limits and environments, outputs that fail, signals in every headless
// mode, and what a run without a display does with --trace alone.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/formats/tracker_builders.h"
#include "tests/front/media_probe.h"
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
        {"--headless --window-shot w.png", "", 2, "--headless and --window-shot cannot go together"},
        {"--timeline t.png --window-shot w.png", "", 2, "cannot go together"},
        {"--recrod x.mp4", "", 2, "slideshow: unknown option '--recrod' (did you mean --record?)\n"},
        {"x.mp4 --recrod", "", 2, "slideshow: unknown option '--recrod' (did you mean --record?)\n"},
        {"--gus-prot 220", "", 2, "(did you mean --gus-port?)"},
        {"--headless --bogus", "", 2, "slideshow: unknown option '--bogus'\n"},
        {"--record a.wav --record b.wav", "", 2, "--record is given more than once; it takes one FILE"},
        {"--record", "", 2, "--record needs a FILE"},
        {"x.mp4", "", 2, "slideshow: unexpected argument 'x.mp4'"},
        {"--headless --dpmi-memory -5", "", 2, "--dpmi-memory: expected a whole number from 0 to 4294967295, got '-5'"},
        {"--headless --size 3x3", "", 2, "from 16x16 to 7680x4320"},
        {"--headless --gus-port 12345", "", 2, "from 0 to FFFF"},
        {"--headless --screenshot shot.jpg", "", 2,
         "shot.jpg: the name says JPEG but the file would hold PNG; name it .png"},
        {"--timeline t.GIF", "", 2, "t.GIF: the name says GIF"},
        {"--headless --trace t.wav", "", 2, "t.wav: the name says WAV but the file would hold text; name it .txt"},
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
        EXPECT_EQ(r.err.find("Usage:"), std::string::npos) << c.args.substr(0, 80) << ": no whole help";
        EXPECT_TRUE(outputs().empty()) << c.args.substr(0, 80);
    }
}

// Whatever path or link names it, the --module file is never an output.
TEST_F(SlideshowCli, AnOutputOverTheModuleIsRefused) {
    const std::vector<uint8_t> module = endless_module();
    const std::string song = write("song.mxm", module);
    fs::create_symlink(song, dir / "link.wav");
    fs::create_hard_link(song, dir / "hard.png");
    const std::string cases[] = {
        "--record " + (dir / "link.wav").string(),
        "--trace " + (dir / "out" / ".." / "song.mxm").string(),
        "--screenshot " + (dir / "hard.png").string(),
        "--timeline " + (dir / "hard.png").string(),
    };
    for (const std::string& outputs_arg : cases) {
        const CliRun r = run("--max-seconds 1 --module " + song + " " + outputs_arg);
        EXPECT_EQ(r.exit_code, 2) << outputs_arg << "\n" << r.err;
        EXPECT_NE(r.err.find(": is the input " + song + "; refusing to write over it"), std::string::npos)
            << outputs_arg << "\n" << r.err;
        EXPECT_TRUE(tool_test::slurp(song) == std::string(module.begin(), module.end())) << outputs_arg;
        EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    }
}

// --gus-port alone moves the default ULTRASND with the card: the program
// finds it there and the sound is the same as at the default port. An
// ULTRASND the user gives still wins (and here names the wrong port).
TEST_F(SlideshowCli, GusPortMovesTheDefaultUltrasnd) {
    ASSERT_EQ(run("--max-seconds 3 --record default.wav").exit_code, 124);
    ASSERT_EQ(run("--max-seconds 3 --gus-port 220 --record moved.wav").exit_code, 124);
    ASSERT_EQ(run("--max-seconds 3 --gus-port 220 --env ULTRASND=240,3,3,7,7 --record told.wav").exit_code, 124);
    const std::string heard = slurp(dir / "out" / "default.wav");
    ASSERT_GT(heard.size(), 44u);
    EXPECT_TRUE(slurp(dir / "out" / "moved.wav") == heard);
    const std::string told = slurp(dir / "out" / "told.wav");
    ASSERT_EQ(told.size(), heard.size());
    EXPECT_EQ(told.find_first_not_of('\0', 44), std::string::npos) << "the program looks at 240 and finds no card";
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

// What a recording carries and where it goes: the title and the program
// as tags, the sound at --gain, the MP4's pictures lasting as long as its
// sound, and with --format a device or the standard output.
TEST_F(SlideshowCli, RecordingsCarryTagsGainAndGoWhereAsked) {
    const fs::path out = dir / "out";
    ASSERT_EQ(run("--max-seconds 3 --record plain.flac").exit_code, 124);
    ASSERT_EQ(run("--max-seconds 3 --record loud.flac --gain 6").exit_code, 124);
    ASSERT_EQ(run("--max-seconds 3 --record soft.flac --gain -20").exit_code, 124);
    ASSERT_EQ(run("--max-seconds 3 --record show.mp4").exit_code, 124);
    ASSERT_EQ(run("--max-seconds 3 --record show.mkv").exit_code, 124);
    const std::string software = "slideshow ";
    for (const char* name : {"plain.flac", "show.mp4", "show.mkv"}) {
        const front_test::ProbedFile file = front_test::probe_file((out / name).string(), false, false);
        ASSERT_TRUE(file.opened) << name;
        EXPECT_EQ(file.tags.count("title") ? file.tags.at("title") : "", "One Day on the Island") << name;
        const std::string program = file.tags.count("software") ? file.tags.at("software")
                                    : file.tags.count("comment") ? file.tags.at("comment") : "";
        EXPECT_EQ(program.rfind(software, 0), 0u) << name << ": " << program;
        EXPECT_GT(program.size(), software.size()) << name << ": and its version";
    }
    // The gain, on the card's samples: rounded and saturated.
    const std::vector<int16_t> plain = front_test::probe_file((out / "plain.flac").string(), false, true).audio;
    ASSERT_GT(plain.size(), 44100u * 2 * 2);
    for (const auto& [name, db] : {std::pair{"loud.flac", 6.0}, {"soft.flac", -20.0}}) {
        const std::vector<int16_t> gained = front_test::probe_file((out / name).string(), false, true).audio;
        ASSERT_EQ(gained.size(), plain.size()) << name;
        size_t wrong = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
            const long want = std::clamp(std::lround(plain[i] * std::pow(10.0, db / 20)), -32768l, 32767l);
            wrong += gained[i] != want;
        }
        EXPECT_EQ(wrong, 0u) << name;
    }
    // The last picture lasts to the end of the sound.
    const front_test::ProbedFile mp4 = front_test::probe_file((out / "show.mp4").string(), false, false);
    const front_test::ProbedStream* video = front_test::probed_stream(mp4, true);
    const front_test::ProbedStream* audio = front_test::probed_stream(mp4, false);
    ASSERT_TRUE(video && audio);
    EXPECT_NEAR(video->start_s + video->duration_s, audio->start_s + audio->duration_s, 0.03);

    // A device takes any kind with --format, and the standard output the same bytes as a file.
    EXPECT_EQ(run("--max-seconds 1 --record /dev/null --format mp4").exit_code, 124);
    const CliRun nameless = run("--max-seconds 1 --record /dev/null");
    EXPECT_EQ(nameless.exit_code, 2);
    EXPECT_NE(nameless.err.find("--format"), std::string::npos) << nameless.err;
    EXPECT_EQ(run("--max-seconds 1 --record x.mp4 --format mp3").exit_code, 2);
    EXPECT_EQ(run("--max-seconds 1 --record x.wav --gain 100").exit_code, 2);
    ASSERT_EQ(run("--max-seconds 1 --record one.wav").exit_code, 124);
    const fs::path cmd = dir / "cmd";  // the piped runs' stdout and stderr
    fs::create_directories(cmd);
    const tool_test::ToolRun piped =
        tool_test::run_command("cd " + out.string() + " && " + kSlideshow + " --max-seconds 1 --record - --format wav | cat", cmd);
    const std::string file = slurp(out / "one.wav");
    ASSERT_EQ(piped.out.size(), file.size());
    constexpr size_t kWavHeaderBytes = 44;  // the sizes in it cannot be written back into a pipe
    EXPECT_TRUE(std::equal(file.begin() + kWavHeaderBytes, file.end(), piped.out.begin() + kWavHeaderBytes));
    for (const auto& [format, signature] : {std::pair{"flac", "fLaC"}, {"mkv", "\x1a\x45\xdf\xa3"}}) {
        const tool_test::ToolRun r = tool_test::run_command(
            "cd " + out.string() + " && " + kSlideshow + " --max-seconds 1 --record - --format " + format + " | cat", cmd);
        EXPECT_EQ(r.out.substr(0, 4), signature) << format << ": " << r.err;
    }
    const tool_test::ToolRun mp4_piped = tool_test::run_command(
        "cd " + out.string() + " && " + kSlideshow + " --max-seconds 1 --record - --format mp4 | cat", cmd);
    std::ofstream(out / "piped.mp4", std::ios::binary) << mp4_piped.out;
    const front_test::ProbedFile fragmented = front_test::probe_file((out / "piped.mp4").string(), false, true);
    EXPECT_TRUE(fragmented.opened) << mp4_piped.err;
    EXPECT_GT(fragmented.audio.size(), 40000u * 2) << "a second of sound from a pipe";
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
    for (const char* expected : {"With no options the show plays in a window", "Space pauses", "Escape", "q,",
                                 "Left and Right seek 5 s", "--gus-port moves it to the card's port",
                                 "slideshow.mp4", "ULTRASND", "Exit codes", "124", "128+N", "--module FILE"}) {
        EXPECT_NE(help.find(expected), std::string::npos) << expected;
    }
    EXPECT_EQ(help.find(":POSITIVE"), std::string::npos);
    EXPECT_EQ(help.find(":NUMBER"), std::string::npos);
}

}  // namespace
