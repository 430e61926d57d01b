// Fuzz target: small-body SPK files.  Inputs that do not begin with a DAF
// ID word get one; an opened file is listed, its bodies looked up by name
// and evaluated across and beyond their segments' spans (heliocentric and,
// with no planetary ephemeris registered, barycentric).
#include <cmath>
#include <cstring>
#include <vector>

#include "fuzz_common.h"

namespace {

void evaluate(const velkar_ephem_bodies *b) {
    char msg[256];
    int found = 0;
    velkar_ephem_bodies_find(b, "ceres", &found, msg, sizeof msg);
    const size_t n = velkar_ephem_bodies_count(b);
    for (size_t i = 0; i < n && i < 8; ++i) {
        velkar_ephem_segment s;
        if (velkar_ephem_bodies_segment(b, i, &s) != 0) std::abort();
        const double span = s.end_jd - s.start_jd;
        for (int k = -1; k <= 9; ++k) {
            double p[3], v[3];
            int centre = 0;
            const double jd = s.start_jd + span * k / 8.0;
            velkar_ephem_body_state(b, s.target, jd, &centre, p, v, msg, sizeof msg);
            velkar_ephem_body_barycentric(b, s.target, jd, p, v, msg, sizeof msg);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = fuzz_dir() + "/de.bsp";
    const std::vector<uint8_t> b = fuzz_daf(data, size);
    fuzz_write(path, b.data(), b.size());
    velkar_ephem_bodies *bodies = nullptr;
    char msg[256];
    if (velkar_ephem_open_bodies(path.c_str(), &bodies, msg, sizeof msg) != 0) {
        if (bodies) std::abort();  // a refusal must not hand out an object
        return 0;
    }
    evaluate(bodies);
    velkar_ephem_close_bodies(bodies);
    return 0;
}
