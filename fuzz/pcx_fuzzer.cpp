// The PCX reader on any file: the length-aware check first, then the decoder
// and the screen presentation on a copy of exactly the file's length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/pcx_bounded.h"
#include "machine/pc.h"
#include "slideshow/pcx.h"

namespace {

constexpr size_t kBufferBytes = 0x10000;
const uint8_t* decoded = nullptr;

void present_entry() { present_picture(decoded); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto end = pcx_bounded_check(data, size);
    if (!end) return 0;
    std::unique_ptr<uint8_t[]> file(new uint8_t[size]);
    std::memcpy(file.get(), data, size);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBufferBytes]);
    pcx_decode(file.get(), buffer.get());
    if (rle_end != file.get() + *end) __builtin_trap();  // the check and the decoder disagree
    pc::Config config;
    config.dpmi_memory_bytes = 0;
    auto machine = pc::pc_create(config);
    decoded = buffer.get();
    if (pc::pc_run(*machine, present_entry).fault) __builtin_trap();
    return 0;
}
