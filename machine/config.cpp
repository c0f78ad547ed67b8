// The PC's configuration: the DOS environment and the host's ULTRASND.
#include "machine/pc.h"

#include <algorithm>

#include "machine/pc_internal.h"

namespace pc {

namespace {

bool has_name(const std::string& entry, std::string_view name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
}

}  // namespace

void config_set_environment(Config& config, std::string_view name, std::string_view value) {
    std::string entry = std::string(name) + "=" + std::string(value);
    for (std::string& e : config.environment) {
        if (has_name(e, name)) {
            e = std::move(entry);
            return;
        }
    }
    config.environment.push_back(std::move(entry));
}

void config_remove_environment(Config& config, std::string_view name) {
    auto& env = config.environment;
    env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string& e) { return has_name(e, name); }), env.end());
}

void config_apply_host_ultrasnd(Config& config, const char* host_value) {
    if (!host_value) return;
    if (*host_value == '\0') {
        config_remove_environment(config, "ULTRASND");
    } else {
        config_set_environment(config, "ULTRASND", host_value);
    }
}

std::string config_check(const Config& config) {
    // As dos_build_process lays the block out: each string and its zero,
    // skipping those it skips, then the empty string that ends the block.
    size_t used = 0;
    for (const std::string& s : config.environment) {
        if (!s.empty() && s.find('\0') == std::string::npos) used += s.size() + 1;
    }
    if (used + 1 > kEnvironmentMaxBytes) {
        return "the DOS environment would take " + std::to_string(used + 1) + " bytes, more than the " +
               std::to_string(kEnvironmentMaxBytes) + " DOS gives it";
    }
    return {};
}

}  // namespace pc
