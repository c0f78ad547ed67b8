// Trace files: large stdio buffers, since a show writes millions of lines.
#include "host/common/trace_file.h"

#include <cerrno>
#include <cstring>

namespace host {

namespace {
// One mebibyte per trace, so that many short lines reach the system as one write.
constexpr size_t kBufferBytes = 1 << 20;
}

bool trace_file_open(TraceFile& trace, const std::string& path, std::string& error) {
    if (!output_begin(path, trace.output, error)) return false;
    trace.file = std::fopen(trace.output.write_path.c_str(), "wb");
    if (!trace.file) {
        error = output_error(path, errno);
        output_abandon(trace.output);
        return false;
    }
    // The buffer is set before the first write, as stdio requires; given null, the library
    // allocates it and frees it at fclose.
    std::setvbuf(trace.file, nullptr, _IOFBF, kBufferBytes);
    trace.write_errno = 0;
    return true;
}

// The sink holds a reference, so the TraceFile must stay in place and open for as long as the sink
// is called.
pc::TraceSink trace_file_sink(TraceFile& trace) {
    return [&trace](std::string_view line) {
        if (trace.write_errno != 0) return;  // the first failure is the one to report
        if (std::fwrite(line.data(), 1, line.size(), trace.file) != line.size() || std::fputc('\n', trace.file) == EOF)
            trace.write_errno = errno ? errno : EIO;
    };
}

bool trace_file_close(TraceFile& trace, std::string& error) {
    if (!trace.file) return true;
    // Lines still in the buffer may fail only now, so the flush and the close are both checked; an
    // earlier failure keeps its errno.
    if (trace.write_errno == 0 && std::fflush(trace.file) != 0) trace.write_errno = errno ? errno : EIO;
    if (std::fclose(trace.file) != 0 && trace.write_errno == 0) trace.write_errno = errno ? errno : EIO;
    // Null marks the trace as closed: a second close then returns true and does nothing.
    trace.file = nullptr;
    if (trace.write_errno != 0) {
        error = output_error(trace.output.requested, trace.write_errno);
        output_abandon(trace.output);
        return false;
    }
    return output_commit(trace.output, error);
}

void trace_file_discard(TraceFile& trace) {
    if (trace.file) std::fclose(trace.file);
    trace.file = nullptr;
    output_abandon(trace.output);
}

}  // namespace host
