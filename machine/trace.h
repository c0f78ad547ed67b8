// The trace: one line per port access, interrupt, frame and exit,
// "<clock> <kind> <fields>". Lines are formatted only with a sink attached.
#pragma once

#include <cstdint>

#include "machine/pc.h"

namespace pc {

struct Trace {
    TraceSink sink;        // receives each line without its newline
    bool enabled = false;  // a sink is attached
};

void trace_attach(Trace& trace, TraceSink sink);

void trace_line_port(Trace& trace, Clock now, const char* kind, uint16_t port, uint32_t value, int value_digits);
void trace_line_irq(Trace& trace, Clock now, int irq);
void trace_line_int(Trace& trace, Clock now, uint8_t vector, uint32_t eax);
void trace_line_frame(Trace& trace, Clock now, uint64_t number);
void trace_line_exit(Trace& trace, Clock now, int code);

inline void trace_out8(Trace& t, Clock now, uint16_t port, uint8_t v) { if (t.enabled) trace_line_port(t, now, "out8", port, v, 2); }
inline void trace_out16(Trace& t, Clock now, uint16_t port, uint16_t v) { if (t.enabled) trace_line_port(t, now, "out16", port, v, 4); }
inline void trace_in8(Trace& t, Clock now, uint16_t port, uint8_t v) { if (t.enabled) trace_line_port(t, now, "in8", port, v, 2); }
inline void trace_in16(Trace& t, Clock now, uint16_t port, uint16_t v) { if (t.enabled) trace_line_port(t, now, "in16", port, v, 4); }
inline void trace_irq(Trace& t, Clock now, int irq) { if (t.enabled) trace_line_irq(t, now, irq); }
inline void trace_int(Trace& t, Clock now, uint8_t vector, uint32_t eax) { if (t.enabled) trace_line_int(t, now, vector, eax); }
inline void trace_frame(Trace& t, Clock now, uint64_t number) { if (t.enabled) trace_line_frame(t, now, number); }
inline void trace_exit(Trace& t, Clock now, int code) { if (t.enabled) trace_line_exit(t, now, code); }

}  // namespace pc
