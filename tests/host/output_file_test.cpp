// Outputs that appear only when complete: temporaries beside the target,
// symlinks written through, devices written in place, failures that leave
// the path as it stood and name it with the system's reason.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/common/output_file.h"
#include "host/common/png.h"
#include "host/common/trace_file.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

using tool_test::slurp;

class OutputFile : public tool_test::ScratchTest {
protected:
    OutputFile() : ScratchTest("output_file_test") {}

    std::string put(const std::string& name, const std::string& text) {
        std::ofstream((dir / name).string(), std::ios::binary) << text;
        return (dir / name).string();
    }
    // Every name in the directory: no temporary may be left behind.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(dir)) all.push_back(entry.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    }
    bool write_trace(const std::string& path, std::string& error) {
        host::TraceFile trace;
        if (!host::trace_file_open(trace, path, error)) return false;
        host::trace_file_sink(trace)("1 irq 0");
        return host::trace_file_close(trace, error);
    }
};

TEST_F(OutputFile, AppearsOnlyWhenCommitted) {
    const std::string path = put("out.txt", "old");
    host::TraceFile trace;
    std::string error;
    ASSERT_TRUE(host::trace_file_open(trace, path, error)) << error;
    host::trace_file_sink(trace)("1 irq 0");
    EXPECT_EQ(slurp(path), "old");
    EXPECT_EQ(names().size(), 2u);  // the target and one temporary beside it
    ASSERT_TRUE(host::trace_file_close(trace, error)) << error;
    EXPECT_EQ(slurp(path), "1 irq 0\n");
    EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});
}

TEST_F(OutputFile, DiscardLeavesThePathAsItStood) {
    const std::string path = put("out.txt", "old");
    host::TraceFile trace;
    std::string error;
    ASSERT_TRUE(host::trace_file_open(trace, path, error)) << error;
    host::trace_file_sink(trace)("1 irq 0");
    host::trace_file_discard(trace);
    EXPECT_EQ(slurp(path), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});
}

TEST_F(OutputFile, SymlinkIsWrittenThrough) {
    const std::string target = put("real.txt", "old");
    fs::create_directories(dir / "links");
    fs::create_symlink("../real.txt", dir / "links" / "link.txt");
    std::string error;
    ASSERT_TRUE(write_trace((dir / "links" / "link.txt").string(), error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "links" / "link.txt"));
    EXPECT_EQ(slurp(target), "1 irq 0\n");
    // The temporary went beside the target, not beside the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "links"), fs::directory_iterator()), 1);
    // A link to a file not there yet creates it.
    fs::create_symlink("new.txt", dir / "dangling.txt");
    ASSERT_TRUE(write_trace((dir / "dangling.txt").string(), error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.txt"));
    EXPECT_EQ(slurp(dir / "new.txt"), "1 irq 0\n");
}

TEST_F(OutputFile, DevicesAreWrittenInPlaceAndKept) {
    std::string error;
    ASSERT_TRUE(write_trace("/dev/null", error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    // A full disk: the reason, under the name asked for.
    fs::create_symlink("/dev/full", dir / "full.trace");
    const std::string full = (dir / "full.trace").string();
    EXPECT_FALSE(write_trace(full, error));
    EXPECT_EQ(error, full + ": No space left on device");
    const std::vector<uint8_t> rgb(4 * 4 * 3, 7);
    EXPECT_FALSE(host::png_write_rgb(full, rgb.data(), 4, 4, error));
    EXPECT_EQ(error, full + ": No space left on device");
    ASSERT_EQ(::stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(OutputFile, RefusalsNameThePathAndTheReason) {
    std::string error;
    const std::string missing = (dir / "no" / "such" / "x.png").string();
    const std::vector<uint8_t> rgb(4 * 4 * 3, 7);
    EXPECT_FALSE(host::png_write_rgb(missing, rgb.data(), 4, 4, error));
    EXPECT_EQ(error, missing + ": No such file or directory");
    EXPECT_FALSE(write_trace(dir.string(), error));
    EXPECT_EQ(error, dir.string() + ": is a directory");
    EXPECT_TRUE(names().empty());
}

// Any name the file system takes as an output takes its temporary too:
// up to 255 bytes, in one-byte and in multi-byte characters, with and
// without an extension.
TEST_F(OutputFile, NamesUpToTheLongestLegalOneAreWritten) {
    const std::string e_acute = "\xC3\xA9";  // two bytes
    std::vector<std::string> long_names;
    for (size_t length : {248u, 250u, 254u, 255u}) long_names.push_back(std::string(length - 4, 'n') + ".png");
    long_names.push_back(std::string(255, 'x'));
    std::string accented;
    while (accented.size() + e_acute.size() <= 251) accented += e_acute;
    long_names.push_back(accented + ".png");                   // 250 + 4 bytes
    long_names.push_back("a" + accented.substr(0, 248) + "." + e_acute + "e");  // the extension multi-byte too
    const std::vector<uint8_t> rgb(4 * 4 * 3, 9);
    for (const std::string& name : long_names) {
        ASSERT_LE(name.size(), 255u);
        std::string error;
        const std::string path = (dir / name).string();
        EXPECT_TRUE(host::png_write_rgb(path, rgb.data(), 4, 4, error)) << name.size() << ": " << error;
        EXPECT_TRUE(write_trace(path, error)) << name.size() << ": " << error;
        EXPECT_EQ(names(), std::vector<std::string>{name}) << name.size();
        fs::remove(path);
    }
}

// A folder of outputs: made beside its target, renamed into place; into a
// folder already there its files move, the others' stay; abandoned, it
// leaves nothing.
TEST_F(OutputFile, FolderAppearsWholeOrNotAtAll) {
    std::string error;
    const std::string target = (dir / "frames").string();
    host::OutputPath out;
    ASSERT_TRUE(host::output_folder_begin(target, out, error)) << error;
    put(fs::relative(out.write_path, dir).string() + "/a.png", "new a");
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(host::output_commit(out, error)) << error;
    EXPECT_EQ(slurp(dir / "frames" / "a.png"), "new a");
    EXPECT_EQ(names(), std::vector<std::string>{"frames"});

    // Into the folder now there: a.png replaced, keep.txt kept.
    put("frames/keep.txt", "mine");
    ASSERT_TRUE(host::output_folder_begin(target, out, error)) << error;
    put(fs::relative(out.write_path, dir).string() + "/a.png", "newer a");
    put(fs::relative(out.write_path, dir).string() + "/b.png", "b");
    ASSERT_TRUE(host::output_commit(out, error)) << error;
    EXPECT_EQ(slurp(dir / "frames" / "a.png"), "newer a");
    EXPECT_EQ(slurp(dir / "frames" / "keep.txt"), "mine");
    EXPECT_TRUE(fs::exists(dir / "frames" / "b.png"));
    EXPECT_EQ(names(), std::vector<std::string>{"frames"});

    // A name that lands on a folder: nothing moves.
    fs::create_directories(dir / "frames" / "c.png");
    ASSERT_TRUE(host::output_folder_begin(target, out, error)) << error;
    put(fs::relative(out.write_path, dir).string() + "/a.png", "never");
    put(fs::relative(out.write_path, dir).string() + "/c.png", "c");
    EXPECT_FALSE(host::output_commit(out, error));
    EXPECT_EQ(error, target + "/c.png: is a directory");
    EXPECT_EQ(slurp(dir / "frames" / "a.png"), "newer a");
    EXPECT_EQ(names(), std::vector<std::string>{"frames"});

    ASSERT_TRUE(host::output_folder_begin((dir / "other").string(), out, error)) << error;
    put(fs::relative(out.write_path, dir).string() + "/x.png", "x");
    host::output_abandon(out);
    EXPECT_EQ(names(), std::vector<std::string>{"frames"});

    put("plain", "a file");
    EXPECT_FALSE(host::output_folder_begin((dir / "plain").string(), out, error));
    EXPECT_EQ(error, (dir / "plain").string() + ": not a folder");
    EXPECT_FALSE(host::output_folder_begin((dir / "no" / "frames").string(), out, error));
    EXPECT_EQ(error, (dir / "no" / "frames").string() + ": No such file or directory");
}

}  // namespace
