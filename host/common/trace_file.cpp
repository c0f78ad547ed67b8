// Trace files: large stdio buffers, since a show writes millions of lines.
#include "host/common/trace_file.h"

#include <cerrno>
#include <cstring>

namespace host {

namespace {
constexpr size_t kBufferBytes = 1 << 20;
}

bool trace_file_open(TraceFile& trace, const std::string& path, std::string& error) {
    trace.file = std::fopen(path.c_str(), "wb");
    if (!trace.file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::setvbuf(trace.file, nullptr, _IOFBF, kBufferBytes);
    return true;
}

pc::TraceSink trace_file_sink(TraceFile& trace) {
    return [&trace](std::string_view line) {
        if (std::fwrite(line.data(), 1, line.size(), trace.file) != line.size() || std::fputc('\n', trace.file) == EOF)
            trace.failed = true;
    };
}

bool trace_file_close(TraceFile& trace) {
    if (!trace.file) return !trace.failed;
    if (std::fclose(trace.file) != 0) trace.failed = true;
    trace.file = nullptr;
    return !trace.failed;
}

}  // namespace host
