// The song entry: player_init, player_start, wait, player_stop, exactly as
// the show drives the player, with the waiting left to the host.
#include "song/song.h"

#include "platform/platform.h"
#include "player/player.h"
#include "slideshow/slideshow.h"

SongHost song_host;
alignas(PlayerState) uint8_t song_state_block[kPlayerBlockBytes];

namespace {

constexpr uint8_t kDos = 0x21;
constexpr uint32_t kDosTerminate = 0x4C00;  // AL = exit code
constexpr uint32_t kMaxPitPeriod = 0x10000;
constexpr uint8_t kTimerMethodDos = 1;

[[noreturn]] void terminate(uint32_t code) {
    RegisterBlock regs;
    regs.eax = kDosTerminate | (code & 0xFF);
    platform_interrupt(kDos, regs);
    for (;;) {
        platform_halt();
    }
}

bool host_lets_play() { return song_host.lets_play != nullptr && song_host.lets_play(song_host.context); }

}  // namespace

void song_main() {
    platform_enable_interrupts();
    const uint32_t port = find_gus_port(environment_address(platform_psp_selector()));
    if (player_init(port, song_state_block, kMaxPitPeriod, song_host.module, song_host.module_bytes,
                    kTimerMethodDos) == 0) {
        terminate(kSongNotLoaded);
    }
    player_start(song_host.start_order);
    // Each halt ends with one timer interrupt, so the host looks once per interrupt.
    while (host_lets_play()) {
        platform_halt();
    }
    player_stop();
    terminate(0);
}
