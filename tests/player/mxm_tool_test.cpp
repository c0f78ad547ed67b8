// The mxm command line: info on valid and broken modules, usage errors.
#include <gtest/gtest.h>

#include "tests/support/module_builder.h"
#include "tests/support/tool_run.h"

#ifndef MXM_TOOL
// Runs the mxm program at this path as a command and judges it by exit code, standard output and
// standard error. Modules are built in memory, written to the scratch directory and named on the
// command line. A build can define another path beforehand; otherwise BINARY_DIR must be a string
// literal for the two pieces to join.
#define MXM_TOOL BINARY_DIR "/tools/mxm/mxm"
#endif

namespace {

using namespace module_builder;
namespace fs = std::filesystem;

using tool_test::ToolRun;

class MxmTool : public tool_test::ScratchTest {
protected:
    MxmTool() : ScratchTest("mxm_tool_test") {}
    // Joins the arguments to the program's path with a space, so an empty string runs the tool
    // with no arguments.
    ToolRun run(const std::string& args) { return tool_test::run_command(std::string(MXM_TOOL) + " " + args, dir); }
};

std::vector<uint8_t> small_module() {
    ModuleBuilder b;
    b.header.channel_count = 3;
    b.header.initial_speed = 5;
    b.header.initial_bpm = 140;
    b.header.flags = kFlagLinear | kFlagDelta;
    b.orders({1, 0, 1});
    // Pattern 0 occupies 4 + 8 = 12 bytes, which is why the report is expected to place pattern 1
    // at 0x0860 + 12 = 0x086C.
    b.pattern(0, Pattern(8)).pattern(1, Pattern(16).at(3, {{2, 61, 1}}));
    Instrument i;
    i.samples = {Sample{.start = 0x10, .loop_start = 0x18, .end = 0x1F, .voice_mode = 0x08, .relative_pitch = -300}};
    i.fadeout = 77;
    b.instrument(1, i);
    b.sample_data8(std::vector<uint8_t>(32, 0));
    return b.build();
}

TEST_F(MxmTool, InfoOnAValidModule) {
    ASSERT_TRUE(fs::exists(MXM_TOOL)) << "build the mxm tool first";
    ToolRun r = run("info " + write("good.mxm", small_module()));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const char* lines[] = {
        "  order count       3\n",
        "  channels          3\n",
        "  initial speed     5\n",
        "  initial BPM       140\n",
        "  flags             0x05 (linear mode, delta-coded samples)\n",
        "  initial panning   128 128 128\n",
        "orders\n  1 0 1\n",
        "  pattern 1 at 0x086C: 16 rows\n",  // after instrument 1 (0x750 + 0x110) and pattern 0
        "  pattern 0 at 0x0860: 8 rows\n",
        "  instrument 1 at 0x0750: 1 samples, fadeout 77,",
        "    sample 0: start 0x000010, loop 0x000018, end 0x00001F, 8-bit, loop, volume 64, panning 128, "
        "relative pitch -300\n",
        "verdict: valid\n",
    };
    // Each text is searched for on its own, so neither the order of the lines nor extra ones
    // matter. The newline at the end of most texts keeps a longer value from matching.
    for (const char* line : lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(MxmTool, ExitCodesAndFaults) {
    std::vector<uint8_t> broken = small_module();
    // Three orders are in use, so index 2 is the last one the check looks at, and the small module
    // has no pattern 9.
    header_of(broken).order_list[2] = 9;
    std::string broken_path = write("broken.mxm", broken);
    std::string short_path = write("short.mxm", std::vector<uint8_t>(100, 0));
    // Sparse: a byte over the tools' limit costs no disk.
    std::string huge_path = write("huge.mxm", {});
    // 64 << 20 is 67108864, the largest size allowed; one byte more must be refused.
    fs::resize_file(huge_path, (size_t{64} << 20) + 1);
    struct Case {
        std::string args;
        int exit_code;
        std::string err;  // exact, when not empty
    };
    // Exit code 1 means the file could not be read or its module is broken, 2 a wrong command
    // line, 0 help that was asked for. A broken module's sentence follows the bare path, while a
    // reading failure begins with "mxm info:".
    const Case cases[] = {
        {"info " + broken_path, 1, broken_path + ": order 2 names pattern 9, which has no data\n"},
        {"info " + short_path, 1, short_path + ": the module is 100 bytes, shorter than its 1872-byte header\n"},
        {"info " + (dir / "missing.mxm").string(), 1,
         "mxm info: " + (dir / "missing.mxm").string() + ": No such file or directory\n"},
        {"info " + dir.string(), 1, "mxm info: " + dir.string() + ": is a directory, not a file\n"},
        {"info /dev/zero", 1, "mxm info: /dev/zero: not a regular file\n"},
        {"info " + huge_path, 1, "mxm info: " + huge_path + ": 67108865 bytes, more than the 67108864 allowed\n"},
        {"", 2, ""},
        {"--help", 0, ""},
        {"info", 2, ""},
        {"info --help", 0, ""},
        {"frobnicate x", 2, ""},
        {"info a b", 2, ""},
    };
    for (const Case& c : cases) {
        ToolRun r = run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << c.args;
        }
        // Help asked for is the whole help; a usage error is a sentence
        // that says where the help is.
        const bool asks_for_help = c.args.find("--help") != std::string::npos;
        if (asks_for_help) {
            EXPECT_NE(r.out.find("Usage"), std::string::npos) << c.args;
        }
        // An empty err marks cases whose exact wording is left open; for these usage errors the
        // two checks below stand in for it.
        if (c.exit_code == 2 && c.err.empty()) {
            EXPECT_EQ(r.err.find("Usage"), std::string::npos) << c.args;
            EXPECT_NE(r.err.find("--help' lists the"), std::string::npos) << c.args << "\n" << r.err;
        }
    }
}

}  // namespace
