// The diagnostic build's measure (SHOWPROF.EXE): the linker routes the calls
// between the program's files through the wrappers here (--wrap), which read
// a clock around each phase of each picture and around each timer interrupt,
// and the exit writes PROFILE.TXT. The program's own code is the same object
// code as in SHOW.EXE.
//
// The clock is PIT channel 2 (the speaker's, its output kept off the
// speaker) counting down from 65536 at 1193182 Hz, widened to 32 bits at
// every read; the timer interrupt reads it at least every 55 ms, so no wrap
// is lost. DOSBox's 386 has no time-stamp counter.
#include <cstdint>

#include "dos/start.h"
#include "platform/platform.h"
#include "player/player_state.h"

extern "C" {
void __real__Z10pcx_decodePKhPh(const uint8_t* picture, uint8_t* buffer);
void __real__Z21wait_vertical_retracev();
void __real__Z15present_picturePKh(const uint8_t* buffer);
uint16_t __real__Z19player_get_positionv();
void __real__Z9timer_isrv();
void __real__Z11player_tickv();
void __real__Z17gf1_update_voicesv();
void __real__Z12player_startj(uint32_t start_order);
[[noreturn]] void __real_dos_exit(uint32_t code);
}

namespace {

constexpr uint16_t kPitChannel0 = 0x40;
constexpr uint16_t kPitChannel2 = 0x42;
constexpr uint16_t kPitControl = 0x43;
constexpr uint8_t kLatch0 = 0x00;          // latch channel 0's count
constexpr uint8_t kLatch2 = 0x80;          // latch channel 2's count
constexpr uint8_t kChannel2Rate = 0xB4;    // channel 2, low then high byte, mode 2, binary
constexpr uint16_t kSpeakerPort = 0x61;    // bit 0: channel 2's gate, bit 1: speaker data
constexpr uint8_t kGateOn = 0x01;
constexpr uint8_t kSpeakerData = 0x02;
constexpr uint8_t kIntDos = 0x21;
constexpr uint32_t kDosCreate = 0x3C00;
constexpr uint32_t kDosWrite = 0x4000;
constexpr uint32_t kDosClose = 0x3E00;
constexpr uint32_t kPictures = 19;
constexpr uint32_t kPhases = 6;

enum Phase : uint8_t { decode, wait_row0, clear, retrace, present, wait_row1 };
const char* const kPhaseNames[kPhases] = {"decode", "wait row 0", "clear", "retrace", "present", "wait row 1"};

struct Spread {  // PIT counts of one kind of event
    uint32_t count = 0;
    uint32_t total = 0;
    uint32_t longest = 0;
    void add(uint32_t counts) {
        ++count;
        total += counts;
        if (counts > longest) longest = counts;
    }
};

struct Profile {
    bool clock_on = false;
    uint16_t last_reading = 0;
    uint32_t now = 0;               // counts since the clock started
    uint32_t phase_counts[kPictures + 1][kPhases] = {};
    uint32_t picture = 0;           // the picture being prepared; 19 = the final wait
    Phase phase = decode;
    uint32_t phase_start = 0;
    uint32_t probe_cost = 0;        // one clock read plus one channel 0 read
    // Interrupts, without the time of the interrupts nested in them.
    uint32_t depth = 0;
    uint32_t nested = 0;            // counts of finished interrupts at depth > 0
    bool tick_ran = false;
    Spread without_tick, with_tick, ticks, voices, player;
    Spread latency;                 // the IRQ to the PIT's new count, less one probe
    uint32_t irq_time = 0;          // when the current interrupt's period ended
    bool latency_pending = false;
    uint32_t first_decode = 0;      // when picture 0's decode began
    uint32_t first_row1 = 0;        // when the first tick of the song's row 1 ended
    uint32_t started = 0;           // when player_start returned
    uint32_t first_interrupt = 0;   // when the first timer interrupt came in
    uint8_t requests_before = 0;    // the 8259's request register around player_start
    uint8_t requests_after = 0;
    bool interrupts_on = false;     // the interrupt flag as player_start began
};

Profile profile;

uint32_t read_clock() {
    const uint32_t flags = platform_save_and_disable_interrupts();
    if (!profile.clock_on) {
        platform_out8(kSpeakerPort, uint8_t((platform_in8(kSpeakerPort) | kGateOn) & ~kSpeakerData));
        platform_out8(kPitControl, kChannel2Rate);
        platform_out8(kPitChannel2, 0);
        platform_out8(kPitChannel2, 0);
        profile.clock_on = true;
        profile.last_reading = 0;
    }
    platform_out8(kPitControl, kLatch2);
    const uint32_t low = platform_in8(kPitChannel2);
    const uint16_t reading = uint16_t(low | uint32_t(platform_in8(kPitChannel2)) << 8);
    profile.now += uint16_t(profile.last_reading - reading);
    profile.last_reading = reading;
    const uint32_t now = profile.now;
    platform_restore_interrupts(flags);
    return now;
}

uint32_t read_channel0() {
    platform_out8(kPitControl, kLatch0);
    const uint32_t low = platform_in8(kPitChannel0);
    return low | uint32_t(platform_in8(kPitChannel0)) << 8;
}

// Counts a counter loaded with `period` has run down to read `counter`.
uint32_t run_down(uint32_t period, uint32_t counter) {
    return (period - (counter == 0 ? 0x10000 : counter)) & 0x1FFFF;
}

// The time since the last change goes to the phase that ends.
void enter_phase(Phase next, uint32_t next_picture) {
    const uint32_t now = read_clock();
    if (profile.picture <= kPictures) profile.phase_counts[profile.picture][profile.phase] += now - profile.phase_start;
    profile.picture = next_picture;
    profile.phase = next;
    profile.phase_start = now;
}

void enter_phase(Phase next) { enter_phase(next, profile.picture); }

// Where the period that raised this interrupt ended and the new one began.
void note_pit_write() {
    if (!profile.latency_pending) return;
    profile.latency_pending = false;
    const uint32_t counter = read_channel0();
    const uint32_t now = read_clock();
    const uint32_t written = now - run_down(state_anchor->pit_period, counter);
    const uint32_t stretch = written - profile.irq_time;
    profile.latency.add(stretch > profile.probe_cost ? stretch - profile.probe_cost : 0);
}

// --- the report -------------------------------------------------------------

char report[3072];
uint32_t report_length = 0;

void put(const char* text) {
    while (*text != 0 && report_length < sizeof report) report[report_length++] = *text++;
}

void put_number(uint32_t value, uint32_t width = 0) {
    char digits[10];
    uint32_t n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (uint32_t pad = n; pad < width; ++pad) put(" ");
    char one[2] = {0, 0};
    while (n != 0) {
        one[0] = digits[--n];
        put(one);
    }
}

// Microseconds from PIT counts (1193182 per second), rounded.
uint32_t microseconds(uint32_t counts) {
    return uint32_t((uint64_t(counts) * 1000000 + 596591) / 1193182);
}

void put_spread(const char* name, const Spread& s) {
    put(name);
    put(": ");
    put_number(s.count);
    put(", mean ");
    put_number(s.count != 0 ? microseconds(s.total / s.count) : 0);
    put(" us, longest ");
    put_number(microseconds(s.longest));
    put(" us, all ");
    put_number(microseconds(s.total) / 1000);
    put(" ms\r\n");
}

void write_report() {
    put("SHOWPROF: microseconds per phase (PIT channel 2)\r\npicture");
    for (const char* name : kPhaseNames) {
        put("  ");
        put(name);
    }
    put("\r\n");
    uint32_t sums[kPhases] = {};
    for (uint32_t k = 0; k <= kPictures; ++k) {
        if (k < kPictures) {
            put_number(k, 7);
        } else {
            put("  final");
        }
        for (uint32_t p = 0; p < kPhases; ++p) {
            sums[p] += profile.phase_counts[k][p];
            put_number(microseconds(profile.phase_counts[k][p]), p == 0 ? 8 : 2 + 10);
        }
        put("\r\n");
    }
    put("    all");
    for (uint32_t p = 0; p < kPhases; ++p) put_number(microseconds(sums[p]), p == 0 ? 8 : 2 + 10);
    put("\r\ntimer interrupts, nested ones not counted in the one they interrupt\r\n");
    put_spread("without a tick", profile.without_tick);
    put_spread("with a tick (the interrupt's own part)", profile.with_tick);
    put_spread("  the tick", profile.ticks);
    put_spread("  gf1_update_voices", profile.voices);
    put_spread("  player_tick", profile.player);
    put_spread("interrupt to PIT write", profile.latency);
    if (int32_t(profile.first_interrupt - profile.started) < 0) {
        // The PIT's change of mode raised IRQ 0 at once: its output was low.
        put("first timer interrupt at player_start's PIT write");
    } else {
        put("first timer interrupt ");
        put_number(microseconds(profile.first_interrupt - profile.started));
        put(" us after player_start returned");
    }
    put(", picture 0's decode ");
    put_number(microseconds(profile.first_decode - profile.started));
    put(" us after\r\n");
    put("at player_start: interrupts ");
    put(profile.interrupts_on ? "on" : "off");
    put(", 8259 requests ");
    put_number(profile.requests_before);
    put(" before, ");
    put_number(profile.requests_after);
    put(" after\r\n");
    put("row 1 decoded ");
    put_number(microseconds(profile.first_row1 - profile.first_decode));
    put(" us after picture 0's decode began (which must end before)\r\n");
    put("one probe (channel 0 and the clock read) ");
    put_number(microseconds(profile.probe_cost));
    put(" us: taken off the PIT write's time; the other figures hold the probes\r\n");

    static const char name[] = "PROFILE.TXT";
    RegisterBlock regs;
    regs.eax = kDosCreate;
    regs.edx = uint32_t(reinterpret_cast<uintptr_t>(name));
    regs.ds = platform_data_selector();
    platform_interrupt(kIntDos, regs);
    if (regs.carry) return;
    const uint32_t handle = regs.eax & 0xFFFF;
    regs = {};
    regs.eax = kDosWrite;
    regs.ebx = handle;
    regs.ecx = report_length;
    regs.edx = uint32_t(reinterpret_cast<uintptr_t>(report));
    regs.ds = platform_data_selector();
    platform_interrupt(kIntDos, regs);
    regs = {};
    regs.eax = kDosClose;
    regs.ebx = handle;
    platform_interrupt(kIntDos, regs);
}


// The clock starts, and one probe's cost is taken as the mean of many.
void ensure_clock() {
    if (profile.clock_on) return;
    constexpr uint32_t kProbes = 64;
    read_clock();
    read_clock();
    const uint32_t first = read_clock();
    for (uint32_t i = 0; i < kProbes; ++i) {
        read_channel0();
        read_clock();
    }
    profile.probe_cost = (read_clock() - first) / kProbes;
    profile.phase_start = read_clock();
}

// The time of an interrupt, less that of the ones nested in it; a nested one
// leaves its whole time for the one it interrupted to subtract.
uint32_t own_time(uint32_t start, uint32_t nested_before) {
    const uint32_t whole = read_clock() - start;
    const uint32_t own = whole - (profile.nested - nested_before);
    if (profile.depth != 0) profile.nested = nested_before + whole;
    return own;
}

uint32_t voices_time = 0;

}  // namespace

extern "C" {

void __wrap__Z10pcx_decodePKhPh(const uint8_t* picture, uint8_t* buffer) {
    ensure_clock();
    enter_phase(decode);
    if (profile.picture == 0) profile.first_decode = profile.phase_start;
    __real__Z10pcx_decodePKhPh(picture, buffer);
    enter_phase(wait_row0);
}

// The waits end where the position query first gives their row.
uint16_t __wrap__Z19player_get_positionv() {
    const uint16_t position = __real__Z19player_get_positionv();
    const uint8_t row = uint8_t(position);
    if (profile.phase == wait_row0 && row == 0) {
        enter_phase(profile.picture == kPictures ? wait_row1 : clear);
    } else if (profile.phase == wait_row1 && row == 1) {
        const uint32_t next = profile.picture + 1;
        enter_phase(next == kPictures ? wait_row0 : decode, next);
    }
    return position;
}

void __wrap__Z21wait_vertical_retracev() {
    enter_phase(retrace);
    __real__Z21wait_vertical_retracev();
    enter_phase(present);
}

void __wrap__Z15present_picturePKh(const uint8_t* buffer) {
    __real__Z15present_picturePKh(buffer);
    enter_phase(wait_row1);
}

void __wrap__Z9timer_isrv() {
    ensure_clock();
    const uint32_t counter = read_channel0();
    const uint32_t start = read_clock();
    profile.irq_time = start - run_down(state_anchor->pit_period, counter);
    if (profile.first_interrupt == 0) profile.first_interrupt = start;
    profile.latency_pending = true;
    const uint32_t nested_before = profile.nested;
    const bool outer_tick = profile.tick_ran;
    profile.tick_ran = false;
    ++profile.depth;
    __real__Z9timer_isrv();
    note_pit_write();
    --profile.depth;
    const uint32_t own = own_time(start, nested_before);
    (profile.tick_ran ? profile.with_tick : profile.without_tick).add(own);
    profile.tick_ran = outer_tick;
}

void __wrap__Z17gf1_update_voicesv() {
    note_pit_write();
    profile.tick_ran = true;
    const uint32_t nested_before = profile.nested;
    const uint32_t start = read_clock();
    ++profile.depth;
    __real__Z17gf1_update_voicesv();
    --profile.depth;
    voices_time = own_time(start, nested_before);
    profile.voices.add(voices_time);
}

void __wrap__Z11player_tickv() {
    const uint32_t nested_before = profile.nested;
    const uint32_t start = read_clock();
    ++profile.depth;
    __real__Z11player_tickv();
    --profile.depth;
    const uint32_t own = own_time(start, nested_before);
    profile.player.add(own);
    if (profile.first_row1 == 0 && state_anchor->row == 1) profile.first_row1 = read_clock();
    profile.ticks.add(voices_time + own);
}

uint8_t interrupt_requests() {
    constexpr uint16_t kPicCommand = 0x20;
    constexpr uint8_t kReadRequests = 0x0A;  // OCW3: the next read gives the IRR
    platform_out8(kPicCommand, kReadRequests);
    return platform_in8(kPicCommand);
}

void __wrap__Z12player_startj(uint32_t start_order) {
    ensure_clock();
    const uint32_t flags = platform_save_and_disable_interrupts();
    profile.interrupts_on = (flags & 0x200) != 0;
    profile.requests_before = interrupt_requests();
    platform_restore_interrupts(flags);
    __real__Z12player_startj(start_order);
    const uint32_t after = platform_save_and_disable_interrupts();
    profile.requests_after = interrupt_requests();
    platform_restore_interrupts(after);
    profile.started = read_clock();
}

[[noreturn]] void __wrap_dos_exit(uint32_t code) {
    if (profile.clock_on) write_report();
    __real_dos_exit(code);
}

}  // extern "C"
