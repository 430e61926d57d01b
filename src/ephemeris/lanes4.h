// Chebyshev evaluation on four lanes: the terms of four normalised times
// and the three-component sums of four blocks, each lane by the arithmetic
// of chebyshev.h's one-date functions.  Internal to the library; always
// inlined, with internal linkage (see chebyshev.h).
#ifndef VELKAR_EPHEMERIS_LANES4_H
#define VELKAR_EPHEMERIS_LANES4_H

#include <cstddef>
#include <cstdint>

#include "ephemeris/chebyshev.h"
#include "math/lanes.h"
#include "support/isa.h"
#include "velkar.h"

namespace velkar::ephemeris {

namespace {

typedef velkar::math::Lanes<4> V4;

// The Chebyshev terms of four lanes' normalised times up to degree n - 1,
// by the recurrences of the term caches; with rates (v not null) their
// derivatives too, in the same pass.
VELKAR_ALWAYS_INLINE void terms4(const V4 &tau, int n, V4 *p, V4 *v) {
    const V4 two = tau + tau;
    const V4 one = velkar::math::splat<V4>(1.0);
    p[0] = one;
    p[1] = tau;
    V4 p2 = one, p1 = tau;
    if (v == nullptr) {
        for (int k = 2; k < n; ++k) {
            const V4 pk = two * p1 - p2;
            p[k] = pk;
            p2 = p1;
            p1 = pk;
        }
        return;
    }
    v[1] = one;
    v[2] = two + two;
    V4 v2 = one, v1 = v[2];
    for (int k = 2; k < n; ++k) {
        if (k >= 3) {
            const V4 vk = two * v1 + p1 + p1 - v2;  // p1 = p[k - 1]
            v[k] = vk;
            v2 = v1;
            v1 = vk;
        }
        const V4 pk = two * p1 - p2;
        p[k] = pk;
        p2 = p1;
        p1 = pk;
    }
}

// The terms and derivatives of two sets of normalised times side by side
// (their chains of products overlap), each as terms4 gives it.
VELKAR_ALWAYS_INLINE void terms4_pair(const V4 &tau_a, int n_a, V4 *pa, V4 *va, const V4 &tau_b,
                                      int n_b, V4 *pb, V4 *vb) {
    const V4 one = velkar::math::splat<V4>(1.0);
    const V4 two_a = tau_a + tau_a, two_b = tau_b + tau_b;
    pa[0] = pb[0] = one;
    pa[1] = tau_a;
    pb[1] = tau_b;
    va[1] = vb[1] = one;
    va[2] = two_a + two_a;
    vb[2] = two_b + two_b;
    const int n = n_a > n_b ? n_a : n_b;
    for (int k = 2; k < n; ++k) {
        if (k >= 3) {
            va[k] = two_a * va[k - 1] + pa[k - 1] + pa[k - 1] - va[k - 2];
            vb[k] = two_b * vb[k - 1] + pb[k - 1] + pb[k - 1] - vb[k - 2];
        }
        pa[k] = two_a * pa[k - 1] - pa[k - 2];
        pb[k] = two_b * pb[k - 1] - pb[k - 2];
    }
}

// Where each lane's row block starts and its normalised time.
VELKAR_ALWAYS_INLINE V4 place4(const JPLEphemType *img, const int rec[4], const double t[4],
                               int row, const double *block[4]) {
    const int32_t *r = img->layout[row];
    V4 tau;
    for (int l = 0; l < 4; ++l) {
        const RowPoint at = row_point(t[l], r[2]);
        tau[l] = at.tau;
        block[l] =
            img->records[rec[l]] + (r[0] - 1) + static_cast<std::ptrdiff_t>(at.sub) * 3 * r[1];
    }
    return tau;
}

// sum_row for three components on four lanes: values into out[0..2] and,
// with rates (v not null), rates times f into out[3..5].
VELKAR_ALWAYS_INLINE void sums4(const double *const block[4], int n, const V4 *p, const V4 *v,
                                double f, V4 *out) {
    V4 s0 = {}, s1 = {}, s2 = {}, r0 = {}, r1 = {}, r2 = {};
    const bool shared = block[0] == block[1] && block[0] == block[2] && block[0] == block[3];
    // The lanes' coefficients of degree k, component c.
#define VELKAR_LANES_AT(c, k)                                                         \
    (shared ? V4{block[0][(c)*n + (k)], block[0][(c)*n + (k)], block[0][(c)*n + (k)], \
                 block[0][(c)*n + (k)]}                                               \
            : V4{block[0][(c)*n + (k)], block[1][(c)*n + (k)], block[2][(c)*n + (k)], \
                 block[3][(c)*n + (k)]})
    if (v == nullptr) {
        for (int k = n - 1; k >= 0; --k) {
            s0 += p[k] * VELKAR_LANES_AT(0, k);
            s1 += p[k] * VELKAR_LANES_AT(1, k);
            s2 += p[k] * VELKAR_LANES_AT(2, k);
        }
    } else {
        for (int k = n - 1; k >= 1; --k) {
            const V4 a0 = VELKAR_LANES_AT(0, k), a1 = VELKAR_LANES_AT(1, k),
                     a2 = VELKAR_LANES_AT(2, k);
            s0 += p[k] * a0;
            s1 += p[k] * a1;
            s2 += p[k] * a2;
            r0 += v[k] * a0;
            r1 += v[k] * a1;
            r2 += v[k] * a2;
        }
        s0 += p[0] * VELKAR_LANES_AT(0, 0);
        s1 += p[0] * VELKAR_LANES_AT(1, 0);
        s2 += p[0] * VELKAR_LANES_AT(2, 0);
        out[3] = f * r0;
        out[4] = f * r1;
        out[5] = f * r2;
    }
#undef VELKAR_LANES_AT
    out[0] = s0;
    out[1] = s1;
    out[2] = s2;
}

}  // namespace

}  // namespace velkar::ephemeris

#endif
