// 64-bit division for the 16-bit code: the compiler calls these for 64-bit
// quotients, and the toolchain's own builtins are built for 32-bit segments.
#include <cstdint>

namespace {

// EDX:EAX / divisor with EDX below the divisor: one DIV.
uint32_t divide_step(uint32_t high, uint32_t low, uint32_t divisor, uint32_t* remainder) {
    uint32_t quotient;
    asm("divl %4" : "=a"(quotient), "=d"(*remainder) : "a"(low), "d"(high), "rm"(divisor) : "cc");
    return quotient;
}

// A divisor of 32 bits (the player's every one) takes two DIVs; a wider one
// shift and subtract, one quotient bit per step.
uint64_t divide(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
    if (divisor >> 32 == 0) {
        const uint32_t d = uint32_t(divisor);
        uint32_t rest;
        const uint32_t high = divide_step(0, uint32_t(dividend >> 32), d, &rest);
        const uint32_t low = divide_step(rest, uint32_t(dividend), d, &rest);
        if (remainder != nullptr) *remainder = rest;
        return uint64_t(high) << 32 | low;
    }
    uint64_t quotient = 0;
    uint64_t rest = 0;
    for (int bit = 63; bit >= 0; --bit) {
        rest = rest << 1 | ((dividend >> bit) & 1);
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= uint64_t(1) << bit;
        }
    }
    if (remainder != nullptr) *remainder = rest;
    return quotient;
}

uint64_t magnitude(int64_t value) { return value < 0 ? 0 - uint64_t(value) : uint64_t(value); }

}  // namespace

extern "C" {

uint64_t __udivdi3(uint64_t a, uint64_t b) { return divide(a, b, nullptr); }

uint64_t __umoddi3(uint64_t a, uint64_t b) {
    uint64_t rest;
    divide(a, b, &rest);
    return rest;
}

int64_t __divdi3(int64_t a, int64_t b) {
    const uint64_t q = divide(magnitude(a), magnitude(b), nullptr);
    return (a < 0) != (b < 0) ? -int64_t(q) : int64_t(q);
}

int64_t __moddi3(int64_t a, int64_t b) {
    uint64_t rest;
    divide(magnitude(a), magnitude(b), &rest);
    return a < 0 ? -int64_t(rest) : int64_t(rest);
}

}  // extern "C"
