// Bounds check of an MXM module against its length and the limits the player
// relies on. For tools and tests on untrusted files; the program itself only
// tests the magic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ModuleCheck {
    bool ok;
    std::string fault;  // the first fault found, in plain words; empty when ok
};

ModuleCheck module_check(const uint8_t* data, size_t length);

// The card's sample memory: every card address must lie below it.
constexpr uint32_t kCardMemoryBytes = 0x100000;
