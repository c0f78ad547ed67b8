// A length-aware front to the PCX decoder, which by design trusts its input:
// the run-length stream is walked exactly as pcx_decode walks it, so that a
// file is handed over only when every byte the decoder and the palette load
// will read lies inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// The offset of the byte at which pcx_decode stops (rle_end), or nothing
// when the header, the pixel runs or the palette behind them would need
// bytes past the end, or the picture is larger than the screen.
std::optional<size_t> pcx_bounded_check(const uint8_t* data, size_t length);
