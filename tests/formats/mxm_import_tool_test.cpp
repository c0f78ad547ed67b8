// mxm import on the command line: the module written whole, warnings
// printed, exit codes 0, 1 (with one sentence naming the file) and 2.
#include <gtest/gtest.h>

#include "tests/formats/scream_builders.h"
#include "tests/formats/tracker_builders.h"
#include "tests/support/tool_run.h"

#ifndef MXM_TOOL
// Builds tracker songs in memory, stores them in a scratch folder and runs the mxm program on them
// as a user would. Each test then judges the run from outside, by its exit code, its error text
// and the files in the folder. Modules that were written, and the tracker files themselves, also
// go through the info command, so a result has to be readable by the tool and not merely present.
// A build that defines MXM_TOOL chooses which program is run; otherwise the path below is used.
#define MXM_TOOL BINARY_DIR "/tools/mxm/mxm"
#endif

namespace {

namespace fs = std::filesystem;
using tool_test::ToolRun;

class MxmImportTool : public tool_test::ScratchTest {
protected:
    MxmImportTool() : ScratchTest("mxm_import_test") {}
    ToolRun run(const std::string& args) { return tool_test::run_command(std::string(MXM_TOOL) + " " + args, dir); }
    // Files in the folder other than the tool's captured output.
    size_t file_count() {
        // Each directory entry counts as one, whether file, link or folder, and nothing inside a
        // subfolder is counted.
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::string name = entry.path().filename().string();
            // The comparison adds 1 or 0, so the two capture files, which lie in the same folder,
            // do not disturb the totals.
            n += name != "out" && name != "err";
        }
        return n;
    }
};

TEST_F(MxmImportTool, WritesTheModuleAndPrintsWarnings) {
    tracker::XmSong song;
    // Row 2, channel 1, both counted from 0: the same numbers must come back in the warning's
    // text.
    song.patterns[0].at(2, 1, {0, 0, 0, 0x0E, 0x01});
    song.instruments.push_back(tracker::xm_instrument(tracker::XmSample{{1, 2, 3}}));
    std::string in = write("song.xm", song.build());
    ToolRun r = run("import " + in + " -o " + (dir / "song.mxm").string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The whole error output is compared, so a second warning or a reworded one fails here too. A
    // dropped effect still leaves exit code 0.
    EXPECT_EQ(r.err, in + ": warning: effect E0x (filter) has no counterpart and was dropped: 1 time, first at order 0 "
                          "(pattern 0), row 2, channel 1\n");
    EXPECT_EQ(file_count(), 2u);  // the song and the module, no temporary left
    ToolRun info = run("info " + (dir / "song.mxm").string());
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find("verdict: valid"), std::string::npos);
}

TEST_F(MxmImportTool, RenderImportsEachTrackerFormatInMemory) {
    tracker::XmSong xm;
    // Each format spells middle C in its own way: note 49 in XM, period 428 in MOD, octave 4 and
    // note 0 as 0x40 in S3M, and 60 in IT.
    xm.patterns[0].at(0, 0, {49, 1, 0, 0, 0});
    xm.instruments.push_back(tracker::xm_instrument(tracker::XmSample{std::vector<int16_t>(2000, 60)}));
    tracker::ModSong mod;
    mod.samples.push_back({std::vector<int8_t>(2000, 60)});
    mod.patterns[0][{0, 0}] = {428, 1, 0, 0};
    tracker::S3mSong s3m;
    s3m.samples.push_back({std::vector<int16_t>(2000, 60)});
    s3m.patterns[0][{0, 0}] = {0x40, 1, 255};
    tracker::ItSong it;
    it.samples.push_back({std::vector<int16_t>(2000, 60)});
    it.patterns[0].cells[{0, 0}] = {60, 1, -1};
    for (const auto& [name, bytes] : {std::pair{"song.xm", xm.build()}, std::pair{"song.mod", mod.build()},
                                      std::pair{"song.s3m", s3m.build()}, std::pair{"song.it", it.build()}}) {
        std::string in = write(name, bytes);
        ToolRun r = run("render " + in + " -o " + (dir / "song.wav").string() + " --seconds 1");
        EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
        // A WAV header alone is a few dozen bytes, so this bound shows that sound data followed
        // it.
        EXPECT_GT(fs::file_size(dir / "song.wav"), 44100u) << name;
        // The tracker file itself goes to info here, not a module made from it.
        ToolRun info = run("info " + in);
        EXPECT_EQ(info.exit_code, 0) << name << ": " << info.err;
        EXPECT_NE(info.out.find("imported as an MXM module of "), std::string::npos) << name;
        EXPECT_NE(info.out.find("verdict: valid"), std::string::npos) << name;
    }
}

// The output follows the project's rules: a link is written through, a full
// device gives the system's reason, a folder is refused and left as it was.
TEST_F(MxmImportTool, FitsALargeSongUnlessToldNotTo) {
    tracker::XmSong song;
    // One byte a frame makes 1100000 bytes, or 1074.2 KB, which the messages round up to 1075.
    song.instruments.push_back(tracker::xm_instrument(tracker::XmSample{std::vector<int16_t>(1100000, 3)}));
    std::string in = write("large.xm", song.build());
    std::string out = (dir / "large.mxm").string();
    ToolRun refused = run("import --no-fit " + in + " -o " + out);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, in + ": cannot import: its samples need 1075 KB of card memory, more than the card's 1024 KB.\n");
    // A refused import must not leave an empty or partial module behind.
    EXPECT_FALSE(fs::exists(out));
    ToolRun fitted = run("import " + in + " -o " + out);
    EXPECT_EQ(fitted.exit_code, 0) << fitted.err;
    // Only the start of the warning is matched, as what follows it depends on the length the
    // sample was given.
    EXPECT_NE(fitted.err.find(": warning: its samples need 1075 KB of card memory, more than the card's 1024 KB: the "
                              "largest was resampled"),
              std::string::npos)
        << fitted.err;
    // The module, headers included, is smaller than the original sample data alone, so frames
    // really were removed.
    EXPECT_LT(fs::file_size(out), 1100000u);
}

TEST_F(MxmImportTool, OutputThroughALinkAndOntoAFullDevice) {
    tracker::XmSong song;
    song.instruments.push_back(tracker::xm_instrument(tracker::XmSample{{1, 2, 3}}));
    const std::string in = write("song.xm", song.build());
    // The link's target is relative to the link's own folder and does not exist yet, so the import
    // has to create real.mxm through a dangling link.
    fs::create_symlink("real.mxm", dir / "link.mxm");
    ToolRun r = run("import " + in + " -o " + (dir / "link.mxm").string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Renaming a finished temporary over the link would replace it with a plain file; this check
    // catches that.
    EXPECT_TRUE(fs::is_symlink(dir / "link.mxm"));
    EXPECT_EQ(run("info " + (dir / "real.mxm").string()).exit_code, 0);

    // On Linux /dev/full opens normally and fails writes for lack of space, so the error shows up
    // only if the tool checks its writes.
    r = run("import " + in + " -o /dev/full");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "mxm import: /dev/full: No space left on device\n");
    // Cleaning up after the failure must not remove the output path when it is a device.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));

    fs::create_directories(dir / "folder.mxm");
    r = run("import " + in + " -o " + (dir / "folder.mxm").string());
    EXPECT_EQ(r.exit_code, 1);
    // Only the path prefix is matched; the reason after it is left open.
    EXPECT_NE(r.err.find(dir.string() + "/folder.mxm: "), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory(dir / "folder.mxm"));
    EXPECT_EQ(file_count(), 4u);  // song, link, real and the folder: no temporary left
}

TEST_F(MxmImportTool, BadInputNamesTheFileAndWritesNothing) {
    tracker::XmSong song;
    song.channels = 40;
    std::string in = write("wide.xm", song.build());
    ToolRun r = run("import " + in + " -o " + (dir / "wide.mxm").string());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, in + ": cannot import: the song has 40 channels; MXM plays at most 32.\n");
    EXPECT_FALSE(fs::exists(dir / "wide.mxm"));

    r = run("import " + (dir / "missing.xm").string() + " -o " + (dir / "x.mxm").string());
    EXPECT_EQ(r.exit_code, 1);
    // The message names the input, not the output, and gives the system's own reason.
    EXPECT_EQ(r.err, (dir / "missing.xm").string() + ": No such file or directory\n");
}

TEST_F(MxmImportTool, UsageErrorsAndHelp) {
    EXPECT_EQ(run("import").exit_code, 2);
    // No song.xm was written to the folder, yet the code is 2 and not 1: the missing option is
    // reported ahead of the missing file.
    EXPECT_EQ(run("import song.xm").exit_code, 2);  // no -o
    ToolRun help = run("import --help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("-o,--output"), std::string::npos);
}

}  // namespace
