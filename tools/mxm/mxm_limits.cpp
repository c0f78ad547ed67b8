// The one limit of a song's run in the tools: an hour of song.
#include <string>

#include "tools/mxm/mxm_commands.h"

std::string mxm_hour_message(const std::string& input, uint32_t passes_done, uint32_t passes_asked, const char* verb) {
    const std::string stops = std::string("; the ") + verb + " stops there";
    if (passes_done == 0) return input + ": no end of the song within an hour" + stops;
    return input + ": " + std::to_string(passes_done) + " of the " + std::to_string(passes_asked) +
           " passes within an hour" + stops;
}
