// Placeholder until the show's spine lands.
#include "slideshow/slideshow.h"

#include "platform/platform.h"

void slideshow_main() {
    RegisterBlock regs;
    regs.eax = 0x4C00;
    platform_interrupt(0x21, regs);
    for (;;) {}
}
uint32_t environment_address(uint16_t) { return 0; }
uint32_t find_gus_port(uint32_t) { return 0; }
