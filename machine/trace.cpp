// Trace line formatting.
#include "machine/trace.h"

#include <cinttypes>
#include <cstdio>

namespace pc {

namespace {

void emit(Trace& trace, const char* line, int length) {
    // A negative length is a formatting error and emits nothing. snprintf returns the length it
    // wanted, not what fitted, so each caller's buffer must hold its longest line.
    if (length > 0) trace.sink(std::string_view(line, static_cast<size_t>(length)));
}

}  // namespace

void trace_attach(Trace& trace, TraceSink sink) {
    trace.sink = std::move(sink);
    // Tested on the stored sink, since the parameter has been moved from. An empty sink turns
    // tracing off.
    trace.enabled = static_cast<bool>(trace.sink);
}

void trace_line_port(Trace& trace, Clock now, const char* kind, uint16_t port, uint32_t value, int value_digits) {
    char line[64];
    // The width comes from value_digits: clock 1000, "out8", port 0x43 and value 0x36 give "1000
    // out8 0043 36".
    int n = std::snprintf(line, sizeof line, "%" PRId64 " %s %04x %0*x", now, kind, port, value_digits, value);
    emit(trace, line, n);
}

void trace_line_irq(Trace& trace, Clock now, int irq) {
    char line[48];
    emit(trace, line, std::snprintf(line, sizeof line, "%" PRId64 " irq %d", now, irq));
}

void trace_line_int(Trace& trace, Clock now, uint8_t vector, uint32_t eax) {
    char line[48];
    emit(trace, line, std::snprintf(line, sizeof line, "%" PRId64 " int %02x %08x", now, vector, eax));
}

void trace_line_frame(Trace& trace, Clock now, uint64_t number) {
    // The longest line just fits: 20 characters of clock, 7 of " frame " and 20 of number, plus
    // the terminator, make 48.
    char line[48];
    emit(trace, line, std::snprintf(line, sizeof line, "%" PRId64 " frame %" PRIu64, now, number));
}

void trace_line_exit(Trace& trace, Clock now, int code) {
    char line[48];
    emit(trace, line, std::snprintf(line, sizeof line, "%" PRId64 " exit %d", now, code));
}

}  // namespace pc
