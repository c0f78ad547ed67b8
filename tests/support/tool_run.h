// Tests that run a command-line tool or write files: a scratch folder of
// their own, files put into it and read back, and a tool's exit code with
// what it printed.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tool_test {

namespace fs = std::filesystem;

struct ToolRun {
    int exit_code;
    std::string out, err;
};

inline std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::string write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path.string();
}

// A shell command with its standard output and error into dir/out and
// dir/err; -1 for a command that did not exit by itself.
inline ToolRun run_command(const std::string& command, const fs::path& dir) {
    const int status = std::system((command + " >" + (dir / "out").string() + " 2>" + (dir / "err").string()).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "out"), slurp(dir / "err")};
}

// A fresh folder for each test under the system's temporary one, named for
// the suite and the process, removed afterwards.
class ScratchTest : public testing::Test {
protected:
    explicit ScratchTest(const std::string& name)
        : dir(fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {}
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        return write_file(dir / name, bytes);
    }

    fs::path dir;
};

}  // namespace tool_test
