// Direct evaluation of a JPL DE coefficient record, written independently
// of the library's evaluator: the plain Chebyshev sum of each component at
// the normalised time of its sub-interval.
#ifndef VELKAR_TESTS_EPHEM_DIRECT_H
#define VELKAR_TESTS_EPHEM_DIRECT_H

#include <cmath>
#include <string>
#include <vector>

#include "velkar_ephem.h"

namespace velkar {
namespace test {

// Value of component c of the group (first, n, s) with C components in
// record rec at fraction t of the record, and its derivative per unit t.
inline double eval(const double *rec, const int32_t group[3], int ncomp, int c, double t,
                   double *dvalue_dt = nullptr) {
    const int first = group[0], n = group[1], s = group[2];
    int L = static_cast<int>(t * s);
    if (L >= s) L = s - 1;
    const double tau = 2.0 * (t * s - L) - 1.0;
    const double *a = rec + (first - 1) + (L * ncomp + c) * n;
    double tk0 = 1.0, tk1 = tau, d0 = 0.0, d1 = 1.0;
    double v = a[0] + (n > 1 ? a[1] * tau : 0.0);
    double dv = n > 1 ? a[1] : 0.0;
    for (int k = 2; k < n; ++k) {
        const double tk2 = 2.0 * tau * tk1 - tk0;
        const double d2 = 2.0 * tk1 + 2.0 * tau * d1 - d0;
        v += a[k] * tk2;
        dv += a[k] * d2;
        tk0 = tk1;
        tk1 = tk2;
        d0 = d1;
        d1 = d2;
    }
    if (dvalue_dt) *dvalue_dt = dv * 2.0 * s;
    return v;
}

inline std::string source_path(const char *rel) {
    return std::string(VELKAR_SOURCE_DIR) + "/" + rel;
}

}  // namespace test
}  // namespace velkar

#endif
