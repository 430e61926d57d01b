// Fuzz target: JPL's ASCII form.  The input is a header file and a data
// file separated by a line "@@DATA@@"; they are written as header.405 and
// ascp0000.405 in a folder of their own, and the header is opened.
#include <cstring>
#include <string>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string dir = fuzz_dir();
    const std::string in(reinterpret_cast<const char *>(data), size);
    const std::string sep = "\n@@DATA@@\n";
    const size_t p = in.find(sep);
    const std::string header = in.substr(0, p);
    const std::string body = p == std::string::npos ? std::string() : in.substr(p + sep.size());
    fuzz_write(dir + "/header.405", reinterpret_cast<const uint8_t *>(header.data()),
               header.size());
    fuzz_write(dir + "/ascp0000.405", reinterpret_cast<const uint8_t *>(body.data()), body.size());
    fuzz_exercise(dir + "/header.405");
    return 0;
}
