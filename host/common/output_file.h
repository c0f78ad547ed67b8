// Outputs that appear only when complete: written under a temporary name in
// the target's own directory and renamed over it at the end, so that a
// failed or interrupted run leaves whatever stood at the path untouched. A
// symlink is written through (its target replaced, the link kept); a device
// or FIFO is written in place, since it cannot be replaced; so is "-", the
// standard output. A folder of outputs (the frames, the stems) is made as a
// temporary folder beside its target and renamed into place, or its files
// moved into a folder already there.
#pragma once

#include <string>

namespace host {

struct OutputPath {
    std::string requested;   // as the user gave it: named in every message
    std::string write_path;  // where the bytes go
    std::string final_path;  // what write_path becomes at commit; empty when written in place
    bool folder = false;     // write_path is a temporary folder
    int held_fd = -1;        // a FIFO or device, held open from the start to the end
};

// Plans the output and creates its temporary file (empty, mode 0666 less
// the umask). False, with error naming the path and the reason, when the
// path is a directory or the directory cannot take a file. A FIFO is
// waited on until a reader comes, or until an ending signal.
bool output_begin(const std::string& requested, OutputPath& out, std::string& error);
// The same for a folder: false when the path names something else or its
// parent does not exist.
bool output_folder_begin(const std::string& requested, OutputPath& out, std::string& error);
// Renames the finished temporary over the target. Nothing to do in place.
// After an ending signal nothing is committed: the temporary is removed.
bool output_commit(OutputPath& out, std::string& error);
// Removes the temporary, never anything else; safe to call twice.
void output_abandon(OutputPath& out);
// Removes every temporary not yet committed or abandoned: the last step of
// a run that cannot go on (out of memory).
void output_abandon_all();

// "PATH: reason", the reason from errno.
std::string output_error(const std::string& path, int errno_value);

}  // namespace host
