// Sine and cosine of two angles at once, for the library's own series and
// rotations.  Internal.
//
// The places evaluate a dozen sines and cosines per date (the five
// fundamental arguments of the nutation series, the three angles of each of
// the precession and nutation rotations, the anomalies of the TDB - TT
// series).  A call into the mathematics library costs about sixty cycles
// each; here both angles of a pair share one instruction stream in the two
// lanes of a 128-bit register, which costs about as much as one such call.
//
// Method, per lane:
//  1. k = x * (2/pi) rounded to the nearest integer (by adding and taking
//     away 1.5 * 2^52, which leaves k's low bits, the quadrant, in the
//     register's low bits).
//  2. r + rr = x - k * pi/2, with pi/2 split into three parts: the first
//     two carry 33 bits each so that k times them is exact, the rounding
//     error of the second subtraction is recovered exactly (two-sum), and
//     the third part's product is rounded once.  |r| <= pi/4.
//  3. sin and cos of r + rr from polynomials in r^2 (below), evaluated in
//     Estrin's form,
//     the leading 1 - r^2/2 of the cosine with its rounding error carried,
//     and rr entering through sin(r + rr) = sin r + rr cos r.
//  4. The quadrant swaps and negates the two results.
//
// Accuracy: below one unit in the last place for |x| <= FAST_LIMIT (the
// test measures it against extended-precision sines and cosines); the
// result is usually the correctly rounded one.  |x| < 2^-27 gives sin x = x
// (keeping the sign of zero) and cos x = 1, both correctly rounded.  Larger
// angles, infinities and NaN go to the mathematics library.
//
// The vector types are the compiler's generic vector extension: on x86-64
// each operation is one SSE2 instruction; elsewhere the compiler splits it
// into the same scalar operations, with the same results.  Round-to-nearest
// is assumed, as everywhere in the library.
#ifndef VELKAR_MATH_TRIG_H
#define VELKAR_MATH_TRIG_H

#include <cmath>

namespace velkar_detail {

namespace trig {

typedef double V2 __attribute__((vector_size(16)));
typedef long long V2I __attribute__((vector_size(16)));           // lane masks
typedef unsigned long long V2U __attribute__((vector_size(16)));  // lane bits

// Angles up to this size (radians) take the fast path: k stays below 2^16,
// so k times each 33-bit part of pi/2 is exact.
constexpr V2 FAST_LIMIT = {1.0e5, 1.0e5};
constexpr V2 TINY = {0x1p-27, 0x1p-27};

constexpr V2 TWO_OVER_PI = {0.6366197723675814, 0.6366197723675814};
constexpr V2 ROUNDER = {6755399441055744.0, 6755399441055744.0};  // 1.5 * 2^52

// pi/2 = PIO2_1 + PIO2_2 + PIO2_3 + (about 1e-37).
constexpr V2 PIO2_1 = {0x1.921fb544p+0, 0x1.921fb544p+0};
constexpr V2 PIO2_2 = {0x1.0b4611a6p-34, 0x1.0b4611a6p-34};
constexpr V2 PIO2_3 = {0x1.3198a2e037073p-69, 0x1.3198a2e037073p-69};

// Polynomial coefficients (Chebyshev fits on [0, (pi/4)^2], near-minimax):
// sin r = r + r z (S3 + S5 z + ... + S15 z^6), error below 0.06 unit in
// the last place; cos r = 1 - z/2 + z^2 (C4 + C6 z + ... + C14 z^5), below
// 0.01 unit; z = r^2.
constexpr V2 S3 = {-0.16666666666666666, -0.16666666666666666};
constexpr V2 S5 = {0.008333333333333331, 0.008333333333333331};
constexpr V2 S7 = {-0.00019841269841265063, -0.00019841269841265063};
constexpr V2 S9 = {2.7557319219337312e-06, 2.7557319219337312e-06};
constexpr V2 S11 = {-2.5052106231802837e-08, -2.5052106231802837e-08};
constexpr V2 S13 = {1.6058531516797758e-10, 1.6058531516797758e-10};
constexpr V2 S15 = {-7.586691094197958e-13, -7.586691094197958e-13};
constexpr V2 C4 = {0.041666666666666664, 0.041666666666666664};
constexpr V2 C6 = {-0.0013888888888887398, -0.0013888888888887398};
constexpr V2 C8 = {2.480158729876456e-05, 2.480158729876456e-05};
constexpr V2 C10 = {-2.7557317271145144e-07, -2.7557317271145144e-07};
constexpr V2 C12 = {2.087614614655861e-09, 2.087614614655861e-09};
constexpr V2 C14 = {-1.1382623647474604e-11, -1.1382623647474604e-11};

constexpr V2 ONE = {1.0, 1.0};
constexpr V2 HALF = {0.5, 0.5};

}  // namespace trig

// The sines and cosines of two angles.
struct SinCos2 {
    double sin0, cos0, sin1, cos1;
};

// sin and cos of the two angles x0, x1 (radians).  The results come back
// in registers: an array written here and read back by halves would cost
// the reader a stalled load.
__attribute__((always_inline)) inline SinCos2 sincos2(double x0, double x1) {
    using namespace trig;
    const V2 x = {x0, x1};

    // 1. Nearest multiple of pi/2 and the quadrant.
    const V2 y = x * TWO_OVER_PI + ROUNDER;
    const V2 k = y - ROUNDER;
    const V2U q = (V2U)y;  // the bits of y; a vector cast reinterprets

    // 2. r + rr = x - k pi/2.
    const V2 a = x - k * PIO2_1;  // exact
    const V2 b = -(k * PIO2_2);   // exact
    const V2 t = a + b;
    const V2 bv = t - a;
    const V2 av = t - bv;
    const V2 e = (a - av) + (b - bv);  // t + e = a + b exactly
    const V2 w = k * PIO2_3;
    const V2 r = t - w;
    const V2 rr = ((t - r) - w) + e;

    // 3. The two series in z = r^2.
    const V2 z = r * r;
    const V2 z2 = z * z;
    const V2 z4 = z2 * z2;
    const V2 ps = ((S3 + z * S5) + z2 * (S7 + z * S9)) + z4 * ((S11 + z * S13) + z2 * S15);
    const V2 sn = r + ((r * z) * ps + rr * (ONE - HALF * z));
    const V2 pc = ((C4 + z * C6) + z2 * (C8 + z * C10)) + z4 * (C12 + z * C14);
    const V2 hz = HALF * z;
    const V2 one_hz = ONE - hz;
    const V2 cn = one_hz + (((ONE - one_hz) - hz) + (z2 * pc - r * rr));

    // 4. Quadrant: odd quadrants swap sine and cosine; the sine is negated
    // in quadrants 2 and 3, the cosine in quadrants 1 and 2.
    const V2U odd = -(q & 1);  // all ones in an odd quadrant
    const V2U sin_sign = (q & 2) << 62;
    const V2U cos_sign = ((q + 1) & 2) << 62;
    const V2U swap = ((V2U)sn ^ (V2U)cn) & odd;
    V2U s_bits = ((V2U)sn ^ swap) ^ sin_sign;
    V2U c_bits = ((V2U)cn ^ swap) ^ cos_sign;

    // Tiny angles, then what the fast path does not take.
    const V2 ax = (V2)((V2U)x & 0x7fffffffffffffffULL);
    const V2U tiny = (V2U)(ax < TINY);
    s_bits = (s_bits & ~tiny) | ((V2U)x & tiny);
    c_bits = (c_bits & ~tiny) | ((V2U)ONE & tiny);
    const V2 sv = (V2)s_bits, cv = (V2)c_bits;
    SinCos2 out = {sv[0], cv[0], sv[1], cv[1]};
    const V2I fast = ax <= FAST_LIMIT;  // false for NaN
    if (__builtin_expect(!(fast[0] & fast[1]), 0)) {
        if (!fast[0]) {
            out.sin0 = std::sin(x0);
            out.cos0 = std::cos(x0);
        }
        if (!fast[1]) {
            out.sin1 = std::sin(x1);
            out.cos1 = std::cos(x1);
        }
    }
    return out;
}

// *s, *c = sin(x), cos(x) (radians), as sincos2 gives them.
__attribute__((always_inline)) inline void sincos1(double x, double *s, double *c) {
    const SinCos2 r = sincos2(x, 0.0);
    *s = r.sin0;
    *c = r.cos0;
}

}  // namespace velkar_detail

#endif
