/* SHOW.EXE's image: one segment from offset 0, code first. Everything the
   code addresses directly (16-bit absolute addresses) lies in the first
   64 KB; the song, reached only through pointers, lies behind. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(dos_start)

SECTIONS {
    . = 0;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*))) KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    .bss : { *(.bss .bss.*) *(COMMON) }
    . = ALIGN(16);
    __low_end = .;
    ASSERT(__low_end <= 0x10000, "code, data and stack must lie in the first 64 KB")
    .song : { *(.song) }
    . = ALIGN(16);
    __image_end = .;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
