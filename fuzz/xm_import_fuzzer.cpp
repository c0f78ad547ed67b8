// XM songs imported in memory (seeded with XM files; any bytes reach the
// format detection, so the MOD reader is tried too).
#include "fuzz/import_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_import(data, size);
    return 0;
}
