// DOS, DPMI and INT 61h services, termination, the environment and the
// determinism of whole runs.
#include "tests/machine/machine_fixture.h"

#include <cstring>

namespace {

using namespace machine_test;

// Runs small programs on an emulated PC and checks what its interrupt services, termination paths
// and interrupt flag handling leave behind. A program is a plain function without arguments, so a
// test puts its inputs in globals, calls run(), then reads other globals, the RunResult, the trace
// lines or the machine's memory. Globals outlive a run, so the tests that loop set their inputs
// again and call make() before each run. The Environment tests run no program: they look at the
// configuration and at the memory of a newly created PC.
enum Method { kDpmi, kDos, kInt61 };

// The three services reach the same vector but number it differently: DPMI takes 8 in EBX and DOS
// takes 8 as well, while INT 61h takes 0.
void set_vector8(Method m, FarPointer fp) {
    RegisterBlock r;
    switch (m) {
    case kDpmi: r.eax = 0x0205; r.ebx = 8; r.ecx = fp.selector; r.edx = fp.offset; platform_interrupt(0x31, r); break;
    case kDos: set_vector_dos(8, fp); break;
    case kInt61: r.eax = 0x4B00; r.ebx = 0; r.ecx = fp.selector; r.edx = fp.offset; platform_interrupt(0x61, r); break;
    }
}

// DOS answers in ES:EBX, the other two in CX:EDX, so each case has to unpack its own registers.
FarPointer get_vector8(Method m) {
    RegisterBlock r;
    FarPointer fp;
    switch (m) {
    case kDpmi: r.eax = 0x0204; r.ebx = 8; platform_interrupt(0x31, r); fp.selector = static_cast<uint16_t>(r.ecx); fp.offset = r.edx; break;
    case kDos: r.eax = 0x3508; platform_interrupt(0x21, r); fp.selector = r.es; fp.offset = r.ebx; break;
    case kInt61: r.eax = 0x4A00; r.ebx = 0; platform_interrupt(0x61, r); fp.selector = static_cast<uint16_t>(r.ecx); fp.offset = r.edx; break;
    }
    return fp;
}

// Setter and getter are chosen separately, so a vector written through one service can be read
// back through another.
Method g_set = kDos, g_get = kDos;
FarPointer g_original, g_installed, g_read, g_restored;
// The program never clears this, so a test must zero it before each run.
int g_hooked_calls = 0;

void hooked_handler() {
    ++g_hooked_calls;
    platform_call_as_interrupt(g_original);  // feed the BIOS, which sends EOI
}

// Each halt waits for one timer interrupt. The first two go through the hook and on to the BIOS,
// the third to the BIOS alone, which gives two hooked calls but three ticks.
void vectors_program() {
    // Must come before the hook is installed: the handler chains to this pointer, and the same
    // value is put back at the end.
    g_original = get_vector8(g_get);
    set_vector8(g_set, platform_handler_address(hooked_handler));
    g_read = get_vector8(g_get);
    // Enabled only once the hook is in place, so that the first tick already counts as a hooked
    // call.
    platform_enable_interrupts();
    platform_halt();
    platform_halt();
    set_vector8(g_set, g_original);
    g_restored = get_vector8(g_get);
    platform_halt();  // the BIOS alone again
    terminate(0);
}

class Services : public PcTest {};

TEST_F(Services, VectorRoundTripsThroughEveryHookingService) {
    const Method methods[] = {kDpmi, kDos, kInt61};
    for (Method set : methods) {
        for (Method get : methods) {
            // A new machine for each of the nine pairs, or the tick count expected to be 3 would
            // carry over from the pair before.
            make();
            g_set = set;
            g_get = get;
            g_hooked_calls = 0;
            // The methods print as their enum numbers: "02" means set through kDpmi and read
            // through kInt61.
            ASSERT_EQ(run(vectors_program).exit_code, 0) << set << get;
            EXPECT_EQ(g_read.selector, pc::kCodeSelector) << set << get;
            // Looking the pointer up gives back the C++ function, which proves that the offset
            // survived the round trip as well as the selector.
            EXPECT_EQ(pc::handlers_lookup(machine->handlers, g_read), hooked_handler) << set << get;
            EXPECT_EQ(g_original.selector, pc::kBiosSelector) << set << get;
            EXPECT_EQ(g_restored.offset, g_original.offset) << set << get;
            EXPECT_EQ(g_hooked_calls, 2) << set << get;
            // Three interrupts, each reaching the BIOS: three ticks.
            EXPECT_EQ(pc::memory_read32(machine->mem, pc::kBiosTickCount), 3u) << set << get;
        }
    }
}

void bad_pointer_program() {
    // The selector is the valid code selector; only the offset belongs to no registered handler.
    platform_call_as_interrupt(FarPointer{0x1234, pc::kCodeSelector});
    terminate(0);
}

TEST_F(Services, UnknownFarPointerIsFatal) {
    pc::RunResult r = run(bad_pointer_program);
    EXPECT_TRUE(r.fault);
    EXPECT_NE(r.error.find("far pointer"), std::string::npos);
}

// A set carry means that the service failed. bx_cx holds a 32-bit address joined from two 16-bit
// registers; for the segment base call these are CX and DX, in spite of the name.
struct DpmiResult { bool carry; uint32_t bx_cx; uint32_t ax; };
DpmiResult g_base[4];
DpmiResult g_alloc[3];
// Requested block sizes in bytes. They must be at least 1, because the program writes to the last
// byte of each block it gets.
uint32_t g_sizes[3];

void dpmi_program() {
    // The environment's selector is read from word 2Ch of the PSP, as a DOS program finds it. The
    // last value names no segment, so its query has to fail.
    const uint16_t selectors[4] = {platform_psp_selector(), platform_read_word(platform_psp_selector(), 0x2C),
                                   platform_data_selector(), 0x7777};
    for (int i = 0; i < 4; ++i) {
        RegisterBlock r;
        r.eax = 0x0006;
        r.ebx = selectors[i];
        platform_interrupt(0x31, r);
        g_base[i] = {r.carry, (r.ecx & 0xFFFF) << 16 | (r.edx & 0xFFFF), r.eax & 0xFFFF};
    }
    for (int i = 0; i < 3; ++i) {
        RegisterBlock r;
        r.eax = 0x0501;
        // The size travels as BX:CX, high half first: 65536 goes in as BX = 1, CX = 0. The block's
        // linear address comes back in the same pair.
        r.ebx = g_sizes[i] >> 16;
        r.ecx = g_sizes[i] & 0xFFFF;
        platform_interrupt(0x31, r);
        g_alloc[i] = {r.carry, (r.ebx & 0xFFFF) << 16 | (r.ecx & 0xFFFF), r.eax & 0xFFFF};
        // After a failure there is no block to touch, so only successful allocations are written
        // to.
        if (!r.carry) {
            uint8_t* p = platform_linear(g_alloc[i].bx_cx);
            p[0] = 0xA5;
            p[g_sizes[i] - 1] = 0x5A;  // the whole block is usable
        }
    }
    terminate(0);
}

TEST_F(Services, DpmiSegmentBases) {
    // The program also allocates on every run, so it needs usable sizes here although only the
    // segment bases are checked.
    g_sizes[0] = g_sizes[1] = g_sizes[2] = 16;
    ASSERT_EQ(run(dpmi_program).exit_code, 0);
    EXPECT_FALSE(g_base[0].carry);
    EXPECT_EQ(g_base[0].bx_cx, pc::kPspAddress);
    EXPECT_FALSE(g_base[1].carry);
    EXPECT_EQ(g_base[1].bx_cx, pc::kEnvironmentAddress);
    EXPECT_FALSE(g_base[2].carry);
    // A base of 0 means that offsets in the data segment are linear addresses.
    EXPECT_EQ(g_base[2].bx_cx, 0u);
    EXPECT_TRUE(g_base[3].carry);
}

TEST_F(Services, DpmiAllocationsComeFromTheArenaAndFailWhenItIsShort) {
    struct Case { uint32_t arena; uint32_t sizes[3]; bool fails[3]; };
    // In the second case the first block uses up the arena, so even 1 byte fails. In the third,
    // 34464 bytes are left after the first block: the second request fails but takes nothing, so
    // 30000 bytes still fit.
    const Case cases[] = {
        {16u << 20, {65536, 65536, 100}, {false, false, false}},
        {65536, {65536, 1, 16}, {false, true, true}},
        {100000, {65536, 65536, 30000}, {false, true, false}},
        {0, {65536, 1, 16}, {true, true, true}},
    };
    for (const Case& c : cases) {
        pc::Config config;
        config.dpmi_memory_bytes = c.arena;
        make(config);
        std::memcpy(g_sizes, c.sizes, sizeof g_sizes);
        ASSERT_EQ(run(dpmi_program).exit_code, 0);
        // End of the last successful block, counted from 1 MB. If the first block of 65536 bytes
        // starts at 0x100000, this becomes 65536 and the next block may not start below 0x110000.
        // Failed requests leave it alone.
        uint32_t end = 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(g_alloc[i].carry, c.fails[i]) << c.arena << " " << i;
            if (c.fails[i]) continue;
            // Above 1 MB, inside the arena, after the previous block.
            EXPECT_GE(g_alloc[i].bx_cx, 0x100000u + end) << i;
            EXPECT_LE(g_alloc[i].bx_cx + c.sizes[i], 0x100000u + c.arena) << i;
            end = g_alloc[i].bx_cx - 0x100000u + c.sizes[i];
        }
    }
}

uint8_t g_exit_code = 0;
// Ends the program from inside an interrupt, while the main code is still in its halt.
void exit_in_handler() { terminate(g_exit_code); }
void exit_program() {
    set_vector_dos(8, platform_handler_address(exit_in_handler));
    platform_enable_interrupts();
    platform_halt();
    // Reached only if the halt returns, that is, if terminate() came back to the interrupted code.
    std::abort();
}

TEST_F(Services, TerminationReturnsTheCodeFromAnyDepth) {
    const uint8_t codes[] = {0, 3, 255};
    for (uint8_t code : codes) {
        make();
        g_exit_code = code;
        pc::RunResult r = run(exit_program);
        EXPECT_EQ(r.exit_code, code);
        EXPECT_FALSE(r.fault || r.hit_limit || r.stopped);
        ASSERT_FALSE(lines.empty());
        // The exit line closes the trace and carries the run's final clock. to_string() takes the
        // byte as an integer, so code 3 gives "exit 3".
        EXPECT_EQ(lines.back(), std::to_string(r.clock) + " exit " + std::to_string(code));
    }
}

// Has no way out of its own, so the time limit has to end the run.
void forever_program() {
    platform_enable_interrupts();
    for (;;) platform_halt();
}

TEST_F(Services, VirtualTimeLimitStopsTheRun) {
    pc::RunResult r = run(forever_program, 1000000);
    EXPECT_TRUE(r.hit_limit);
    EXPECT_EQ(r.exit_code, pc::kLimitExitCode);
    EXPECT_EQ(r.clock, 1000000);
    // 1000000 / 65536 rounds down to 15: the fifteenth interrupt comes at clock 983040, and the
    // sixteenth would come at 1048576, past the limit.
    EXPECT_EQ(irq_clocks().size(), 1000000u / 65536);
}

TEST_F(Services, TwoIdenticalRunsGiveIdenticalTraces) {
    std::vector<std::string> first;
    for (int i = 0; i < 2; ++i) {
        make();
        g_set = kDos;
        g_get = kDpmi;
        g_hooked_calls = 0;
        ASSERT_EQ(run(vectors_program).exit_code, 0);
        if (i == 0) first = lines;
    }
    // Without this, two empty traces would pass as identical.
    EXPECT_GT(first.size(), 10u);
    EXPECT_EQ(first, lines);
}

TEST(Environment, BlockPspAndUltrasndRules) {
    struct Case { std::vector<std::string> env; const char* host; std::string expected_block; };
    const std::string dflt = "ULTRASND=240,3,3,7,7";
    // A null host value leaves the configuration alone, an empty one removes ULTRASND, and any
    // other replaces it in place or appends it. ULTRASNDX must survive, so names are compared
    // whole. Each string in the block ends in a NUL and one more NUL closes the block, so an empty
    // environment is a single NUL.
    const Case cases[] = {
        {{dflt}, nullptr, dflt + '\0' + '\0'},
        {{dflt}, "220,5,5,11,11", std::string("ULTRASND=220,5,5,11,11") + '\0' + '\0'},
        {{dflt}, "", std::string(1, '\0')},
        {{"PATH=C:\\", dflt, "X=1"}, "2A0", std::string("PATH=C:\\") + '\0' + "ULTRASND=2A0" + '\0' + "X=1" + '\0' + '\0'},
        {{"PATH=C:\\"}, "260", std::string("PATH=C:\\") + '\0' + "ULTRASND=260" + '\0' + '\0'},
        {{"ULTRASNDX=1", dflt}, "", std::string("ULTRASNDX=1") + '\0' + '\0'},
    };
    for (const Case& c : cases) {
        pc::Config config;
        config.environment = c.env;
        pc::config_apply_host_ultrasnd(config, c.host);
        auto machine = pc::pc_create(config);
        const uint8_t* env = machine->mem.low.get() + pc::kEnvironmentAddress;
        // The length is passed explicitly because the block contains NULs, at which a plain C
        // string would stop.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(env), c.expected_block.size()), c.expected_block);
        EXPECT_EQ(pc::memory_read16(machine->mem, pc::kPspAddress + 0x2C), pc::kEnvironmentSelector);
    }
}

TEST(Environment, SetReplacesTheFirstOfItsNameAndRemoveTakesAll) {
    pc::Config config;
    config.environment = {"A=1", "B=2", "A=3"};
    pc::config_set_environment(config, "A", "9");
    pc::config_set_environment(config, "C", "4");
    // Only the first A changes and keeps its place; the duplicate A=3 stays, and C, which was not
    // there, goes to the end.
    EXPECT_EQ(config.environment, (std::vector<std::string>{"A=9", "B=2", "A=3", "C=4"}));
    pc::config_remove_environment(config, "A");
    EXPECT_EQ(config.environment, (std::vector<std::string>{"B=2", "C=4"}));
    EXPECT_EQ(pc::Config{}.environment, (std::vector<std::string>{"ULTRASND=240,3,3,7,7"}));
}

}  // namespace

namespace {

using namespace machine_test;

FarPointer g_stack_inside, g_stack_before, g_stack_after;
// The handler's flag starts as true, the opposite of what is expected, so the test fails if the
// handler never runs.
bool g_if_in_handler = true, g_if_after_call = false;
uint32_t g_flags[2];
bool g_if_after_restore[2];

void on_stack() { g_stack_inside = platform_current_stack(); }

void flag_probe_handler() {
    // 0x200 is bit 9 of the flags register, IF. The call returns the flags as they were before it
    // disabled interrupts.
    g_if_in_handler = (platform_save_and_disable_interrupts() & 0x200) != 0;
    platform_enable_interrupts();  // the far call's IRET must undo this
}

void cpu_program() {
    g_stack_before = platform_current_stack();
    platform_call_on_stack(FarPointer{0x4000, platform_data_selector()}, on_stack);
    g_stack_after = platform_current_stack();

    // With IF clear before the call, a handler that sees it set, or a return that leaves it set,
    // shows up as an error.
    platform_disable_interrupts();
    platform_call_as_interrupt(platform_handler_address(flag_probe_handler));
    g_if_after_call = (platform_save_and_disable_interrupts() & 0x200) != 0;

    for (int i = 0; i < 2; ++i) {
        // The first pass runs with interrupts off and the second with them on, which shows that
        // restoring brings back the saved state instead of just enabling.
        if (i == 1) platform_enable_interrupts();
        g_flags[i] = platform_save_and_disable_interrupts();
        platform_restore_interrupts(g_flags[i]);
        // Serves to read IF, but also leaves interrupts disabled, which is why the second pass
        // enables them itself.
        uint32_t now = platform_save_and_disable_interrupts();
        g_if_after_restore[i] = (now & 0x200) != 0;
    }
    terminate(0);
}

TEST_F(Services, StackSwitchAndFlagsAroundCalls) {
    ASSERT_EQ(run(cpu_program).exit_code, 0);
    EXPECT_EQ(g_stack_inside.offset, 0x4000u);
    EXPECT_EQ(g_stack_inside.selector, pc::kDataSelector);
    EXPECT_EQ(g_stack_after.offset, g_stack_before.offset);
    EXPECT_EQ(g_stack_after.selector, g_stack_before.selector);
    // A far call as an interrupt keeps IF as it was and restores it after.
    EXPECT_FALSE(g_if_in_handler);
    EXPECT_FALSE(g_if_after_call);
    EXPECT_EQ(g_flags[0] & 0x200, 0u);
    EXPECT_EQ(g_flags[1] & 0x200, 0x200u);
    EXPECT_FALSE(g_if_after_restore[0]);
    EXPECT_TRUE(g_if_after_restore[1]);
}

}  // namespace

namespace {

using namespace machine_test;

void spinning_program() {
    platform_enable_interrupts();
    for (;;) platform_halt();
}

TEST_F(Services, SinkCanStopTheRunAtTheNextCall) {
    std::vector<uint64_t> numbers;
    pc::pc_attach_frame_sink(*machine, [&](const pc::Frame& f) {
        numbers.push_back(f.number);
        EXPECT_TRUE(f.text_mode);  // no mode set: still the power-on text mode
        // Requested from inside the sink at frame 2, so frame 3 is never delivered and the clock
        // stays at that frame's retrace.
        if (numbers.size() == 3) pc::pc_request_stop(*machine);
    });
    pc::RunResult r = run(spinning_program);
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.hit_limit);
    EXPECT_EQ(numbers, (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_EQ(r.clock, pc::vga_retrace_clock(2));
}

}  // namespace
