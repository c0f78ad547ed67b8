// The 8259's in-service bit, its one latched edge and EOI, alone and on a PC.
#include "tests/machine/machine_fixture.h"

namespace {

using namespace machine_test;

TEST(PicDevice, EdgesAcknowledgeAndEoi) {
    // r = raise an edge, a = CPU acknowledges, e = EOI written to port 0x20.
    struct Case { const char* steps; bool request; bool in_service; uint64_t lost; };
    const Case cases[] = {
        {"r", true, false, 0},
        {"ra", false, true, 0},
        {"rae", false, false, 0},
        {"rar", true, true, 0},       // latched while in service
        {"rarr", true, true, 1},      // the second edge meanwhile is lost
        {"rarrre", true, false, 2},   // after EOI the latched edge is deliverable
        {"e", false, false, 0},       // a spare EOI does nothing
        {"raee", false, false, 0},
        {"rr", true, false, 1},       // an undelivered request absorbs edges too
    };
    for (const Case& c : cases) {
        pc::Pic pic;
        for (const char* s = c.steps; *s; ++s) {
            if (*s == 'r') pc::pic_raise_irq0(pic);
            if (*s == 'a') pc::pic_acknowledge(pic);
            if (*s == 'e') pc::pic_write(pic, pc::kPicCommandPort, pc::kPicNonSpecificEoi);
        }
        EXPECT_EQ(pic.request, c.request) << c.steps;
        EXPECT_EQ(pic.in_service, c.in_service) << c.steps;
        EXPECT_EQ(pic.lost_edges, c.lost) << c.steps;
        EXPECT_EQ(pc::pic_deliverable(pic), c.request && !c.in_service) << c.steps;
    }
}

// A handler that, with IRQ 0 still in service and interrupts enabled, spins
// over several periods, then acknowledges: one edge must come in right after
// its EOI, nested; the others are lost.
constexpr uint32_t kPeriod = 200;
int g_depth = 0;
int g_max_depth = 0;
int g_entries = 0;
pc::Clock g_eoi_clock = 0;

void nesting_handler() {
    ++g_entries;
    g_max_depth = std::max(g_max_depth, ++g_depth);
    if (g_entries == 1) {
        platform_enable_interrupts();
        for (uint32_t i = 0; i < 5 * kPeriod; ++i) platform_in8(0x80);
        g_eoi_clock = pc::pc_clock(*pc::pc_bound());
        platform_out8(0x20, 0x20);
        platform_in8(0x80);  // the next call with IF set takes the latched edge
        platform_disable_interrupts();
        platform_out8(0x20, 0x20);  // spare: the nested one already acknowledged
    } else {
        platform_out8(0x20, 0x20);
    }
    --g_depth;
}

void nesting_program() {
    set_vector_dos(8, platform_handler_address(nesting_handler));
    program_pit(kPeriod);
    platform_enable_interrupts();
    platform_halt();
    platform_disable_interrupts();
    terminate(0);
}

class PicOnPc : public PcTest {};

TEST_F(PicOnPc, LatchedEdgeIsDeliveredNestedRightAfterEoi) {
    ASSERT_EQ(run(nesting_program).exit_code, 0);
    auto irqs = irq_clocks();
    ASSERT_EQ(irqs.size(), 2u);
    EXPECT_EQ(irqs[1], g_eoi_clock + 1);
    EXPECT_EQ(g_max_depth, 2);
    EXPECT_EQ(g_entries, 2);
    // Five periods passed in service: one edge latched, four lost.
    EXPECT_EQ(machine->pic.lost_edges, 4u);
    EXPECT_FALSE(machine->pic.in_service);
}

int g_calls = 0;
void counting_handler() { ++g_calls; platform_out8(0x20, 0x20); }

void disabled_program() {
    set_vector_dos(8, platform_handler_address(counting_handler));
    program_pit(100);
    for (int i = 0; i < 1000; ++i) platform_in8(0x80);  // ten periods with IF clear
    int before = g_calls;
    platform_enable_interrupts();
    int after_enable = g_calls;
    platform_in8(0x80);  // delivery needs a call made with IF set
    int after_next = g_calls;
    terminate(static_cast<uint8_t>(before * 100 + after_enable * 10 + after_next));
}

TEST_F(PicOnPc, RequestWaitsForInterruptFlagAndIsDeliveredOnce) {
    g_calls = 0;
    // None with IF clear, none on the enabling call itself, one (not ten)
    // at the next call.
    EXPECT_EQ(run(disabled_program).exit_code, 0 * 100 + 0 * 10 + 1);
}

}  // namespace
