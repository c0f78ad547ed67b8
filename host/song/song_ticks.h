// The per-tick text of `mxm render --ticks`: one line per tick, columns in
// docs/ticks.md. What regression checks and the peer comparison diff.
#pragma once

#include <string>

#include "host/song/song_run.h"

namespace host {

// "# tick clock order row tick n0 i0 v0 p0 pitch0 freq0 n1 ..." for channels.
std::string song_ticks_header(uint32_t channels);
// One tick, without its newline.
std::string song_ticks_line(const SongTick& tick);

}  // namespace host
