// Sines and cosines of four angles at once, for the long modern series.
// Internal.
//
// The same method and polynomials as the two-angle kernel of
// records/trig.h (nearest multiple of pi/2, three-part reduction with the
// rounding error carried, polynomials in r^2, quadrant fix-up), on four
// lanes: with AVX2 one 256-bit register, otherwise two 128-bit halves.
// Every lane rounds exactly as the two-angle kernel does, so a lane gives
// the same bits as sincos2 would for its angle.  Angles beyond the fast
// range, infinities and NaN go to the mathematics library lane by lane.
#ifndef VELKAR_MODERN_TRIG4_H
#define VELKAR_MODERN_TRIG4_H

#include <cmath>

#include "records/isa.h"

// The four-lane values only pass between always-inlined functions of one
// build, so the calling convention of 32-byte vectors never matters.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace velkar_modern {

typedef double V4 __attribute__((vector_size(32), aligned(32)));
typedef long long V4I __attribute__((vector_size(32), aligned(32)));
typedef unsigned long long V4U __attribute__((vector_size(32), aligned(32)));

VELKAR_ALWAYS_INLINE V4 splat(double v) { return V4{v, v, v, v}; }

// s, c = sin x, cos x, lane by lane.
VELKAR_ALWAYS_INLINE void sincos4(V4 x, V4 &s, V4 &c) {
    const V4 two_over_pi = splat(0.6366197723675814);
    const V4 rounder = splat(6755399441055744.0);  // 1.5 * 2^52
    const V4 pio2_1 = splat(0x1.921fb544p+0);
    const V4 pio2_2 = splat(0x1.0b4611a6p-34);
    const V4 pio2_3 = splat(0x1.3198a2e037073p-69);
    const V4 one = splat(1.0), half = splat(0.5);

    const V4 y = x * two_over_pi + rounder;
    const V4 k = y - rounder;
    const V4U q = (V4U)y;

    const V4 a = x - k * pio2_1;
    const V4 b = -(k * pio2_2);
    const V4 t = a + b;
    const V4 bv = t - a;
    const V4 av = t - bv;
    const V4 e = (a - av) + (b - bv);
    const V4 w = k * pio2_3;
    const V4 r = t - w;
    const V4 rr = ((t - r) - w) + e;

    const V4 z = r * r;
    const V4 z2 = z * z;
    const V4 z4 = z2 * z2;
    const V4 ps = ((splat(-0.16666666666666666) + z * splat(0.008333333333333331)) +
                   z2 * (splat(-0.00019841269841265063) + z * splat(2.7557319219337312e-06))) +
                  z4 * ((splat(-2.5052106231802837e-08) + z * splat(1.6058531516797758e-10)) +
                        z2 * splat(-7.586691094197958e-13));
    const V4 sn = r + ((r * z) * ps + rr * (one - half * z));
    const V4 pc = ((splat(0.041666666666666664) + z * splat(-0.0013888888888887398)) +
                   z2 * (splat(2.480158729876456e-05) + z * splat(-2.7557317271145144e-07))) +
                  z4 * (splat(2.087614614655861e-09) + z * splat(-1.1382623647474604e-11));
    const V4 hz = half * z;
    const V4 one_hz = one - hz;
    const V4 cn = one_hz + (((one - one_hz) - hz) + (z2 * pc - r * rr));

    const V4U odd = -(q & 1);
    const V4U sin_sign = (q & 2) << 62;
    const V4U cos_sign = ((q + 1) & 2) << 62;
    const V4U swap = ((V4U)sn ^ (V4U)cn) & odd;
    V4U s_bits = ((V4U)sn ^ swap) ^ sin_sign;
    V4U c_bits = ((V4U)cn ^ swap) ^ cos_sign;

    const V4 ax = (V4)((V4U)x & 0x7fffffffffffffffULL);
    const V4U tiny = (V4U)(ax < splat(0x1p-27));
    s_bits = (s_bits & ~tiny) | ((V4U)x & tiny);
    c_bits = (c_bits & ~tiny) | ((V4U)one & tiny);
    s = (V4)s_bits;
    c = (V4)c_bits;
    const V4I fast = ax <= splat(1.0e5);  // false for NaN
    if (__builtin_expect(!(fast[0] & fast[1] & fast[2] & fast[3]), 0)) {
        for (int i = 0; i < 4; ++i) {
            if (!fast[i]) {
                s[i] = std::sin(x[i]);
                c[i] = std::cos(x[i]);
            }
        }
    }
}

}  // namespace velkar_modern

#pragma GCC diagnostic pop

#endif
