// find_gus_port on any DOS environment: the bytes split at zero bytes into
// strings, built into the PC's environment block as DOS builds it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/pc.h"
#include "platform/platform.h"
#include "slideshow/slideshow.h"

namespace {

uint32_t found_port = 0;

void port_entry() { found_port = find_gus_port(environment_address(platform_psp_selector())); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pc::Config config;
    config.environment.clear();
    std::string entry;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            if (!entry.empty()) config.environment.push_back(entry);
            entry.clear();
        } else {
            entry.push_back(char(data[i]));
        }
    }
    if (!pc::config_check(config).empty()) return 0;
    auto machine = pc::pc_create(config);
    found_port = 1;
    const pc::RunResult run = pc::pc_run(*machine, port_entry);
    // A port is 0 (none) or 0x200 + 0x10 * digit.
    if (run.fault || (found_port != 0 && (found_port < 0x200 || found_port > 0x2F0 || found_port % 0x10 != 0)))
        __builtin_trap();
    return 0;
}
