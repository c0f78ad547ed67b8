// Another song in the program image, exactly where the embedded one sits.
#pragma once

#include <string>

namespace host {

// Reads an MXM module from path, runs the bounds check on it and copies it
// over the embedded song. False, with the path and the reason (the check's
// own sentence for a broken module) in error, when it is refused; the
// embedded song is then left as it was.
bool song_slot_load(const std::string& path, std::string& error);

}  // namespace host
