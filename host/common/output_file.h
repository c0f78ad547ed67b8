// Outputs that appear only when complete: written under a temporary name in
// the target's own directory and renamed over it at the end, so that a
// failed or interrupted run leaves whatever stood at the path untouched. A
// symlink is written through (its target replaced, the link kept); a device
// or FIFO is written in place, since it cannot be replaced; so is "-", the
// standard output.
#pragma once

#include <string>

namespace host {

struct OutputPath {
    std::string requested;   // as the user gave it: named in every message
    std::string write_path;  // where the bytes go
    std::string final_path;  // what write_path becomes at commit; empty when written in place
};

// Plans the output and creates its temporary file (empty, mode 0666 less
// the umask). False, with error naming the path and the reason, when the
// path is a directory or the directory cannot take a file.
bool output_begin(const std::string& requested, OutputPath& out, std::string& error);
// Renames the finished temporary over the target. Nothing to do in place.
bool output_commit(OutputPath& out, std::string& error);
// Removes the temporary, never anything else; safe to call twice.
void output_abandon(OutputPath& out);

// "PATH: reason", the reason from errno.
std::string output_error(const std::string& path, int errno_value);

}  // namespace host
