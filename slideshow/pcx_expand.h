// The run-length expansion at the heart of pcx_decode, in a file of its own
// so that a platform may supply it in its own code (the DOS build's is
// dos/pcx_expand.asm).
#pragma once

#include <cstdint>

// Expands codes from `read` into `pixels` bytes at `write` (1 to 65536) and
// returns the address of the byte that completed the last pixel: a literal,
// or the value byte of the run that reached the end. A byte of 0xC0 or more
// is a run: its low six bits are the count (0 counts 65536), the next byte the
// value; any other byte is one pixel. It may read up to 7 bytes past the one
// it returns: a 256-colour file has its palette there.
const uint8_t* pcx_expand(const uint8_t* read, uint8_t* write, uint32_t pixels);
