// mxm import SONG.xm|.s3m|.it|.mod -o SONG.mxm: converts a tracker song into
// an MXM module, printing what did not carry over. The module appears only
// when complete, as every output of the project does.
#include <cstdio>
#include <cerrno>
#include <iostream>

#include "formats/song_import.h"
#include "host/common/output_file.h"
#include "host/common/output_guard.h"
#include "host/common/signals.h"
#include "player/module_check.h"
#include "tools/mxm/mxm_commands.h"

namespace {

// Converts a song wholly in memory and writes the module only after it has passed module_check.
// The options are filled in while the command line is parsed; run_import then checks the output
// path, reads, imports, checks and writes, stopping at the first step that fails. Path faults
// return kExitUsage, later ones kExitInvalidModule.
struct ImportOptions {
    std::string input;
    std::string output;
    bool quiet = false;
    bool no_fit = false;
};

// Through the shared output rules: complete or not at all, symlinks written
// through, devices written in place, messages naming the path asked for.
bool write_whole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    host::OutputPath out;
    if (!host::output_begin(path, out, error)) return false;
    std::FILE* file = std::fopen(out.write_path.c_str(), "wb");
    int failure = file ? 0 : errno;
    if (file && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) failure = errno;
    // fclose writes out what stdio still buffers, so a full disk may show only here. It runs after
    // a failed fwrite too, which closes the file, but the first error is the one kept.
    if (file && std::fclose(file) != 0 && !failure) failure = errno;
    if (failure) {
        error = host::output_error(path, failure);
        // Once output_begin has succeeded, the output ends in either output_abandon or
        // output_commit.
        host::output_abandon(out);
        return false;
    }
    return host::output_commit(out, error);
}

int run_import(const ImportOptions& options) {
    // Both path checks come before the input is read, so a wrong output name costs no conversion.
    for (const std::string& why : {host::output_over_input(options.output, {options.input}),
                                   host::output_extension_mismatch(options.output, "MXM")}) {
        if (!why.empty()) {
            std::cerr << "mxm import: " << why << "\n";
            return kExitUsage;
        }
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!mxm_read_file(options.input, bytes, error)) {
        std::cerr << error << "\n";
        return kExitInvalidModule;
    }
    formats::ImportResult result = formats::import_song(bytes.data(), bytes.size(), {.fit = !options.no_fit});
    if (!options.quiet) {
        // Printed before result.ok is looked at, so a song that is refused still shows its
        // warnings.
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
        if (host::signals_caught()) return kExitInvalidModule;  // said once, by the tool
        std::cerr << "mxm import: " << error << "\n";
        return kExitInvalidModule;
    }
    return kExitValid;
}

}  // namespace

void mxm_add_import(CLI::App& app, MxmRun& run) {
    CLI::App* cmd = app.add_subcommand("import", "Convert an XM, S3M, IT or MOD song into an MXM module");
    auto options = std::make_shared<ImportOptions>();
    cmd->add_option("SONG", options->input, "the XM, S3M, IT or MOD song; - reads standard input")
        ->required()->type_name("");
    cmd->add_option("-o,--output", options->output, "the MXM module to write (.mxm)")->required()->type_name("OUT.mxm");
    cmd->add_flag("-q,--quiet", options->quiet, "do not print warnings");
    cmd->add_flag("--no-fit", options->no_fit,
                  "refuse a song whose samples need more than the card's 1024 KB, instead of making them 8-bit "
                  "and resampling the largest");
    // Parsing only stores the action; the caller runs it afterwards. The lambdas share ownership
    // of options, which must outlive this function, but run is held by reference and has to exist
    // until parsing is over.
    cmd->callback([&run, options] { run = [options] { return run_import(*options); }; });
}
