// What an import hands back: the MXM module's bytes, or the one fault that
// stopped it, and the warnings about what did not carry over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace formats {

struct ImportResult {
    bool ok = false;
    std::string fault;                  // one sentence, empty when ok
    std::vector<uint8_t> module;        // the MXM image when ok
    std::vector<std::string> warnings;  // in the order first met
};

}  // namespace formats
