// Fuzz target: SPK (DAF) files.  Inputs that do not begin with a DAF ID
// word get one, so that the fuzzer spends its time in the SPK reader.
#include <cstring>
#include <vector>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = fuzz_dir() + "/de.bsp";
    const std::vector<uint8_t> b = fuzz_daf(data, size);
    fuzz_write(path, b.data(), b.size());
    fuzz_exercise(path);
    return 0;
}
