// Chebyshev evaluation of the rows of an ephemeris image, with the term
// caches that interp and state share.  Internal to the library.
//
// Everything here is always inlined into its callers and has internal
// linkage, so that each instruction-set build of a kernel compiles its own
// copy (see support/isa.h); only the cache accessor is shared.
#ifndef VELKAR_EPHEMERIS_CHEBYSHEV_H
#define VELKAR_EPHEMERIS_CHEBYSHEV_H

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "support/isa.h"
#include "support/thread_cache.h"
#include "velkar.h"

namespace velkar::ephemeris {

// The layout rows of an image (see JPLEphemType): rows MERCURY to PLUTO and
// the Earth-Moon barycentre are barycentric, the Moon is geocentric.
enum Row {
    MERCURY = 0,
    VENUS = 1,
    EMB = 2,
    MARS = 3,
    JUPITER = 4,
    SATURN = 5,
    URANUS = 6,
    NEPTUNE = 7,
    PLUTO = 8,
    MOON = 9,
    SUN = 10,
    NUTATIONS = 11,
    LIBRATIONS = 12
};

// Chebyshev term caches shared by interp and state, one set per thread.
// pos_poly[k] = T_k(tau), vel_poly[k] = dT_k/dtau at the cached tau
// (pos_poly[1]); the first num_pos and num_vel of them are filled, and
// two_tau is 2 tau.  The values at a thread's start describe a cache
// holding tau = 0.  The terms depend on tau alone, never on the image.
struct TermCache {
    double pos_poly[JPL_MAX_CHEB_TERMS] = {0.0};
    double vel_poly[JPL_MAX_CHEB_TERMS] = {0.0};
    int num_pos = 2;
    int num_vel = 3;
    double two_tau = 0.0;
    // The work record of jplint.
    JPLIntUtilType util = {};
};

// The calling thread's term caches.
VELKAR_CACHE_ACCESSOR TermCache &term_cache();

namespace {

// Sub-interval L and normalised time tau of the point t (the fraction of
// the record elapsed) for a row of nsub sub-intervals.
struct RowPoint {
    int sub;
    double tau;
};
VELKAR_ALWAYS_INLINE RowPoint row_point(double t, int nsub) {
    // One sub-interval (t in [0, 1] as the callers ensure): x = t, and
    // (x - trunc(x)) + trunc(t) is t itself, so tau is 2 t - 1, the same
    // number without the two truncations.
    if (nsub == 1) return RowPoint{0, 2.0 * t - 1.0};
    const double u = std::trunc(t);
    const double x = t * nsub;
    return RowPoint{static_cast<int>(std::trunc(x - u)), 2.0 * ((x - std::trunc(x)) + u) - 1.0};
}

// The series of one row from its coefficient block and the terms: values
// into result[0..ncomp-1], and with rates (vel not null) rates times f into
// result[3..].  Each sum runs from the highest degree down; for three
// components the three sums run side by side so that they do not wait on
// one another.
VELKAR_ALWAYS_INLINE void sum_row(const double *block, int n, int ncomp, const double *pos,
                                  const double *vel, double f, double *result) {
    if (ncomp == 3) {
        const double *a0 = block, *a1 = block + n, *a2 = block + 2 * n;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0;
        if (vel == nullptr) {
            for (int k = n - 1; k >= 0; --k) {
                const double p = pos[k];
                s0 += p * a0[k];
                s1 += p * a1[k];
                s2 += p * a2[k];
            }
        } else {
            // The rate sums (degrees n - 1 down to 1) run beside the value
            // sums, which then take their last term, degree 0.
            double r0 = 0.0, r1 = 0.0, r2 = 0.0;
            for (int k = n - 1; k >= 1; --k) {
                const double p = pos[k], v = vel[k];
                s0 += p * a0[k];
                s1 += p * a1[k];
                s2 += p * a2[k];
                r0 += v * a0[k];
                r1 += v * a1[k];
                r2 += v * a2[k];
            }
            s0 += pos[0] * a0[0];
            s1 += pos[0] * a1[0];
            s2 += pos[0] * a2[0];
            result[3] = f * r0;
            result[4] = f * r1;
            result[5] = f * r2;
        }
        result[0] = s0;
        result[1] = s1;
        result[2] = s2;
        return;
    }
    for (int c = 0; c < ncomp; ++c) {
        const double *a = block + c * n;
        double sum = 0.0;
        for (int k = n - 1; k >= 0; --k) sum += pos[k] * a[k];
        result[c] = sum;
    }
    if (vel == nullptr) return;
    for (int c = 0; c < ncomp; ++c) {
        const double *a = block + c * n;
        double sum = 0.0;
        for (int k = n - 1; k >= 1; --k) sum += vel[k] * a[k];
        result[3 + c] = f * sum;
    }
}

// Evaluates one row at the fraction t of the record through the calling
// thread's term caches; the arguments have been checked by the caller.
VELKAR_ALWAYS_INLINE void evaluate_row(const double *coeffs, int first, double t, double period,
                                       int n, int ncomp, int nsub, bool rates, double *result) {
    const RowPoint at = row_point(t, nsub);
    const double tau = at.tau;
    TermCache &tc = term_cache();

    tc.pos_poly[0] = 1.0;
    tc.vel_poly[1] = 1.0;

    if (!(tau == tc.pos_poly[1])) {
        tc.pos_poly[1] = tau;
        tc.num_pos = 2;
        tc.num_vel = 3;
        tc.two_tau = tau + tau;
    }

    if (tc.num_pos < n) {
        // The two previous terms travel in registers, not through memory.
        double p2 = tc.pos_poly[tc.num_pos - 2], p1 = tc.pos_poly[tc.num_pos - 1];
        for (int k = tc.num_pos; k < n; ++k) {
            const double p = tc.two_tau * p1 - p2;
            tc.pos_poly[k] = p;
            p2 = p1;
            p1 = p;
        }
        tc.num_pos = n;
    }

    const double *block = coeffs + first + static_cast<std::ptrdiff_t>(at.sub) * ncomp * n;
    if (!rates) {
        sum_row(block, n, ncomp, tc.pos_poly, nullptr, 0.0, result);
        return;
    }

    const double f = (nsub + nsub) / period;
    tc.vel_poly[2] = tc.two_tau + tc.two_tau;
    if (tc.num_vel < n) {
        double v2 = tc.vel_poly[tc.num_vel - 2], v1 = tc.vel_poly[tc.num_vel - 1];
        for (int k = tc.num_vel; k < n; ++k) {
            const double v = tc.two_tau * v1 + tc.pos_poly[k - 1] + tc.pos_poly[k - 1] - v2;
            tc.vel_poly[k] = v;
            v2 = v1;
            v1 = v;
        }
        tc.num_vel = n;
    }
    sum_row(block, n, ncomp, tc.pos_poly, tc.vel_poly, f, result);
}

// A layout row can be evaluated safely: its coefficient count fits the
// caches and every coefficient lies inside the record.
VELKAR_ALWAYS_INLINE bool row_is_sound(const int32_t row[3], int ncomp) {
    const int64_t p = row[0], n = row[1], s = row[2];
    if (n < 1 || n > JPL_MAX_CHEB_TERMS || s < 1 || p < 1) return false;
    return (p - 1) + s * ncomp * n <= JPL_RECORD_DOUBLES;
}

// The Earth from the Earth-Moon barycentre and the geocentric Moon (one
// component, AU or AU/day): the barycentre less the Moon's share of the
// Earth-Moon distance.
VELKAR_ALWAYS_INLINE double earth_from(double emb, double moon, double earth_moon_ratio) {
    return emb - moon / (1.0 + earth_moon_ratio);
}

VELKAR_ALWAYS_INLINE void evaluate_image_row(const JPLEphemType *img, int record, int row,
                                             int ncomp, double t, double period, bool rates,
                                             double *result) {
    const int32_t *r = img->layout[row];
    evaluate_row(img->records[record], r[0] - 1, t, period, r[1], ncomp, r[2], rates, result);
}

// The Sun, the Earth-Moon barycentre and the geocentric Moon of record
// `record` at t, with rates, per day: the three rows of the Earth's state.
// The Sun and the barycentre usually share their sub-intervals and so
// their normalised time, and the Moon has its own; the two sets of terms
// then are built side by side, each by the same recurrences as the term
// caches use, and the caches are left holding the Moon's terms, as after
// evaluating the three rows one after another.  Otherwise the rows go
// through the caches one after another.
VELKAR_ALWAYS_INLINE void earth_rows(const JPLEphemType *img, int record, double t, double sun[6],
                                     double emb[6], double moon[6]) {
    const int32_t *rs = img->layout[SUN], *re = img->layout[EMB], *rm = img->layout[MOON];
    const double period = img->recordDays;
    const RowPoint ps = row_point(t, rs[2]), pe = row_point(t, re[2]), pm = row_point(t, rm[2]);
    if (!(ps.tau == pe.tau) || ps.tau == pm.tau) {
        evaluate_image_row(img, record, SUN, 3, t, period, true, sun);
        evaluate_image_row(img, record, EMB, 3, t, period, true, emb);
        evaluate_image_row(img, record, MOON, 3, t, period, true, moon);
        return;
    }
    const int ns = rs[1] > re[1] ? rs[1] : re[1];
    const int nm = rm[1];
    const int n = ns > nm ? ns : nm;
    double p_s[JPL_MAX_CHEB_TERMS], v_s[JPL_MAX_CHEB_TERMS];
    double p_m[JPL_MAX_CHEB_TERMS], v_m[JPL_MAX_CHEB_TERMS];
    const double two_s = ps.tau + ps.tau, two_m = pm.tau + pm.tau;
    p_s[0] = p_m[0] = 1.0;
    p_s[1] = ps.tau;
    p_m[1] = pm.tau;
    v_s[1] = v_m[1] = 1.0;  // element 0 of the derivatives is never read
    v_s[2] = two_s + two_s;
    v_m[2] = two_m + two_m;
    for (int k = 2; k < n; ++k) {
        p_s[k] = two_s * p_s[k - 1] - p_s[k - 2];
        p_m[k] = two_m * p_m[k - 1] - p_m[k - 2];
        if (k >= 3) {
            v_s[k] = two_s * v_s[k - 1] + p_s[k - 1] + p_s[k - 1] - v_s[k - 2];
            v_m[k] = two_m * v_m[k - 1] + p_m[k - 1] + p_m[k - 1] - v_m[k - 2];
        }
    }
    auto block = [&](const int32_t *r, int sub) {
        return img->records[record] + (r[0] - 1) + static_cast<std::ptrdiff_t>(sub) * 3 * r[1];
    };
    sum_row(block(rs, ps.sub), rs[1], 3, p_s, v_s, (rs[2] + rs[2]) / period, sun);
    sum_row(block(re, pe.sub), re[1], 3, p_s, v_s, (re[2] + re[2]) / period, emb);
    sum_row(block(rm, pm.sub), rm[1], 3, p_m, v_m, (rm[2] + rm[2]) / period, moon);

    // The caches as the Moon's evaluation leaves them.
    TermCache &tc = term_cache();
    tc.num_pos = nm > 2 ? nm : 2;
    tc.num_vel = nm > 3 ? nm : 3;
    for (int k = 0; k < tc.num_pos; ++k) tc.pos_poly[k] = p_m[k];
    for (int k = 1; k < tc.num_vel; ++k) tc.vel_poly[k] = v_m[k];
    tc.two_tau = two_m;
}

}  // namespace

}  // namespace velkar::ephemeris

#endif
