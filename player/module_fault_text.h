// The bounds check's fault in plain words, written into a caller's buffer:
// freestanding, so that a DOS program can say why it refuses a module as the
// host tools do (player/module_check.h wraps it in a std::string).
#pragma once

#include <cstddef>

#include "player/module_fault.h"

// Longest sentence with its terminating zero, with room to spare.
constexpr size_t kModuleFaultTextBytes = 160;

// Writes the sentence (empty for ModuleFaultCode::none), cut to fit and
// always zero-terminated; returns its length.
size_t module_fault_text(const ModuleFault& fault, char* text, size_t capacity);
