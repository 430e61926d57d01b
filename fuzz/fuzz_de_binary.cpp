// Fuzz target: JPL DE binary files.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = fuzz_dir() + "/de.bin";
    fuzz_write(path, data, size);
    fuzz_exercise(path);
    return 0;
}
