// A song's title for a recording's tags: the name an XM or MOD file keeps
// in its header, else (an MXM module keeps none, or the name is blank) the
// file's name without its folder and extension.
#pragma once

#include <string>

namespace host {

std::string song_title(const std::string& path);

}  // namespace host
