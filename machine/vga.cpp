// The VGA: DAC ports, retrace timing from exact integer ratios, frames.
#include "machine/vga.h"

#include <cstring>
#include <memory>

namespace pc {

namespace {

// Multiplies before dividing, so the only rounding is the final one, down to the dot already
// reached.
int64_t dot_at(Clock now) { return now * kVgaDotsPerClockNum / kVgaDotsPerClockDen; }

// For a of 0 or more and b above 0: 7 / 3 gives 3, 6 / 3 gives 2.
int64_t ceil_div(int64_t a, int64_t b) { return (a + b - 1) / b; }

// Adding 31, half of 63, rounds to nearest: 0 gives 0, 32 gives 130 and 63 gives 255.
uint8_t scale_6_to_8(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

}  // namespace

Clock vga_retrace_clock(uint64_t frame) {
    int64_t dot = static_cast<int64_t>(frame) * kVgaDotsPerFrame + kVgaRetraceFirstLine * kVgaDotsPerLine;
    // Rounding up matches the rounding down in dot_at: this is the first clock at which
    // vga_in_retrace is true for the frame. Working from the frame number, not from the previous
    // retrace, keeps rounding errors from adding up.
    return ceil_div(dot * kVgaDotsPerClockDen, kVgaDotsPerClockNum);
}

bool vga_in_retrace(Clock now) {
    int64_t pos = dot_at(now) % kVgaDotsPerFrame;
    return pos >= kVgaRetraceFirstLine * kVgaDotsPerLine &&
           pos < (kVgaRetraceFirstLine + kVgaRetraceLines) * kVgaDotsPerLine;
}

uint8_t vga_input_status(Clock now) {
    int64_t pos = dot_at(now) % kVgaDotsPerFrame;
    int64_t line = pos / kVgaDotsPerLine;
    int64_t dot = pos % kVgaDotsPerLine;
    uint8_t status = 0;
    // Display-off covers both the end of every visible line and all of the lines below the
    // picture.
    if (line >= kVgaVisibleLines || dot >= kVgaVisibleDots) status |= kVgaStatusDisplayOff;
    if (line >= kVgaRetraceFirstLine && line < kVgaRetraceFirstLine + kVgaRetraceLines) status |= kVgaStatusRetrace;
    return status;
}

void vga_power_on(Vga& vga, Scheduler& sched) {
    // Made again where it stands: a temporary would put its 64 KB of the
    // last screen on the stack and copy it over, faulting in stack pages.
    std::destroy_at(&vga);
    // Construction resets the members, so the palette and the first retrace event have to be set
    // after it.
    std::construct_at(&vga);
    vga_load_default_palette(vga);
    vga.retrace_event = sched_add(sched, vga_retrace_clock(0), EventKind::kVgaRetrace);
}

uint64_t vga_retrace_begins(Vga& vga, Scheduler& sched) {
    uint64_t frame = vga.next_frame++;
    // Each retrace schedules the next, so one event at a time keeps the chain going. The returned
    // number is that of the frame whose retrace begins now.
    vga.retrace_event = sched_add(sched, vga_retrace_clock(vga.next_frame), EventKind::kVgaRetrace);
    return frame;
}

void vga_write(Vga& vga, uint16_t port, uint8_t value) {
    switch (port) {
    case kVgaDacWriteIndexPort:
        vga.write_index = value;
        // Selecting an index restarts at the first component; bytes already written of an
        // unfinished triple stay in the DAC.
        vga.write_component = 0;
        break;
    case kVgaDacReadIndexPort:
        vga.read_index = value;
        vga.read_component = 0;
        break;
    case kVgaDacDataPort:
        vga.dac[vga.write_index][vga.write_component] = value & 0x3F;
        // Only a hint that a comparison is due: vga_screen_version decides whether the colours
        // really differ, so rewriting the same palette does not raise the version.
        vga.marked = true;
        if (++vga.write_component == 3) {
            vga.write_component = 0;
            ++vga.write_index;  // wraps from 255 to 0
        }
        break;
    default:
        break;
    }
}

uint8_t vga_status_anew(Vga& vga, Clock now) {
    const int64_t dot = dot_at(now);
    const int64_t in_line = dot % kVgaDotsPerLine;
    // Within a line the status can change only where the visible dots end or where the next line
    // starts, so the nearer of those two still ahead bounds how long this value holds.
    const int64_t change = dot - in_line + (in_line < kVgaVisibleDots ? kVgaVisibleDots : kVgaDotsPerLine);
    vga.status = vga_input_status(now);
    vga.status_from = now;
    vga.status_until = ceil_div(change * kVgaDotsPerClockDen, kVgaDotsPerClockNum);  // the first clock at that dot
    return vga.status;
}

uint8_t vga_read(Vga& vga, uint16_t port, Clock now) {
    switch (port) {
    case kVgaInputStatusPort:
        return vga_read_status(vga, now);
    case kVgaDacWriteIndexPort:
        return vga.write_index;
    case kVgaDacDataPort: {
        // Reads step through their own index and component, so they do not disturb a palette write
        // in progress.
        uint8_t v = vga.dac[vga.read_index][vga.read_component];
        if (++vga.read_component == 3) {
            vga.read_component = 0;
            ++vga.read_index;
        }
        return v;
    }
    default:
        return 0xFF;
    }
}

void vga_set_mode(Vga& vga, bool text_mode) {
    vga_load_default_palette(vga);
    vga.text_mode = text_mode;
    vga.marked = true;
}

uint64_t vga_screen_version(Vga& vga, const uint8_t* video_memory) {
    bool changed = false;
    if (vga.marked) {
        vga.marked = false;
        // A DAC change in text mode does not count, as that screen is black, yet the copy below is
        // still refreshed. Nothing is missed on the way back to graphics, because the mode change
        // itself raises the version.
        if (vga.text_mode != vga.seen_text_mode ||
            (!vga.text_mode && std::memcmp(vga.dac, vga.seen_dac, sizeof vga.dac) != 0)) {
            changed = true;
        }
        vga.seen_text_mode = vga.text_mode;
        std::memcpy(vga.seen_dac, vga.dac, sizeof vga.dac);
    }
    // The text screen is black whatever video memory holds.
    if (!vga.text_mode && std::memcmp(video_memory, vga.seen_memory, kScreenBytes) != 0) {
        std::memcpy(vga.seen_memory, video_memory, kScreenBytes);
        changed = true;
    }
    // Mode, palette and memory changes found in one call raise the version by one step together.
    // The comparison is with the previous call, so a change undone in between goes unnoticed.
    if (changed) ++vga.screen_version;
    return vga.screen_version;
}

void vga_render_rgb(const Vga& vga, const uint8_t* video_memory, uint8_t* rgb_out) {
    if (vga.text_mode) {
        std::memset(rgb_out, 0, kScreenBytes * 3);
        return;
    }
    // The 768 DAC components are scaled once here, so each pixel costs only a lookup and three
    // byte copies.
    uint8_t lut[256][3];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) lut[i][c] = scale_6_to_8(vga.dac[i][c]);
    for (int i = 0; i < kScreenBytes; ++i) {
        const uint8_t* rgb = lut[video_memory[i]];
        rgb_out[3 * i] = rgb[0];
        rgb_out[3 * i + 1] = rgb[1];
        rgb_out[3 * i + 2] = rgb[2];
    }
}

}  // namespace pc
