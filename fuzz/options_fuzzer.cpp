// The slideshow's command line: the bytes split at zero bytes into
// arguments, parsed, then turned into the PC's configuration and time limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"slideshow"};
    std::string arg;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg.push_back(char(data[i]));
        }
    }
    if (!arg.empty()) args.push_back(arg);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    host::Options options;
    if (host::options_parse(int(argv.size()), argv.data(), options) >= 0) return 0;
    const pc::Config config = host::options_config(options, nullptr);
    (void)pc::config_check(config);
    (void)host::options_limit_clocks(options);
    return 0;
}
