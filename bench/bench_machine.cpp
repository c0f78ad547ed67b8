// The software PC's hot paths: port accesses, halts, and a show-like load
// (a timer handler at 125 BPM writing to the card while the main flow
// polls the retrace).
#include <benchmark/benchmark.h>

#include "machine/pc.h"
#include "machine/pc_internal.h"
#include "platform/platform.h"

namespace {

int64_t g_iterations = 0;

void terminate_program() {
    RegisterBlock r;
    r.eax = 0x4C00;
    platform_interrupt(0x21, r);
}

void port_program() {
    for (int64_t i = 0; i < g_iterations; ++i) {
        platform_out8(0x342, static_cast<uint8_t>(i));
        platform_out16(0x344, static_cast<uint16_t>(i));
        benchmark::DoNotOptimize(platform_in8(0x3DA));
    }
    terminate_program();
}

// Runs program on a fresh PC per iteration; creating the PC is not timed.
void run_on_fresh_pc(benchmark::State& state, void (*program)(), int64_t items_per_loop) {
    for (auto _ : state) {
        state.PauseTiming();
        auto machine = pc::pc_create(pc::Config{});
        g_iterations = state.range(0);
        state.ResumeTiming();
        pc::pc_run(*machine, program);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * items_per_loop);
}

void BM_PortAccess(benchmark::State& state) { run_on_fresh_pc(state, port_program, 3); }
BENCHMARK(BM_PortAccess)->Arg(1 << 20);

void eoi_handler() { platform_out8(0x20, 0x20); }

void halt_program() {
    RegisterBlock r;
    r.eax = 0x2508;
    FarPointer fp = platform_handler_address(eoi_handler);
    r.ds = fp.selector;
    r.edx = fp.offset;
    platform_interrupt(0x21, r);
    platform_out8(0x43, 0x34);
    platform_out8(0x40, 0x3C);  // 23868, 125 BPM
    platform_out8(0x40, 0x5D);
    platform_enable_interrupts();
    for (int64_t i = 0; i < g_iterations; ++i) platform_halt();
    terminate_program();
}

void BM_Halt(benchmark::State& state) { run_on_fresh_pc(state, halt_program, 1); }
BENCHMARK(BM_Halt)->Arg(1 << 16);

// About what the show asks: per tick a BIOS feed when due, EOI, PIT
// reprogramming and some 150 card accesses; the main flow halts between.
uint32_t g_accumulator = 0;

void show_handler() {
    g_accumulator += 23868;
    if (g_accumulator >= 65536) {
        g_accumulator -= 65536;
        platform_call_as_interrupt(FarPointer{pc::kBiosInt8Offset, pc::kBiosSelector});
    }
    platform_out8(0x20, 0x20);
    platform_out8(0x43, 0x34);
    platform_out8(0x40, 0x3C);
    platform_out8(0x40, 0x5D);
    platform_enable_interrupts();
    for (int voice = 0; voice < 14; ++voice) {
        platform_out8(0x342, static_cast<uint8_t>(voice));
        for (int reg = 0; reg < 5; ++reg) {
            platform_out8(0x343, static_cast<uint8_t>(reg));
            platform_out16(0x344, 0x1234);
        }
    }
    platform_disable_interrupts();
}

void show_program() {
    RegisterBlock r;
    r.eax = 0x2508;
    FarPointer fp = platform_handler_address(show_handler);
    r.ds = fp.selector;
    r.edx = fp.offset;
    platform_interrupt(0x21, r);
    platform_out8(0x43, 0x34);
    platform_out8(0x40, 0x3C);
    platform_out8(0x40, 0x5D);
    platform_enable_interrupts();
    for (;;) {
        platform_halt();
        benchmark::DoNotOptimize(platform_in8(0x3DA));
    }
}

void BM_NinetySecondShowLoad(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto machine = pc::pc_create(pc::Config{});
        if (state.range(0)) pc::pc_attach_frame_sink(*machine, [](const pc::Frame& f) { benchmark::DoNotOptimize(pc::frame_rgb(f)[0]); });
        g_accumulator = 0;
        state.ResumeTiming();
        pc::RunResult result = pc::pc_run(*machine, show_program, 90 * pc::kPitHzNumerator / pc::kPitHzDenominator);
        benchmark::DoNotOptimize(result.clock);
    }
}
BENCHMARK(BM_NinetySecondShowLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
