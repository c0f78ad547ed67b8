// The backend's own DPMI arena, set up from the XMS block at start-up.
#pragma once

#include <cstdint>

struct DosArena {
    uint32_t next = 0;    // linear address of the next free byte
    uint32_t end = 0;     // linear end of the arena
    uint32_t blocks = 0;  // blocks handed out, the last handle
};

void dos_services_set_arena(uint32_t start, uint32_t end);
