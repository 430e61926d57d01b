// Sines and cosines of four (or eight) angles at once, for the long modern
// series.
// Internal.
//
// The same method and polynomials as the two-angle kernel of
// math/trig.h (nearest multiple of pi/2, three-part reduction with the
// rounding error carried, polynomials in r^2, quadrant fix-up), on four
// lanes: with AVX2 one 256-bit register, otherwise two 128-bit halves.
// Every lane rounds exactly as the two-angle kernel does, so a lane gives
// the same bits as sincos2 would for its angle.  Angles beyond the fast
// range, infinities and NaN go to the mathematics library lane by lane.
#ifndef VELKAR_MATH_TRIG4_H
#define VELKAR_MATH_TRIG4_H

#include <cmath>

#include "support/isa.h"

// The four-lane values only pass between always-inlined functions of one
// build, so the calling convention of 32-byte vectors never matters.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace velkar_modern {

typedef double V4 __attribute__((vector_size(32)));
typedef long long V4I __attribute__((vector_size(32)));
typedef unsigned long long V4U __attribute__((vector_size(32)));
typedef double V8 __attribute__((vector_size(64)));
typedef long long V8I __attribute__((vector_size(64)));
typedef unsigned long long V8U __attribute__((vector_size(64)));

// The integer vectors of the same shape as a vector of doubles.
template <typename V>
struct Lanes;
template <>
struct Lanes<V4> {
    typedef V4I I;
    typedef V4U U;
    static constexpr int N = 4;
};
template <>
struct Lanes<V8> {
    typedef V8I I;
    typedef V8U U;
    static constexpr int N = 8;
};

VELKAR_ALWAYS_INLINE V4 splat(double v) { return V4{v, v, v, v}; }
template <typename V>
VELKAR_ALWAYS_INLINE V splat_as(double v) {
    V r = {};
    return r + v;
}

// s, c = sin x, cos x, lane by lane (four or eight lanes).  With checked
// false the caller guarantees |x| <= 1e5 in every lane (finite): the lanes
// skip the tests for tiny angles (below 2^-27 the polynomials give
// sin x = x and cos x = 1 to within rounding anyway) and for angles beyond
// the fast range.
template <bool checked = true, typename V>
VELKAR_ALWAYS_INLINE void sincos_lanes(V x, V &s, V &c) {
    typedef typename Lanes<V>::U VU;
    typedef typename Lanes<V>::I VI;
    const V rounder = splat_as<V>(6755399441055744.0);  // 1.5 * 2^52
    const V one = splat_as<V>(1.0), half = splat_as<V>(0.5);

    // 1. Nearest multiple of pi/2 and the quadrant.
    const V y = x * 0.6366197723675814 + rounder;
    const V k = y - rounder;
    const VU q = (VU)y;

    // 2. r + rr = x - k pi/2, pi/2 in three parts.
    const V a = x - k * 0x1.921fb544p+0;
    const V b = -(k * 0x1.0b4611a6p-34);
    const V t = a + b;
    const V bv = t - a;
    const V av = t - bv;
    const V e = (a - av) + (b - bv);
    const V w = k * 0x1.3198a2e037073p-69;
    const V r = t - w;
    const V rr = ((t - r) - w) + e;

    // 3. The two series in z = r^2.
    const V z = r * r;
    const V z2 = z * z;
    const V z4 = z2 * z2;
    const V ps =
        ((-0.16666666666666666 + z * 0.008333333333333331) +
         z2 * (-0.00019841269841265063 + z * 2.7557319219337312e-06)) +
        z4 * ((-2.5052106231802837e-08 + z * 1.6058531516797758e-10) + z2 * -7.586691094197958e-13);
    const V sn = r + ((r * z) * ps + rr * (one - half * z));
    const V pc = ((0.041666666666666664 + z * -0.0013888888888887398) +
                  z2 * (2.480158729876456e-05 + z * -2.7557317271145144e-07)) +
                 z4 * (2.087614614655861e-09 + z * -1.1382623647474604e-11);
    const V hz = half * z;
    const V one_hz = one - hz;
    const V cn = one_hz + (((one - one_hz) - hz) + (z2 * pc - r * rr));

    // 4. Quadrant.
    const VU odd = -(q & 1);
    const VU sin_sign = (q & 2) << 62;
    const VU cos_sign = ((q + 1) & 2) << 62;
    const VU swap = ((VU)sn ^ (VU)cn) & odd;
    VU s_bits = ((VU)sn ^ swap) ^ sin_sign;
    VU c_bits = ((VU)cn ^ swap) ^ cos_sign;
    if (!checked) {
        s = (V)s_bits;
        c = (V)c_bits;
        return;
    }

    const V ax = (V)((VU)x & 0x7fffffffffffffffULL);
    const VU tiny = (VU)(ax < 0x1p-27);
    s_bits = (s_bits & ~tiny) | ((VU)x & tiny);
    c_bits = (c_bits & ~tiny) | ((VU)one & tiny);
    s = (V)s_bits;
    c = (V)c_bits;
    const VI fast = ax <= 1.0e5;  // false for NaN
    long long all = -1;
    for (int i = 0; i < Lanes<V>::N; ++i) all &= fast[i];
    if (__builtin_expect(!all, 0)) {
        for (int i = 0; i < Lanes<V>::N; ++i) {
            if (!fast[i]) {
                s[i] = std::sin(x[i]);
                c[i] = std::cos(x[i]);
            }
        }
    }
}

template <bool checked = true>
VELKAR_ALWAYS_INLINE void sincos4(V4 x, V4 &s, V4 &c) {
    sincos_lanes<checked>(x, s, c);
}

}  // namespace velkar_modern

#pragma GCC diagnostic pop

#endif
