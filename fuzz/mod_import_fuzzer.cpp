// MOD songs imported in memory (seeded with MOD files of 4 to 32 channels).
#include "fuzz/import_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_import(data, size);
    return 0;
}
