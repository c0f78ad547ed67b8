// The show: finds the card, starts the song, puts one picture up at each
// pattern start, and ends through DOS with exit code 0 on every path.
#include "slideshow/slideshow.h"

#include <cstring>

#include "assets/assets.h"
#include "platform/platform.h"
#include "player/player.h"
#include "slideshow/pcx.h"

uint16_t psp_selector = 0;
uint32_t picture_buffer = 0;
uint32_t picture_index = 0;
alignas(PlayerState) uint8_t player_state_block[kPlayerBlockBytes];

namespace {

constexpr uint32_t kEnvironmentSelectorOffset = 0x2C;  // in the program segment prefix
constexpr uint8_t kVideoBios = 0x10;
constexpr uint8_t kDos = 0x21;
constexpr uint8_t kDpmi = 0x31;
constexpr uint32_t kSetModePicture = 0x0013;   // INT 10h: 320x200, 256 colours
constexpr uint32_t kSetModeText = 0x0003;      // INT 10h: 80x25 text
constexpr uint32_t kDpmiSegmentBase = 0x0006;  // get segment base address
constexpr uint32_t kDpmiAllocate = 0x0501;     // allocate memory block
constexpr uint32_t kDosTerminate = 0x4C00;     // terminate, exit code 0

constexpr uint32_t kMaxPitPeriod = 0x10000;
constexpr uint8_t kTimerMethodDos = 1;         // hook IRQ 0 through the DOS vector calls
constexpr uint32_t kStartOrder = 0;
constexpr uint32_t kPictureCount = 19;
// Pattern starts a wait for a row lets pass before it gives up on the row, so
// that no song holds the show for ever (one that never comes back to row 0,
// or never reaches row 1). Every song that reaches its rows waits as before.
constexpr uint32_t kWaitPatternStarts = 256;
// BIOS clock ticks (18.2 a second) a wait for a row lasts at most: about 15
// minutes, more than one pattern of any real song holds (256 rows at the
// slowest tempo, speed 31 at 32 BPM, last 620 s), so that a song whose rows
// come ever more slowly cannot hold a picture for hours.
constexpr uint32_t kWaitBiosTicks = 16384;
constexpr uint32_t kBiosTickCount = 0x46C;     // dword: BIOS clock ticks since midnight
constexpr uint32_t kBiosTicksPerDay = 0x1800B0;  // where the BIOS count starts again at 0

constexpr uint32_t kPictureBufferBytes = 0x10000;
constexpr uint32_t kVideoMemory = 0xA0000;
constexpr uint32_t kScreenBytes = 64000;

constexpr char kPortPrefix[] = "ULTRASND=2";   // characters 1 to 10
constexpr uint32_t kPrefixLength = 10;
constexpr uint32_t kPortDigit = 10;            // character 11, not compared
constexpr char kPortSuffix[] = "0,";           // characters 12 and 13
constexpr uint32_t kPortBase = 0x200;
constexpr uint32_t kPortStep = 16;             // one step of the middle digit

uint32_t low16(uint32_t value) { return value & 0xFFFF; }

void set_video_mode(uint32_t mode) {
    RegisterBlock regs;
    regs.eax = mode;
    platform_interrupt(kVideoBios, regs);
}

[[noreturn]] void terminate() {
    RegisterBlock regs;
    regs.eax = kDosTerminate;
    platform_interrupt(kDos, regs);
    for (;;) {
        platform_halt();
    }
}

// Returns false when DPMI refuses the block.
bool allocate_picture_buffer() {
    RegisterBlock regs;
    regs.eax = kDpmiAllocate;
    regs.ebx = kPictureBufferBytes >> 16;  // BX:CX = the size
    regs.ecx = kPictureBufferBytes & 0xFFFF;
    platform_interrupt(kDpmi, regs);
    if (regs.carry) {
        return false;
    }
    // The handle in SI:DI is dropped: the block lives until the program ends.
    picture_buffer = low16(regs.ebx) << 16 | low16(regs.ecx);
    return true;
}

// Pattern starts that end a wait before its row comes. A song whose patterns
// all have one row never reads row 1: there each pattern start ends the wait,
// so every pattern start still brings the next picture.
uint32_t wait_bound() { return player_get_longest_pattern() == 1 ? 1 : kWaitPatternStarts; }

uint32_t bios_ticks() {
    const uint8_t* count = platform_linear(kBiosTickCount);
    return uint32_t(count[0]) | uint32_t(count[1]) << 8 | uint32_t(count[2]) << 16 | uint32_t(count[3]) << 24;
}

// BIOS clock ticks from `since` to `now`, across midnight.
uint32_t bios_ticks_between(uint32_t since, uint32_t now) {
    return now >= since ? now - since : now + kBiosTicksPerDay - since;
}

void wait_for_row(uint8_t row) {
    const uint32_t first = player_get_pattern_starts();
    const uint32_t bound = wait_bound();
    const uint32_t start_ticks = bios_ticks();
    while (uint8_t(player_get_position()) != row && player_get_pattern_starts() - first < bound &&
           bios_ticks_between(start_ticks, bios_ticks()) < kWaitBiosTicks) {
        platform_halt();
    }
}

void clear_screen() {
    std::memset(platform_linear(kVideoMemory), 0, kScreenBytes);
}

bool matches_port_setting(const uint8_t* text) {
    for (uint32_t i = 0; i < kPrefixLength; ++i) {
        if (text[i] != uint8_t(kPortPrefix[i])) {
            return false;
        }
    }
    // Characters 12 and 13 would lie past the string's end otherwise.
    if (text[kPortDigit] == 0) {
        return false;
    }
    return text[kPortDigit + 1] == uint8_t(kPortSuffix[0]) && text[kPortDigit + 2] == uint8_t(kPortSuffix[1]);
}

void show_pictures() {
    for (picture_index = 0; picture_index != kPictureCount; ++picture_index) {
        uint8_t* buffer = platform_linear(picture_buffer);
        pcx_decode(PictureTable[picture_index], buffer);
        wait_for_row(0);
        clear_screen();
        wait_vertical_retrace();
        present_picture(buffer);
        wait_for_row(1);
    }
    // The last picture stays up until the second row of one more pattern.
    wait_for_row(0);
    wait_for_row(1);
}

}  // namespace

uint32_t environment_address(uint16_t psp) {
    RegisterBlock regs;
    regs.eax = kDpmiSegmentBase;
    regs.ebx = platform_read_word(psp, kEnvironmentSelectorOffset);
    platform_interrupt(kDpmi, regs);
    if (regs.carry) {
        return 0;
    }
    return low16(regs.ecx) << 16 | low16(regs.edx);
}

uint32_t find_gus_port(uint32_t environment) {
    if (environment == 0) {
        return 0;
    }
    const uint8_t* text = platform_linear(environment);
    while (*text != 0) {
        if (matches_port_setting(text)) {
            // Any character serves as the digit: its code minus '0', modulo 16.
            return kPortBase + kPortStep * ((uint32_t(text[kPortDigit]) - '0') & 0x0F);
        }
        while (*text != 0) {
            ++text;
        }
        ++text;
    }
    return 0;
}

void slideshow_main() {
    psp_selector = platform_psp_selector();
    platform_enable_interrupts();
    // String operations ascend: nothing here relies on the direction flag.
    const uint32_t port = find_gus_port(environment_address(psp_selector));
    // A module that fails the bounds check is refused and nothing is played.
    const bool loaded = player_init(port, player_state_block, kMaxPitPeriod, song_module,
                                    uint32_t(song_module_size), kTimerMethodDos) != 0;
    if (loaded) {
        set_video_mode(kSetModePicture);
        if (allocate_picture_buffer()) {
            player_start(kStartOrder);
            show_pictures();
            player_stop();
        }
    }
    set_video_mode(kSetModeText);
    terminate();
}
