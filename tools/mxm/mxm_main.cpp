// mxm: tools for MXM modules. Exit 0 done (or help), 1 bad input, 2 usage errors.
#include <iostream>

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
    MxmRun run;
    for (MxmAddCommand add : kCommands) add(app, run);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();  // asked for, so not a usage error
        return kExitValid;
    } catch (const CLI::ParseError& error) {
        std::cerr << "mxm: " << error.what() << "\n" << app.help();
        return kExitUsage;
    }
    return run ? run() : kExitUsage;
}
