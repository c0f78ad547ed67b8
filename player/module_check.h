// The bounds check with its fault in plain words: the host-side wrapper of
// module_find_fault for tools, the host and tests (built for the host only,
// from player/host/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "player/module_fault.h"

struct ModuleCheck {
    bool ok;
    std::string fault;  // the first fault found, in plain words; empty when ok
};

ModuleCheck module_check(const uint8_t* data, size_t length);
