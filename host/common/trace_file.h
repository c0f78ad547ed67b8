// A trace written to a file, one line per event; it appears when closed.
#pragma once

#include <cstdio>
#include <string>

#include "host/common/output_file.h"
#include "machine/pc.h"

namespace host {

struct TraceFile {
    OutputPath output;          // the temporary, renamed at close
    std::FILE* file = nullptr;  // open for writing, buffered
    int write_errno = 0;        // the first write's failure, 0 = none
};

// Opens path for writing; false with a message in error if it cannot.
bool trace_file_open(TraceFile& trace, const std::string& path, std::string& error);
// A sink that appends each line and its newline to the file.
pc::TraceSink trace_file_sink(TraceFile& trace);
// Flushes, closes and renames into place; false with the path and the
// reason in error if any write failed (the path then stays untouched).
bool trace_file_close(TraceFile& trace, std::string& error);
// Closes and removes the temporary: an interrupted run leaves nothing.
void trace_file_discard(TraceFile& trace);

}  // namespace host
