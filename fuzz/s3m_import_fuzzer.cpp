// S3M songs imported in memory (seeded with S3M files; any bytes reach the
// format detection, so the other readers are tried too).
#include "fuzz/import_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_import(data, size);
    return 0;
}
