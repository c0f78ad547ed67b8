// What the host's processor offers the mixing and rate-conversion kernels,
// asked once, when first needed: resolving clones at load time (the
// compiler runtime asks every feature) costs a few tenths of a millisecond
// of each start in a virtual machine, where each CPUID traps.
#pragma once

#include <cstddef>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace pc {

// Data that two threads write apart goes on lines of its own: a store to a
// line the other thread has read costs the storing side a miss.
constexpr size_t kHostCacheLine = 64;

inline bool host_cpu_has_sse41() {
#if defined(__x86_64__)
    static const bool has = [] {
        constexpr unsigned kSse41 = 1u << 19;  // leaf 1, ECX
        unsigned a, b, c, d;
        return __get_cpuid(1, &a, &b, &c, &d) && (c & kSse41) != 0;
    }();
    return has;
#else
    return false;
#endif
}

inline bool host_cpu_has_avx2() {
#if defined(__x86_64__)
    static const bool has = [] {
        constexpr unsigned kOsxsave = 1u << 27;  // leaf 1, ECX: XGETBV usable
        constexpr unsigned kAvx = 1u << 28;      // leaf 1, ECX
        constexpr unsigned kAvx2 = 1u << 5;      // leaf 7, EBX
        constexpr unsigned kYmmState = 0x6;      // XCR0: SSE and AVX state saved by the OS
        unsigned a, b, c, d;
        if (!__get_cpuid(1, &a, &b, &c, &d) || (c & (kOsxsave | kAvx)) != (kOsxsave | kAvx)) return false;
        unsigned xcr0_low, xcr0_high;
        __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
        if ((xcr0_low & kYmmState) != kYmmState) return false;
        return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & kAvx2) != 0;
    }();
    return has;
#else
    return false;
#endif
}

// AVX-512 with its byte and word instructions (the window kernel's
// shuffles and multiply-adds), and the OS saving the ZMM state.
inline bool host_cpu_has_avx512bw() {
#if defined(__x86_64__)
    static const bool has = [] {
        constexpr unsigned kAvx512f = 1u << 16;  // leaf 7, EBX
        constexpr unsigned kAvx512bw = 1u << 30;  // leaf 7, EBX
        constexpr unsigned kZmmState = 0xE6;      // XCR0: SSE, AVX, opmask and both ZMM halves
        unsigned a, b, c, d;
        if (!host_cpu_has_avx2()) return false;
        unsigned xcr0_low, xcr0_high;
        __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
        if ((xcr0_low & kZmmState) != kZmmState) return false;
        return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (kAvx512f | kAvx512bw)) == (kAvx512f | kAvx512bw);
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace pc
