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
    // The names the tracker left, as stored (players show them; the MXM
    // image has no room for them): instrument n at index n - 1.
    std::string title;
    std::vector<std::string> instrument_names;
    std::vector<std::vector<std::string>> sample_names;  // per instrument, in its sample order
};

}  // namespace formats
