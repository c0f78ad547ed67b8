// PLAY.EXE: any MXM song through the show's player and card driver. The
// file named on the command line is read through DOS into the XMS block,
// checked, and played by song_main; while it plays, the screen (80x25 text)
// shows the song's name, order, row and time, and a key or the song's end
// stops it.
#include "dos/dos_file.h"
#include "dos/start.h"
#include "hardware/timer.h"
#include "platform/platform.h"
#include "player/module_fault.h"
#include "player/module_fault_text.h"
#include "player/player_state.h"
#include "song/song.h"

extern "C" void dos_main();

namespace {

constexpr uint8_t kIntVideo = 0x10;
constexpr uint8_t kIntDos = 0x21;
constexpr uint8_t kIntKeyboard = 0x16;
constexpr uint32_t kSetModeText = 0x0003;   // INT 10h: 80x25 text, cleared
constexpr uint32_t kSetCursor = 0x0200;     // INT 10h: DH row, DL column, BH page
constexpr uint32_t kKeyWaiting = 0x0100;    // INT 16h: ZF clear when a key waits
constexpr uint32_t kKeyRead = 0x0000;       // INT 16h: takes the key
constexpr uint32_t kDosWrite = 0x4000;      // BX handle, CX count, DS:DX text
constexpr uint32_t kStandardOutput = 1;

constexpr uint32_t kExitUsage = 5;
constexpr uint32_t kExitUnreadable = 6;
constexpr uint32_t kExitNotModule = 7;

constexpr uint32_t kCommandLength = 0x80;   // PSP: length of the command tail
constexpr uint32_t kCommandText = 0x81;     // PSP: the tail, ended by CR
constexpr uint32_t kNameBytes = 128;

constexpr uint32_t kTextScreen = 0xB8000;
constexpr uint32_t kColumns = 80;
constexpr uint8_t kAttribute = 0x07;        // light grey on black
constexpr uint32_t kNameRow = 0;
constexpr uint32_t kPositionRow = 2;
constexpr uint32_t kHintRow = 4;

constexpr uint32_t kPitHz = 1193182;
constexpr uint32_t kRefreshCounts = kPitHz / 5;  // the position shown five times a second

constexpr uint32_t kRowsSeenBytes = 256 * 256 / 8;  // a bit per order and row

char song_name[kNameBytes];
// Order x row decoded with no loop running: behind the song in the XMS
// block, since the first 64 KB hold little more than code, stacks and state.
uint8_t* rows_seen = nullptr;

struct Watch {
    uint32_t last_time = 0;
    uint64_t elapsed_counts = 0;
    uint32_t last_shown = 0;
    bool started = false;
    uint32_t order = 0xFFFFFFFF;
    uint32_t row = 0xFFFFFFFF;
};

Watch watch;

void write_text(const char* text, uint32_t length) {
    RegisterBlock regs;
    regs.eax = kDosWrite;
    regs.ebx = kStandardOutput;
    regs.ecx = length;
    regs.edx = uint32_t(reinterpret_cast<uintptr_t>(text));
    regs.ds = platform_data_selector();
    platform_interrupt(kIntDos, regs);
}

uint32_t length_of(const char* text) {
    uint32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

void say(const char* text) { write_text(text, length_of(text)); }

[[noreturn]] void refuse(uint32_t code, const char* first, const char* second = "", const char* third = "") {
    say(first);
    say(second);
    say(third);
    say("\r\n");
    dos_exit(code);
}

[[noreturn]] void usage(uint32_t code) {
    say("Usage: PLAY SONG.MXM\r\n"
        "Plays an MXM song on the Gravis UltraSound set in ULTRASND (silent without);\r\n"
        "any key stops it. XM and MOD songs are imported on Linux first:\r\n"
        "  mxm import SONG.XM -o SONG.MXM\r\n");
    dos_exit(code);
}

// The first word of the command tail, or false when there is none.
bool read_song_name() {
    const uint8_t* psp = platform_linear(uint32_t(dos_psp_segment) * 16);
    const uint32_t length = psp[kCommandLength];
    uint32_t at = 0;
    while (at < length && psp[kCommandText + at] == ' ') ++at;
    uint32_t n = 0;
    while (at < length && psp[kCommandText + at] != ' ' && psp[kCommandText + at] != '\r' && n + 1 < kNameBytes) {
        song_name[n++] = char(psp[kCommandText + at++]);
    }
    song_name[n] = 0;
    return n != 0;
}

bool asks_for_help() {
    return (song_name[0] == '/' || song_name[0] == '-') && (song_name[1] == '?' || song_name[1] == 'h') &&
           song_name[2] == 0;
}

// The song into the XMS block; its length in `bytes`.
void load_song(uint32_t& bytes) {
    DosFile file = dos_open_read(platform_data_selector(), uint32_t(reinterpret_cast<uintptr_t>(song_name)));
    if (!file.open) refuse(kExitUnreadable, "PLAY cannot open ", song_name, ".");
    if (!dos_file_size(file, bytes)) refuse(kExitUnreadable, "PLAY cannot read ", song_name, ".");
    if (bytes > dos_xms_bytes - kRowsSeenBytes) refuse(kExitUnreadable, song_name, " is larger than the extended memory PLAY could have.");
    const bool read = dos_read_linear(file, dos_xms_linear, bytes);
    dos_close(file);
    if (!read) refuse(kExitUnreadable, "PLAY cannot read ", song_name, ".");
}

// --- the screen --------------------------------------------------------------

void put_at(uint32_t row, uint32_t column, const char* text) {
    uint8_t* cell = platform_linear(kTextScreen + 2 * (row * kColumns + column));
    for (; *text != 0 && column < kColumns; ++text, ++column) {
        *cell++ = uint8_t(*text);
        *cell++ = kAttribute;
    }
}

// value right-aligned in width characters, zeros ahead when `zeros`.
void format(char* out, uint32_t value, uint32_t width, bool zeros = false) {
    for (uint32_t i = width; i != 0; --i) {
        out[i - 1] = (value != 0 || i == width || zeros) ? char('0' + value % 10) : ' ';
        value /= 10;
    }
    out[width] = 0;
}

void show_position(const PlayerState& state) {
    char line[kColumns + 1];
    char number[12];
    uint32_t n = 0;
    auto add = [&](const char* text) {
        while (*text != 0 && n < kColumns) line[n++] = *text++;
    };
    const uint32_t tenths = uint32_t(watch.elapsed_counts * 10 / kPitHz);
    add("order ");
    format(number, state.order, 3);
    add(number);
    add(" of ");
    format(number, state.header.order_count, 3);
    add(number);
    add("   row ");
    format(number, state.row, 3);
    add(number);
    add(" of ");
    format(number, state.pattern_rows, 3);
    add(number);
    add("   ");
    format(number, tenths / 600, 3);
    add(number);
    add(":");
    format(number, tenths / 10 % 60, 2, true);
    add(number);
    add(".");
    format(number, tenths % 10, 1);
    add(number);
    line[n] = 0;
    put_at(kPositionRow, 0, line);
}

void draw_screen() {
    RegisterBlock regs;
    regs.eax = kSetModeText;
    platform_interrupt(kIntVideo, regs);
    put_at(kNameRow, 0, "PLAY  ");
    put_at(kNameRow, 6, song_name);
    put_at(kHintRow, 0, "Any key stops.");
}

void cursor_below() {
    RegisterBlock regs;
    regs.eax = kSetCursor;
    regs.edx = (kHintRow + 1) << 8;
    platform_interrupt(kIntVideo, regs);
}

// --- while it plays ----------------------------------------------------------

bool key_pressed() {
    RegisterBlock regs;
    regs.eax = kKeyWaiting;
    platform_interrupt(kIntKeyboard, regs);
    if (regs.zero) return false;
    regs = {};
    regs.eax = kKeyRead;
    platform_interrupt(kIntKeyboard, regs);
    return true;
}

bool any_loop_running(const PlayerState& state) {
    const uint32_t channels = state.header.channel_count < kChannels ? state.header.channel_count : kChannels;
    for (uint32_t c = 0; c < channels; ++c) {
        if (state.channels[c].loop_count != 0) return true;
    }
    return false;
}

// The song has ended when a row comes round again outside a pattern loop.
bool row_repeats(const PlayerState& state) {
    if (state.order == watch.order && state.row == watch.row) return false;
    watch.order = state.order;
    watch.row = state.row;
    if (any_loop_running(state)) return false;
    const uint32_t bit = (state.order & 0xFF) << 8 | (state.row & 0xFF);
    const uint8_t mask = uint8_t(1u << (bit & 7));
    if (rows_seen[bit >> 3] & mask) return true;
    rows_seen[bit >> 3] |= mask;
    return false;
}

bool lets_play(void*) {
    const PlayerState& state = *state_anchor;
    const uint32_t now = timer_now();
    if (!watch.started) {
        watch.started = true;
        watch.last_time = now;
    }
    watch.elapsed_counts += uint32_t(now - watch.last_time);
    watch.last_time = now;
    const bool ended = row_repeats(state) || key_pressed();
    if (ended || uint32_t(watch.elapsed_counts) - watch.last_shown >= kRefreshCounts) {
        watch.last_shown = uint32_t(watch.elapsed_counts);
        show_position(state);
    }
    if (ended) cursor_below();
    return !ended;
}

}  // namespace

void dos_main() {
    if (!read_song_name()) usage(kExitUsage);
    if (asks_for_help()) usage(0);
    uint32_t bytes = 0;
    load_song(bytes);
    uint8_t* module = platform_linear(dos_xms_linear);
    const ModuleFault fault = module_find_fault(module, bytes);
    if (fault.code != ModuleFaultCode::none) {
        char sentence[kModuleFaultTextBytes];
        module_fault_text(fault, sentence, sizeof sentence);
        refuse(kExitNotModule, song_name, " is not a module PLAY can play: ", sentence);
    }
    rows_seen = platform_linear(dos_xms_linear + dos_xms_bytes - kRowsSeenBytes);
    for (uint32_t i = 0; i < kRowsSeenBytes; ++i) rows_seen[i] = 0;
    draw_screen();
    song_host = {module, bytes, lets_play, nullptr};
    song_main();
}
