// mxm: tools for MXM modules. Exit 0 done (or help), 1 bad input, 2 usage errors.
#include <iostream>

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

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Tools for MXM modules", "mxm"};
    app.require_subcommand(1, 1);
    app.set_version_flag("--version", std::string("mxm ") + slideshow_version());
    MxmRun run;
    for (MxmAddCommand add : kCommands) add(app, run);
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
    return run ? run() : kExitUsage;
}
