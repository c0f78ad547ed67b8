// A trace written to a file, one line per event.
#pragma once

#include <cstdio>
#include <string>

#include "machine/pc.h"

namespace host {

struct TraceFile {
    std::FILE* file = nullptr;  // open for writing, buffered
    bool failed = false;        // a write went wrong
};

// Opens path for writing; false with a message in error if it cannot.
bool trace_file_open(TraceFile& trace, const std::string& path, std::string& error);
// A sink that appends each line and its newline to the file.
pc::TraceSink trace_file_sink(TraceFile& trace);
// Flushes and closes; false if any write failed.
bool trace_file_close(TraceFile& trace);

}  // namespace host
