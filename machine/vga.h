// The VGA in mode 13h: DAC, input status timing, the frame handed out at
// each vertical retrace.
#pragma once

#include <cstdint>
#include <cstring>

#include "machine/clock.h"

namespace pc {

constexpr uint16_t kVgaDacReadIndexPort = 0x3C7;   // write: DAC read index
constexpr uint16_t kVgaDacWriteIndexPort = 0x3C8;  // DAC write index
constexpr uint16_t kVgaDacDataPort = 0x3C9;        // DAC data, three 6-bit values per colour
constexpr uint16_t kVgaInputStatusPort = 0x3DA;    // input status 1
constexpr uint8_t kVgaStatusDisplayOff = 0x01;     // status bit 0: not in the active display
constexpr uint8_t kVgaStatusRetrace = 0x08;        // status bit 3: vertical retrace

// Mode 13h timing: 25.175 MHz dots, 800 dots a line, 449 lines a frame.
constexpr int64_t kVgaDotsPerLine = 800;
constexpr int64_t kVgaLinesPerFrame = 449;
constexpr int64_t kVgaDotsPerFrame = kVgaDotsPerLine * kVgaLinesPerFrame;
constexpr int64_t kVgaVisibleDots = 640;
constexpr int64_t kVgaVisibleLines = 400;
constexpr int64_t kVgaRetraceFirstLine = 412;  // retrace covers lines 412 and 413
constexpr int64_t kVgaRetraceLines = 2;
// Dots per PIT clock: 25175000 / (315000000 / 264) = 11077 / 525 exactly.
constexpr int64_t kVgaDotsPerClockNum = 11077;
constexpr int64_t kVgaDotsPerClockDen = 525;
// One frame in PIT clocks is 188580000 / 11077 (not an integer).
constexpr int64_t kVgaFrameClocksNum = 188580000;
constexpr int64_t kVgaFrameClocksDen = 11077;

// kScreenWidth x kScreenHeight (pc.h): one byte a pixel in mode 13h.
constexpr int kScreenBytes = kScreenWidth * kScreenHeight;

struct Vga {
    uint8_t dac[256][3] = {};       // 6-bit red, green, blue per colour
    uint8_t write_index = 0;        // colour the next data write goes to
    uint8_t write_component = 0;    // 0 red, 1 green, 2 blue
    uint8_t read_index = 0;         // colour the next data read comes from
    uint8_t read_component = 0;     // 0 red, 1 green, 2 blue
    bool text_mode = true;          // mode 3 at power-on
    uint64_t next_frame = 0;        // number of the next retrace
    EventId retrace_event = 0;      // the pending retrace start
    // The input status as last read, and the clocks it holds for: a
    // retrace wait polls it thousands of times a second.
    uint8_t status = 0;
    Clock status_from = 0;
    Clock status_until = 0;

    // What the screen showed when it was last looked at, so that a reader
    // can tell a change without building the image. DAC writes and mode
    // sets mark it; video memory is compared, since the program writes it
    // through host pointers that it may keep across any number of calls.
    bool marked = true;             // DAC or mode touched since the last look
    uint64_t screen_version = 0;    // counts the changes seen
    bool seen_text_mode = true;
    uint8_t seen_dac[256][3] = {};
    uint8_t seen_memory[kScreenBytes] = {};
};

// The clock at which the retrace of frame k begins (the first clock whose
// dot position lies inside it).
Clock vga_retrace_clock(uint64_t frame);
bool vga_in_retrace(Clock now);
uint8_t vga_input_status(Clock now);

void vga_power_on(Vga& vga, Scheduler& sched);
// The retrace of next_frame begins: schedules the following one and returns
// the number of the frame that begins.
uint64_t vga_retrace_begins(Vga& vga, Scheduler& sched);

void vga_write(Vga& vga, uint16_t port, uint8_t value);
uint8_t vga_read(Vga& vga, uint16_t port, Clock now);

// The input status: it stays as it is while the beam stays in one part of
// one line (the visible dots, or the blanking after them), so that a poll
// there is a compare.
uint8_t vga_status_anew(Vga& vga, Clock now);
inline uint8_t vga_read_status(Vga& vga, Clock now) {
    if (now >= vga.status_from && now < vga.status_until) [[likely]] return vga.status;
    return vga_status_anew(vga, now);
}
void vga_load_default_palette(Vga& vga);
// A mode set: the BIOS reloads the DAC with its default colours.
void vga_set_mode(Vga& vga, bool text_mode);
// A number that changes exactly when what the screen is made of (video
// memory, the DAC's colours, the mode) differs from the last time it was
// asked; an unchanged number means an unchanged image.
uint64_t vga_screen_version(Vga& vga, const uint8_t* video_memory);
// Video memory through the DAC as 8-bit RGB (black in text mode).
void vga_render_rgb(const Vga& vga, const uint8_t* video_memory, uint8_t* rgb_out);

}  // namespace pc
