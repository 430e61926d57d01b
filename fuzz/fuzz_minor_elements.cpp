// Fuzz target: comet and asteroid element files as the almanac reads them
// (the JPL small-body JSON, the MPC comet JSON, MPCORB.DAT and
// CometEls.txt, gzip-compressed or not, told by their content).  Any bytes
// must be refused with a message or read, without a crash, a hang or a
// sanitizer report; a file that is read gives bodies whose orbits the
// two-body motion accepts and whose names are NUL-terminated.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "velkar_almanac.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    velkar_minor_list *list = nullptr;
    char msg[600];
    const int rc = velkar_almanac_minor_parse(reinterpret_cast<const char *>(data), size, "fuzz",
                                              &list, msg, sizeof msg);
    if (rc != 0) {
        if (list != nullptr || std::memchr(msg, '\0', sizeof msg) == nullptr || msg[0] == '\0')
            std::abort();
        return 0;
    }
    const velkar_minor_body *b = velkar_almanac_minor_bodies(list);
    for (size_t i = 0; i < velkar_almanac_minor_count(list); ++i) {
        if (std::memchr(b[i].name, '\0', sizeof b[i].name) == nullptr) std::abort();
        double pos[3], vel[3];
        // Every body kept has elements the two-body motion takes.
        if (velkar_orbit_state(&b[i].orbit, b[i].orbit.tp + 10.0, pos, vel) == 1) std::abort();
    }
    for (size_t i = 0; i < velkar_almanac_minor_skipped_count(list); ++i)
        if (velkar_almanac_minor_skipped(list, i) == nullptr) std::abort();
    velkar_almanac_minor_free(list);
    return 0;
}
