// mxm: tools for MXM modules. Exit 0 done (or help), 1 bad input, 2 usage
// errors, 128 + N when ended by signal N.
#include <iostream>
#include <new>

#include "host/common/asked_alone.h"
#include "host/common/output_file.h"
#include "host/common/signals.h"

#include "host/common/usage_words.h"
#include "host/common/version.h"
#include "tools/mxm/mxm_commands.h"

namespace {

// Every subcommand of the tool; a new one adds its line here.
const MxmAddCommand kCommands[] = {
    mxm_add_info,
    mxm_add_import,
    mxm_add_render,
    mxm_add_play,
};

void answer_version_early(int argc, char** argv, char**) { host::version_answer_before_init(argc, argv, "mxm"); }
// Run by the loader before any static initialisation.
[[gnu::used, gnu::section(".preinit_array")]] void (*answer_version_entry)(int, char**, char**) = answer_version_early;

}  // namespace

// The chosen subcommand, under the shared rules for signals and memory: a
// run ended either way leaves no temporary and says so in one line.
int run_guarded(const MxmRun& run) {
    int code = kExitUsage;
    try {
        code = run ? run() : kExitUsage;
    } catch (const std::bad_alloc&) {
        host::output_abandon_all();
        std::cerr << "mxm: out of memory; the run stops here and writes nothing\n";
        return kExitInvalidModule;
    }
    if (host::signals_caught()) {
        std::cerr << "mxm: interrupted by " << host::signals_name(host::signals_caught()) << "\n";
        return host::signals_exit_code(code);
    }
    return code;
}

int main(int argc, char** argv) {
    host::signals_install();
    CLI::App app{"Tools for MXM modules", "mxm"};
    app.require_subcommand(1, 1);
    app.set_version_flag("--version", std::string("mxm ") + slideshow_version());
    MxmRun run;
    for (MxmAddCommand add : kCommands) add(app, run);
    if (host::help_asked_alone(argc, argv)) {
        std::cout << app.help();
        return 0;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);  // asked for, so not a usage error
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& error) {
        std::cerr << "mxm: " << host::usage_words(app, error) << "\n";
        return kExitUsage;
    }
    return run_guarded(run);
}
