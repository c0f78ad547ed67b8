// The bounds check names the first fault of a broken module in plain words.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>

#include "player/module_check.h"
#include "player/module_fault_text.h"
#include "player/mxm_format.h"
#include "tests/support/module_builder.h"

namespace {

using namespace module_builder;

// Layout: header, instrument 1 (0x750, two samples), pattern 0 (0x870, 20
// bytes), pattern 1 (0x884, 7 bytes), sample data of 32 bytes (0x88B..0x8AA).
std::vector<uint8_t> valid_module() {
    ModuleBuilder b;
    // Entries below use channels 0 to 3, so the highest one sits right at this limit.
    b.header.channel_count = 4;
    b.orders({0, 1, 0});
    // The last restart order that three orders allow; the fault case raises it to 3.
    b.header.restart_order = 2;
    // Row 0 packs to 3 bytes for channel 0, 6 for channel 3 and 1 for the row's end. The fault
    // cases rely on this: channel 0's entry begins 4 bytes into the pattern, channel 3's begins 3
    // bytes later, and its note is the byte after that.
    b.pattern(0, Pattern(4).at(0, {{0, 49, 1}, {3, 97, 0, 0x30, 0x0D, 0}}).at(2, {{1, 0, 0, 0, 0x31, 1}}));
    b.pattern(1, Pattern(2).at(1, {{2, 0, 0, 0, 0, 0, 0}}));
    Instrument i;
    i.samples = {Sample{.start = 0, .end = 15}, Sample{.start = 16, .loop_start = 20, .end = 31, .voice_mode = 0x08}};
    // Points sit on the edges of what is accepted: 32767 ticks here and 127 in the panning
    // envelope. The last point of each has 0 ticks and still passes, while 0 ticks on point 0 is a
    // fault.
    i.volume_envelope = Envelope{{{4, 64}, {32767, 0}, {0, 10}}, 1, 0, 2, std::nullopt};
    i.panning_envelope = Envelope{{{127, 0}, {0, 64}}, 255, 0, 255, std::nullopt};
    b.instrument(1, i);
    b.sample_data8(std::vector<uint8_t>(32, 1));
    return b.build();
}

// These offsets are worked out by hand from valid_module(). Adding a sample, or anything else laid
// down before pattern 0, moves the parts behind it, and the fault cases would then damage the
// wrong bytes.
constexpr size_t kInstrument = 0x750;
constexpr size_t kSample0 = kInstrument + 0x100;
constexpr size_t kSample1 = kSample0 + 16;
constexpr size_t kPattern0 = kInstrument + 0x100 + 32;

uint8_t* at(std::vector<uint8_t>& m, size_t offset) { return m.data() + offset; }
// A view into the vector's own storage, so writes change the module directly. It must not be kept
// across a resize, which may move the bytes.
InstrumentRecord& record(std::vector<uint8_t>& m) { return *reinterpret_cast<InstrumentRecord*>(at(m, kInstrument)); }
// Stores the low 24 bits, lowest byte first, and leaves the fourth byte alone because it belongs
// to the next field.
void put24(std::vector<uint8_t>& m, size_t offset, uint32_t v) {
    m[offset] = uint8_t(v);
    m[offset + 1] = uint8_t(v >> 8);
    m[offset + 2] = uint8_t(v >> 16);
}

TEST(ModuleCheck, ValidModulesPass) {
    std::vector<uint8_t> m = valid_module();
    ModuleCheck check = module_check(m.data(), m.size());
    EXPECT_TRUE(check.ok) << check.fault;
    EXPECT_EQ(check.fault, "");
    std::ifstream file(SOURCE_DIR "/assets/song.mxm", std::ios::binary);
    std::vector<uint8_t> song((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A song file that cannot be opened reads as an empty vector; stopping here reports that
    // instead of a puzzling fault sentence.
    ASSERT_GE(song.size(), sizeof(ModuleHeader));
    check = module_check(song.data(), song.size());
    EXPECT_TRUE(check.ok) << check.fault;
}

// Each case damages a fresh valid module and expects the exact sentence. Some damage breaks two
// rules, which pins the order of the checks: one 16-bit sample makes the data 32 + 2 = 34 bytes,
// which is no multiple of 16 either, yet the sentence must be about the end of the module.
TEST(ModuleCheck, NamesTheFirstFault) {
    struct Case {
        const char* fault;
        std::function<void(std::vector<uint8_t>&)> breaks;
    };
    const Case cases[] = {
        {"the module is 1871 bytes, shorter than its 1872-byte header", [](auto& m) { m.resize(1871); }},
        {"the module does not begin with \"MXM\" and a zero byte", [](auto& m) { m[3] = 'X'; }},
        {"order count 0 is not 1..256", [](auto& m) { header_of(m).order_count = 0; }},
        {"order count 257 is not 1..256", [](auto& m) { header_of(m).order_count = 257; }},
        {"restart order 3 is not below the order count 3", [](auto& m) { header_of(m).restart_order = 3; }},
        {"channel count 0 is not 1..32", [](auto& m) { header_of(m).channel_count = 0; }},
        {"channel count 33 is not 1..32", [](auto& m) { header_of(m).channel_count = 33; }},
        {"initial BPM is 0", [](auto& m) { header_of(m).initial_bpm = 0; }},
        {"flags 0x8 set bits 3..7, which must be 0", [](auto& m) { header_of(m).flags = 0x08; }},
        {"flags 0x85 set bits 3..7, which must be 0", [](auto& m) { header_of(m).flags = 0x85; }},
        {"instrument count 129 is above 128", [](auto& m) { header_of(m).instrument_count = 129; }},
        {"min pitch 10 is above max pitch 9",
         [](auto& m) { header_of(m).min_pitch = 10, header_of(m).max_pitch = 9; }},
        {"sample data (32 bytes at offset 0x88B) runs past the end of the module (2218 bytes)",
         [](auto& m) { m.pop_back(); }},
        {"sample data (34 bytes at offset 0x88B) runs past the end of the module (2219 bytes)",
         [](auto& m) { header_of(m).sample16_count = 1; }},
        {"sample data length 31 is not a multiple of 16", [](auto& m) { header_of(m).sample8_bytes = 31; }},
        {"sample data length 1048592 does not fit the card's 1 MB",
         [](auto& m) {
             // The module has to grow along with the claimed length, or the data would run past
             // its end and that fault would be named instead. 0x100010 is a multiple of 16, so the
             // size limit is the rule left to break.
             m.resize(header_of(m).sample_data_offset + 0x100010);
             header_of(m).sample8_bytes = 0x100010;
         }},
        {"order 1 names pattern 5, which has no data", [](auto& m) { header_of(m).order_list[1] = 5; }},
        {"pattern 0 at offset 0xFFFFFFF0 lies outside the module",
         [](auto& m) { header_of(m).pattern_offsets[0] = 0xFFFFFFF0; }},
        {"pattern 0 has no rows", [](auto& m) { std::memset(at(m, kPattern0), 0, 4); }},
        {"pattern 0 row 0: channel 4 is not below the channel count 4",
         [](auto& m) { *at(m, kPattern0 + 4) = 0x24; }},
        {"pattern 0 row 0: channel 3 has note 98, not 0..97", [](auto& m) { *at(m, kPattern0 + 4 + 4) = 98; }},
        {"pattern 0 row 0: channel 0 follows channel 3 (entries must ascend)",
         [](auto& m) { *at(m, kPattern0 + 4) = 0x23, *at(m, kPattern0 + 4 + 3) = 0xE0; }},
        {"pattern 1 row 2 runs past the end of the module",
         [](auto& m) {  // three rows claimed, two stored, and nothing after them
             // The pattern's two stored rows end exactly where the sample data begins. With the
             // module cut there, the claimed third row, row 2, starts on the first byte that no
             // longer exists.
             uint32_t rows = 3;
             std::memcpy(at(m, header_of(m).pattern_offsets[1]), &rows, 4);
             m.resize(header_of(m).sample_data_offset);
             // The sample data must shrink to nothing as well, or its own bounds fault would come
             // before the pattern's.
             header_of(m).sample8_bytes = 0;
         }},
        {"instrument 2 has no record", [](auto& m) { header_of(m).instrument_count = 2; }},
        {"instrument 1 record at offset 0x8A0 runs past the end of the module",
         [](auto& m) { header_of(m).instrument_offsets[0] = 0x8A0; }},
        {"instrument 1 has 10 sample headers, which run past the end of the module",
         [](auto& m) { record(m).sample_count = 10; }},
        {"instrument 1 auto-vibrato wave 4 is not 0..3", [](auto& m) { record(m).autovib_wave = 4; }},
        {"instrument 1 auto-vibrato sweep 128 is above 127", [](auto& m) { record(m).autovib_sweep = 128; }},
        {"instrument 1 volume envelope count 12 is above 11", [](auto& m) { record(m).vol_env_count = 12; }},
        {"instrument 1 volume envelope loop start 3 is past its last point 2",
         [](auto& m) { record(m).vol_env_loop_start = 3; }},
        {"instrument 1 volume envelope point 1 lasts 32768 ticks, not 1..32767",
         [](auto& m) { record(m).vol_env_points[1].ticks = 32768; }},
        {"instrument 1 volume envelope point 0 lasts 0 ticks, not 1..32767",
         [](auto& m) { record(m).vol_env_points[0].ticks = 0; }},
        {"instrument 1 volume envelope point 2 has value 65, not 0..64",
         [](auto& m) { record(m).vol_env_points[2].value = 65; }},
        {"instrument 1 panning envelope point 0 lasts 128 ticks, not 1..127",
         [](auto& m) { record(m).pan_env_points[0].ticks = 128; }},
        {"instrument 1 sample 0 voice mode 0x1 sets bits other than 16-bit, loop, bidirectional",
         [](auto& m) { m[kSample0 + 9] = 0x01; }},
        {"instrument 1 sample 1 end 0x100000 lies outside the card's 1 MB",
         [](auto& m) { put24(m, kSample1 + 6, 0x100000); }},
        {"instrument 1 sample 1 loop start 0xFFFFFF lies outside the card's 1 MB",
         [](auto& m) { put24(m, kSample1 + 3, 0xFFFFFF); }},
        {"instrument 1 sample 0 start 0x123456 lies outside the card's 1 MB",
         [](auto& m) { put24(m, kSample0, 0x123456); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> m = valid_module();
        c.breaks(m);
        ModuleCheck check = module_check(m.data(), m.size());
        EXPECT_FALSE(check.ok) << c.fault;
        EXPECT_EQ(check.fault, c.fault);
    }
}

// The counterpart of the fault list: odd values that must not be rejected. They are put into one
// module together, so a check that became too strict about one of them fails here and names it in
// the printed fault.
TEST(ModuleCheck, IgnoresWhatThePlayerCopesWith) {
    std::vector<uint8_t> m = valid_module();
    put24(m, kSample0 + 3, 0xFFFFFF);         // loop start of a sample that does not loop
    record(m).sample_map[0] = 200;            // plays nothing
    *at(m, kPattern0 + 4 + 2) = 9;            // instrument above the count: ignored
    header_of(m).order_list[3] = 77;          // past order_count: never played
    header_of(m).initial_speed = 0;           // rows of 256 ticks
    record(m).vol_env_sustain = 200;          // no sustain
    ModuleCheck check = module_check(m.data(), m.size());
    EXPECT_TRUE(check.ok) << check.fault;
}

// Any bytes at all: the check itself reads only inside them (the sanitizer
// build sees a read past the exact allocation).
TEST(ModuleCheck, ReadsOnlyInsideWhateverItIsGiven) {
    const std::vector<uint8_t> base = valid_module();
    // A fixed seed gives the same 2000 modules on each run, so a failure can be repeated.
    std::mt19937 random(777);
    int rejected = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        std::vector<uint8_t> bytes = base;
        int changes = 1 + int(random() % 4);
        for (int k = 0; k < changes; ++k) {
            // Half of the changes go to the 1872 header bytes and half to the 347 bytes behind
            // them. A plain pick over the whole module would spend about five in six on the header
            // and seldom reach the records and rows.
            size_t at = random() % 2 ? random() % 0x750 : 0x750 + random() % (bytes.size() - 0x750);
            bytes[at] = uint8_t(random());
        }
        // Each third trial may be cut to any length down to one byte. The others lose at most 2218
        // / 64 = 34 bytes, so they keep their header and get as far as the later checks.
        bytes.resize(bytes.size() - random() % bytes.size() / (trial % 3 == 0 ? 1 : 64));
        // Shrinking a vector keeps its old allocation, where a read past the new end would go
        // unnoticed. A copy of exactly the right size puts that end at the end of the allocation.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        ModuleCheck check = module_check(exact.get(), bytes.size());
        EXPECT_EQ(check.ok, check.fault.empty());
        if (!check.ok) ++rejected;
    }
    // Guards the test itself: if nearly all the random modules passed, the fault paths would
    // hardly have been run.
    EXPECT_GT(rejected, 100);
}

}  // namespace

// The freestanding sentence (what PLAY.EXE prints) is cut to its buffer and
// always ends in a zero; a buffer large enough holds the host's sentence whole.
TEST(ModuleFaultText, CutToItsBufferAndTerminated) {
    std::vector<uint8_t> m = valid_module();
    // Shorter than the header, so there is certain to be a fault to put into words.
    m.resize(1000);
    const ModuleFault fault = module_find_fault(m.data(), m.size());
    const std::string whole = module_check(m.data(), m.size()).fault;
    // The sentence's length is used as a capacity below; an empty one would give capacity 0, and
    // capacity - 1 would wrap to a huge number.
    ASSERT_FALSE(whole.empty());
    // Capacity 1 has room for the zero alone. At whole.size() the last character gives way to the
    // zero, and one byte more is the first size that holds the full sentence.
    for (size_t capacity : {size_t(1), size_t(2), size_t(10), whole.size(), whole.size() + 1, kModuleFaultTextBytes}) {
        std::vector<char> text(capacity, 'x');
        const size_t length = module_fault_text(fault, text.data(), capacity);
        // The returned length leaves out the zero: a buffer of 10 keeps 9 characters.
        const size_t kept = std::min(whole.size(), capacity - 1);
        EXPECT_EQ(length, kept) << capacity;
        EXPECT_EQ(std::string(text.data()), whole.substr(0, kept)) << capacity;
    }
}
