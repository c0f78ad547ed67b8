// The show: start-up, the picture sequence paced by the song, shutdown.
#pragma once

#include <cstdint>

[[noreturn]] void slideshow_main();
uint32_t environment_address(uint16_t psp_selector);
uint32_t find_gus_port(uint32_t environment);
