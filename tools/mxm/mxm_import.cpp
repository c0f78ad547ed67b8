// mxm import SONG.xm|SONG.mod -o SONG.mxm: converts a tracker song into an
// MXM module, printing what did not carry over. The module is written under
// a temporary name in the target's folder and renamed once complete.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>

#include "formats/song_import.h"
#include "player/module_check.h"
#include "tools/mxm/mxm_commands.h"

namespace {

struct ImportOptions {
    std::string input;
    std::string output;
    bool quiet = false;
};

bool write_whole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    namespace fs = std::filesystem;
    fs::path target(path);
    fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp = (dir / ("." + target.filename().string() + ".part-" + std::to_string(getpid()))).string();
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            std::remove(temp.c_str());
            error = "cannot write " + path;
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        std::remove(temp.c_str());
        error = "cannot write " + path + ": " + ec.message();
        return false;
    }
    return true;
}

int run_import(const ImportOptions& options) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!mxm_read_file(options.input, bytes, error)) {
        std::cerr << error << "\n";
        return kExitInvalidModule;
    }
    formats::ImportResult result = formats::import_song(bytes.data(), bytes.size());
    if (!options.quiet) {
        for (const std::string& w : result.warnings) std::cerr << options.input << ": warning: " << w << "\n";
    }
    if (!result.ok) {
        std::cerr << options.input << ": cannot import: " << result.fault << ".\n";
        return kExitInvalidModule;
    }
    ModuleCheck check = module_check(result.module.data(), result.module.size());
    if (!check.ok) {
        std::cerr << options.input << ": the imported module fails its check: " << check.fault << ".\n";
        return kExitInvalidModule;
    }
    if (!write_whole(options.output, result.module, error)) {
        std::cerr << "mxm import: " << error << "\n";
        return kExitInvalidModule;
    }
    return kExitValid;
}

}  // namespace

void mxm_add_import(CLI::App& app, MxmRun& run) {
    CLI::App* cmd = app.add_subcommand("import", "Convert an XM or MOD song into an MXM module");
    auto options = std::make_shared<ImportOptions>();
    cmd->add_option("SONG", options->input, "the XM or MOD song")->required();
    cmd->add_option("-o,--output", options->output, "the MXM module to write")->required();
    cmd->add_flag("-q,--quiet", options->quiet, "do not print warnings");
    cmd->callback([&run, options] { run = [options] { return run_import(*options); }; });
}
