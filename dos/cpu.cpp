// Ports, the interrupt flag, flat memory and stacks on a real 386 in unreal
// mode: single instructions, and pointers as offsets from the one segment.
#include "dos/start.h"
#include "platform/platform.h"

uint8_t platform_in8(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

uint16_t platform_in16(uint16_t port) {
    uint16_t value;
    asm volatile("inw %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void platform_out8(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

void platform_out16(uint16_t port, uint16_t value) { asm volatile("outw %0, %1" : : "a"(value), "Nd"(port)); }

void platform_disable_interrupts() { asm volatile("cli" ::: "memory"); }

void platform_enable_interrupts() { asm volatile("sti" ::: "memory"); }

uint32_t platform_save_and_disable_interrupts() {
    uint32_t flags;
    asm volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags) : : "memory");
    return flags;
}

void platform_restore_interrupts(uint32_t saved_flags) {
    asm volatile("pushl %0\n\tpopfl" : : "r"(saved_flags) : "memory", "cc");
}

void platform_halt() { asm volatile("hlt" ::: "memory"); }

// Linear addresses below the segment's base wrap through 4 GB to reach it.
uint8_t* platform_linear(uint32_t linear_address) {
    return reinterpret_cast<uint8_t*>(linear_address - dos_image_base);
}

uint16_t platform_read_word(uint16_t selector, uint32_t offset) {
    const uint8_t* bytes = platform_linear(uint32_t(selector) * 16 + offset);
    return uint16_t(bytes[0] | bytes[1] << 8);
}

uint16_t platform_psp_selector() { return dos_psp_segment; }

static uint16_t code_segment() {
    uint16_t segment;
    asm volatile("movw %%cs, %0" : "=r"(segment));
    return segment;
}

uint16_t platform_code_selector() { return code_segment(); }

// The same segment as the code: CS = DS = ES = SS.
uint16_t platform_data_selector() { return code_segment(); }

FarPointer platform_current_stack() {
    uint32_t offset;
    uint16_t segment;
    asm volatile("movl %%esp, %0\n\tmovw %%ss, %1" : "=r"(offset), "=r"(segment));
    return {offset, segment};
}

void platform_call_on_stack(FarPointer stack_top, void (*function)()) {
    dos_call_on_stack(stack_top.offset, stack_top.selector, function);
}
