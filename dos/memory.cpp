// The memory functions the compiler and the program call, freestanding, as
// the 386's string instructions: one instruction moves or fills a block, four
// bytes a step, where a loop spends several instructions on every byte. The
// data segment and ES are the same flat segment; addresses are 32-bit (ESI,
// EDI, ECX with the address-size prefix).
#include <cstdint>
#include <cstring>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    void* to = destination;
    const void* from = source;
    size_t words = count >> 2;
    asm volatile(
        "cld\n\t"
        "rep movsl (%%esi), %%es:(%%edi)\n\t"
        "movl %3, %%ecx\n\t"
        "rep movsb (%%esi), %%es:(%%edi)"
        : "+D"(to), "+S"(from), "+c"(words)
        : "r"(count & 3)
        : "memory", "cc");
    return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
    if (static_cast<unsigned char*>(destination) <= static_cast<const unsigned char*>(source) ||
        static_cast<unsigned char*>(destination) >= static_cast<const unsigned char*>(source) + count) {
        return memcpy(destination, source, count);
    }
    // Overlapping with the destination above: backwards, from the last byte.
    void* to = static_cast<unsigned char*>(destination) + count - 1;
    const void* from = static_cast<const unsigned char*>(source) + count - 1;
    asm volatile(
        "std\n\t"
        "rep movsb (%%esi), %%es:(%%edi)\n\t"
        "cld"
        : "+D"(to), "+S"(from), "+c"(count)
        :
        : "memory", "cc");
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    void* to = destination;
    size_t words = count >> 2;
    const uint32_t pattern = uint32_t(static_cast<unsigned char>(value)) * 0x01010101u;
    asm volatile(
        "cld\n\t"
        "rep stosl %%eax, %%es:(%%edi)\n\t"
        "movl %3, %%ecx\n\t"
        "rep stosb %%al, %%es:(%%edi)"
        : "+D"(to), "+c"(words)
        : "a"(pattern), "r"(count & 3)
        : "memory", "cc");
    return destination;
}

int memcmp(const void* a, const void* b, size_t count) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < count; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

}  // extern "C"
