// Fuzz target: the whole-file check on damaged copies of a sound file.
// The input is a list of damages, five bytes each (a 32-bit offset into
// the data records of the DE200 excerpt, little-endian, and a byte to XOR
// there).  The check must finish, and when it calls the damaged file sound
// no row may have moved by more than 1 m (bodies) or 1e-10 rad (angles):
// the library's evaluation of every damaged record is compared with the
// original's.
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "fuzz_common.h"

#ifndef VELKAR_FUZZ_DE_FILE
#error "VELKAR_FUZZ_DE_FILE: the sound DE file to damage"
#endif

namespace {

struct Original {
    std::vector<char> bytes;
    velkar_ephem_info info{};
    size_t recl = 0;
    Original() {
        std::ifstream f(VELKAR_FUZZ_DE_FILE, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(f), {});
        velkar_ephem *e = nullptr;
        if (velkar_ephem_open(VELKAR_FUZZ_DE_FILE, &e, nullptr, 0) != 0) std::abort();
        velkar_ephem_get_info(e, &info);
        velkar_ephem_close(e);
        recl = 8 * static_cast<size_t>(info.num_coeffs);
    }
};

// Largest difference of row g between two records over 129 dates.
double moved(const Original &o, const double *a, const double *b, int g) {
    const int32_t *l = o.info.layout[g];
    const int c = g == 11 ? 2 : 3;
    double worst = 0.0;
    for (int j = 0; j <= 128; ++j) {
        const double rt[2] = {j / 128.0, o.info.record_days};
        double x[6], y[6];
        interp(a, l[0] - 1, rt, l[1], c, l[2], 1, x);
        interp(b, l[0] - 1, rt, l[1], c, l[2], 1, y);
        double s = 0;
        for (int i = 0; i < c; ++i) s += (x[i] - y[i]) * (x[i] - y[i]);
        if (!std::isfinite(s)) return HUGE_VAL;
        worst = std::fmax(worst, std::sqrt(s));
    }
    return worst;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const Original o;
    std::vector<char> b = o.bytes;
    const size_t first = 2 * o.recl, span = b.size() - first;
    for (size_t i = 0; i + 5 <= size; i += 5) {
        uint32_t off;
        std::memcpy(&off, data + i, 4);
        b[first + off % span] ^= static_cast<char>(data[i + 4]);
    }
    const std::string path = fuzz_dir() + "/damaged.bin";
    fuzz_write(path, reinterpret_cast<const uint8_t *>(b.data()), b.size());
    velkar_ephem *e = nullptr;
    if (velkar_ephem_open(path.c_str(), &e, nullptr, 0) != 0) return 0;  // dates of the ends
    velkar_ephem_check_result r;
    char msg[512];
    if (velkar_ephem_check(e, &r, nullptr, nullptr, nullptr, msg, sizeof msg) != 0) std::abort();
    velkar_ephem_close(e);
    if (!r.sound) return 0;
    for (int64_t k = 0; k < o.info.num_records; ++k) {
        const double *a = reinterpret_cast<const double *>(o.bytes.data() + first + k * o.recl);
        const double *d = reinterpret_cast<const double *>(b.data() + first + k * o.recl);
        if (std::memcmp(a, d, o.recl) == 0) continue;
        if (std::fabs(a[0] - d[0]) > 1e-6 || std::fabs(a[1] - d[1]) > 1e-6) std::abort();
        for (int g = 0; g <= 12; ++g) {
            if (o.info.layout[g][1] == 0) continue;
            if (moved(o, a, d, g) > (g <= 10 ? 1e-3 : 1e-10)) std::abort();  // damage called sound
        }
    }
    return 0;
}
