// Small synthetic ephemeris images for tests: rows with a chosen number of
// coefficients and sub-intervals, filled by a function of (record, row,
// sub-interval, component, degree), so that every expected value is known
// in closed form.
#ifndef VELKAR_TESTS_SYNTHETIC_IMAGE_H
#define VELKAR_TESTS_SYNTHETIC_IMAGE_H

#include <functional>
#include <memory>

#include "velkar.h"

namespace velkar {
namespace test {

using CoeffFn = std::function<double(int rec, int row, int sub, int comp, int k)>;

struct RowShape {
    int n = 0;  // coefficients per component (0: row absent)
    int s = 1;  // sub-intervals per record
};

inline int components(int row) { return row == 11 ? 2 : 3; }

using ImagePtr = std::unique_ptr<JPLEphemType>;

// Builds an image of nrec records of `days` days from `start`; rows packed
// one after another from position 3 (the first two doubles of each record
// hold its dates, as in JPL files).  Absent rows and unused coefficients
// stay zero.
inline ImagePtr make_image(double start, double days, int nrec, const RowShape shape[13],
                           const CoeffFn &fn, double km_per_au = 149597870.691,
                           double emrat = 81.30056) {
    auto img = std::make_unique<JPLEphemType>();  // value-initialised: all zero
    img->startJD = start;
    img->recordDays = days;
    img->endJD = start + days * nrec;
    img->kmPerAU = km_per_au;
    img->earthMoonRatio = emrat;
    int pos = 3;
    for (int row = 0; row < 13; ++row) {
        const int n = shape[row].n, s = shape[row].s, nc = components(row);
        img->layout[row][0] = n > 0 ? pos : 0;
        img->layout[row][1] = n;
        img->layout[row][2] = n > 0 ? s : 0;
        if (n > 0) pos += n * s * nc;
    }
    for (int rec = 0; rec < nrec; ++rec) {
        double *r = img->records[rec];
        r[0] = start + rec * days;
        r[1] = r[0] + days;
        for (int row = 0; row < 13; ++row) {
            const int n = shape[row].n, s = shape[row].s, nc = components(row);
            if (n == 0) continue;
            double *a = r + img->layout[row][0] - 1;
            for (int sub = 0; sub < s; ++sub)
                for (int c = 0; c < nc; ++c)
                    for (int k = 0; k < n; ++k) a[(sub * nc + c) * n + k] = fn(rec, row, sub, c, k);
        }
    }
    return img;
}

// Independent Chebyshev evaluation (Clenshaw) of sum a_k T_k(tau) and of its
// derivative with respect to tau.
inline double cheb(const double *a, int n, double tau) {
    double b1 = 0.0, b2 = 0.0;
    for (int k = n - 1; k >= 1; --k) {
        const double b0 = 2.0 * tau * b1 - b2 + a[k];
        b2 = b1;
        b1 = b0;
    }
    return tau * b1 - b2 + a[0];
}

inline double cheb_deriv(const double *a, int n, double tau) {
    // d/dtau T_k = k U_{k-1}; sum with U by recurrence.
    double u_prev = 0.0, u = 1.0, sum = 0.0;  // U_{-1}, U_0
    for (int k = 1; k < n; ++k) {
        sum += k * u * a[k];
        const double next = 2.0 * tau * u - u_prev;
        u_prev = u;
        u = next;
    }
    return sum;
}

}  // namespace test
}  // namespace velkar

#endif
