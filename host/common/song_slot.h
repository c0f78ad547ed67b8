// Another song in the program image, exactly where the embedded one sits.
#pragma once

#include <string>
#include <vector>

namespace host {

// Reads a song from path (an MXM module, or an XM, S3M, IT or MOD song imported in
// memory), runs the bounds check on the module and copies it over the
// embedded song. False, with the path and the reason (the check's own
// sentence for a broken module) in error, when it is refused; the embedded
// song is then left as it was. The importer's warnings go to warnings.
bool song_slot_load(const std::string& path, std::string& error, std::vector<std::string>& warnings);

}  // namespace host
