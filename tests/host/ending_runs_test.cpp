// Runs that end early, in every program and mode: an ending signal (once,
// or twice in a row), an output FIFO that no one opens or no one reads,
// memory running out. Each must end with its exit code and one sentence,
// leave no temporary, and leave every old file at its path as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "tests/support/hostile_songs.h"
#include "tests/support/process_watch.h"
#include "tests/support/tool_run.h"

#ifndef MXM_TOOL
#define MXM_TOOL BINARY_DIR "/tools/mxm/mxm"
#endif

namespace {

namespace fs = std::filesystem;
using tool_test::slurp;

const std::string kSlideshow = BINARY_DIR "/host/slideshow";
const std::string kOld = "the file that stood here before";

struct Mode {
    std::string exe;                 // "slideshow" or "mxm"
    std::string args;                // run in out()
    std::vector<std::string> old;    // targets that exist before the run, with kOld in them
    std::string unread_fifo;         // a FIFO the test opens but never reads
};

class EndingRuns : public tool_test::ScratchTest {
protected:
    EndingRuns() : ScratchTest("ending_runs_test") {}
    void SetUp() override {
        ScratchTest::SetUp();
        fs::create_directories(dir / "work");
        write("endless.mxm", hostile::endless_module());
        fs::copy_file(SOURCE_DIR "/assets/song.mxm", dir / "song.mxm");
        tracker::XmSong xm;
        write("song.xm", xm.build());
    }
    fs::path out() const { return dir / "work"; }  // the runs' folder (dir/out takes a tool's output)

    // Every name under the runs' folder, folders with a slash, files with their text
    // when short: what a run left.
    std::map<std::string, std::string> contents() const {
        std::map<std::string, std::string> all;
        for (const auto& entry : fs::recursive_directory_iterator(out())) {
            const std::string name = fs::relative(entry.path(), out()).string();
            if (entry.is_directory()) {
                all[name + "/"] = "";
            } else if (entry.is_fifo()) {
                all[name] = "fifo";
            } else {
                all[name] = fs::file_size(entry.path()) < 1000 ? slurp(entry.path()) : "(large)";
            }
        }
        return all;
    }

    pid_t start(const Mode& mode, int ignored_signal = 0) {
        const std::string tool = mode.exe == "mxm" ? MXM_TOOL : kSlideshow;
        const std::string command = "cd " + out().string() + " && exec env -u DISPLAY -u WAYLAND_DISPLAY " +
                                    "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 " + tool + " " + mode.args +
                                    " </dev/null >/dev/null 2>" + (dir / "err").string();
        const pid_t child = ::fork();
        if (child == 0) {
            tool_test::default_ending_signals();
            if (ignored_signal) ::signal(ignored_signal, SIG_IGN);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            ::_exit(127);
        }
        return child;
    }
};

const char* signal_name(int number) {
    switch (number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "SIGQUIT";
    }
}

TEST_F(EndingRuns, EverySignalEndsEveryModeWithItsCodeAndLeavesTheOldFiles) {
    const std::string endless = (dir / "endless.mxm").string(), song = (dir / "song.mxm").string();
    const Mode modes[] = {
        // The window (SDL's dummy one), paced by the dummy audio device.
        {"slideshow", "--module " + endless + " --trace show.trace", {"show.trace"}, ""},
        // A trace no one reads: the run blocks in its writes until the signal.
        {"slideshow", "--headless --module " + endless + " --trace unread.fifo", {}, "unread.fifo"},
        {"slideshow", "--module " + endless + " --record show.WAV --trace show.trace", {"show.WAV"}, ""},
        {"slideshow", "--module " + endless + " --record show.mp4", {"show.mp4"}, ""},
        {"slideshow", "--module " + endless + " --record show.mkv", {}, ""},
        {"slideshow", "--module " + endless + " --timeline t.png --screenshot s.png", {"t.png"}, ""},
        {"slideshow", "--module " + endless + " --frames frames", {"frames/keep.png"}, ""},
        // A FIFO no one opens: the open itself waits.
        {"slideshow", "--headless --trace nobody.fifo", {}, ""},
        {"mxm", "render " + song + " --seconds 3600 -o out.wav --ticks t.txt", {"out.wav", "t.txt"}, ""},
        {"mxm", "render " + song + " --seconds 3600 -o out.flac --stems stems", {"out.flac", "stems/channel01.flac"}, ""},
        {"mxm", "render " + song + " -o nobody.wav", {}, ""},
        {"mxm", "import " + (dir / "song.xm").string() + " -o nobody.mxm", {}, ""},
        {"mxm", "play " + song, {}, ""},
    };
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    size_t run = 0;
    for (const Mode& mode : modes) {
        for (const bool twice : {false, true}) {
            const int number = signals[run++ % std::size(signals)];
            const std::string label = mode.exe + " " + mode.args + (twice ? " (signalled twice)" : "");
            fs::remove_all(out());
            fs::create_directories(out());
            for (const std::string& name : mode.old) {
                fs::create_directories((out() / name).parent_path());
                std::ofstream(out() / name) << kOld;
            }
            for (const char* fifo : {"unread.fifo", "nobody.fifo", "nobody.wav", "nobody.mxm"}) {
                if (mode.args.find(fifo) != std::string::npos) {
                    ASSERT_EQ(::mkfifo((out() / fifo).c_str(), 0644), 0);
                }
            }
            const auto before = contents();
            const pid_t child = start(mode);
            ASSERT_GT(child, 0);
            int reader = -1;
            if (!mode.unread_fifo.empty()) reader = ::open((out() / mode.unread_fifo).c_str(), O_RDONLY | O_NONBLOCK);
            // Once the handler is in place, well into the run: outputs open.
            ASSERT_TRUE(tool_test::wait_for_handler(child, mode.exe, number)) << label;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(child, number);
            if (twice) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ::kill(child, number);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child) << label;
            if (reader >= 0) ::close(reader);
            ASSERT_TRUE(WIFEXITED(status)) << label << ": ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 128 + number) << label;
            const std::string err = slurp(dir / "err");
            EXPECT_NE(err.find(std::string("interrupted by ") + signal_name(number)), std::string::npos) << label << "\n" << err;
            EXPECT_EQ(contents(), before) << label;
        }
    }
}

// A signal ignored from the start (nohup's SIGHUP) stays ignored; the
// others still end the run.
TEST_F(EndingRuns, ASignalIgnoredFromTheStartStaysIgnored) {
    const Mode mode{"slideshow", "--headless --module " + (dir / "endless.mxm").string() + " --trace unread.fifo", {}, ""};
    ASSERT_EQ(::mkfifo((out() / "unread.fifo").c_str(), 0644), 0);
    const pid_t child = start(mode, SIGHUP);
    ASSERT_GT(child, 0);
    const int reader = ::open((out() / "unread.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_TRUE(tool_test::wait_for_handler(child, "slideshow", SIGTERM));
    ::kill(child, SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "SIGHUP ended a run started with it ignored";
    ::kill(child, SIGTERM);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(reader);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

// A reader that goes away is an output error like any other: exit 1, the
// other outputs' temporaries removed, the old files kept.
TEST_F(EndingRuns, AClosedPipeIsAnOutputError) {
    const std::string endless = (dir / "endless.mxm").string();
    std::ofstream(out() / "show.wav") << kOld;
    const auto before = contents();
    const std::string command = "cd " + out().string() + " && " + kSlideshow + " --module " + endless +
                                " --record show.wav --trace /dev/stdout 2>" + (dir / "err").string() +
                                " | head -c 1000 >/dev/null; exit ${PIPESTATUS[0]}";
    const int status = std::system(("bash -c '" + command + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(slurp(dir / "err"), "slideshow: /dev/stdout: Broken pipe\n");
    EXPECT_EQ(contents(), before);
}

// Memory ends at a limit on the data segment: the run says so in its own
// sentence and removes its temporaries, at whatever point it happens.
TEST_F(EndingRuns, OutOfMemoryIsASentenceAndLeavesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under a data limit";
#else
    const auto run_limited = [&](const std::string& args, rlim_t bytes) {
        const std::string command = "cd " + out().string() + " && prlimit --data=" + std::to_string(bytes) + " " +
                                    kSlideshow + " " + args;
        return tool_test::run_command(command, dir);
    };
    constexpr rlim_t kStep = rlim_t{4} << 20;
    // The least memory a traced run needs; with the timeline's sound and
    // pictures on top, the same run cannot finish there.
    rlim_t traced = kStep;
    while (traced < (rlim_t{512} << 20) && run_limited("--headless --trace t.trace", traced).exit_code != 0) traced += kStep;
    ASSERT_LT(traced, rlim_t{512} << 20);
    fs::remove(out() / "t.trace");
    size_t failures = 0;
    for (rlim_t limit = traced; limit < traced + 3 * kStep; limit += kStep) {
        const tool_test::ToolRun r = run_limited("--headless --trace t.trace --timeline t.png", limit);
        if (r.exit_code == 0) {
            fs::remove(out() / "t.trace");
            fs::remove(out() / "t.png");
            continue;
        }
        ++failures;
        EXPECT_EQ(r.exit_code, 1) << limit;
        EXPECT_EQ(r.err, "slideshow: out of memory; the run stops here and writes nothing\n") << limit;
        EXPECT_TRUE(contents().empty()) << limit;
    }
    EXPECT_GT(failures, 0u) << "the timeline took no memory beyond the trace's";
#endif
}

}  // namespace
