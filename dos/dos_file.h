// DOS file calls (INT 21h) for the programs' own files: open, size, reading
// into extended memory through a buffer in the first 64 KB (DOS reads into
// DS:DX), close.
#pragma once

#include <cstdint>

struct DosFile {
    uint32_t handle = 0;
    bool open = false;
};

// The name is a zero-terminated path at segment:offset.
DosFile dos_open_read(uint16_t name_segment, uint32_t name_offset);
// The file's length (the position is left at its start); false on an error.
bool dos_file_size(const DosFile& file, uint32_t& bytes);
bool dos_seek(const DosFile& file, uint32_t offset);
// Reads exactly `bytes` from the position to the linear address.
bool dos_read_linear(const DosFile& file, uint32_t linear, uint32_t bytes);
void dos_close(DosFile& file);
