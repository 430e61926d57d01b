// The library's sine and cosine, written once for one angle and for lanes
// of angles (math/lanes.h), for its series, rotations and the batch
// places.  Internal.
//
// The places evaluate a dozen sines and cosines per date (the five
// fundamental arguments of the nutation series, the three angles of each of
// the precession and nutation rotations, the anomalies of the TDB - TT
// series), the long modern series hundreds.  A call into the mathematics
// library costs about sixty cycles each and cannot be spread over the
// lanes of a vector; this kernel is a few dozen operations that can.
//
// Method, per lane:
//  1. k = x * (2/pi) rounded to the nearest integer (by adding and taking
//     away 1.5 * 2^52, which leaves k's low bits, the quadrant, in the
//     low bits of the sum).
//  2. r + rr = x - k * pi/2, with pi/2 split into three parts: the first
//     two carry 33 bits each so that k times them is exact, the rounding
//     error of the second subtraction is recovered exactly (two-sum), and
//     the third part's product is rounded once.  |r| <= pi/4.
//  3. sin and cos of r + rr from polynomials in r^2 (below), evaluated in
//     Estrin's form, the leading 1 - r^2/2 of the cosine with its rounding
//     error carried, and rr entering through sin(r + rr) = sin r + rr cos r.
//  4. The quadrant swaps and negates the two results.
//
// Accuracy: below one unit in the last place for |x| <= FAST_LIMIT (the
// test measures it against extended-precision sines and cosines); the
// result is usually the correctly rounded one.  |x| < 2^-27 gives sin x = x
// (keeping the sign of zero) and cos x = 1, both correctly rounded.  Larger
// angles, infinities and NaN go to the mathematics library, lane by lane.
//
// Every lane runs the same operations in the same order as one angle
// does, so a lane gives the bits the one-angle kernel gives for its angle,
// whatever the width and the instruction set.  Round-to-nearest is
// assumed, as everywhere in the library.
#ifndef VELKAR_MATH_SINCOS_H
#define VELKAR_MATH_SINCOS_H

#include <cmath>

#include "math/lanes.h"

namespace velkar {
namespace math {

namespace sincos_consts {

// Angles up to this size (radians) take the fast path: k stays below 2^16,
// so k times each 33-bit part of pi/2 is exact.
constexpr double FAST_LIMIT = 1.0e5;
constexpr double TINY = 0x1p-27;

constexpr double TWO_OVER_PI = 0.6366197723675814;
constexpr double ROUNDER = 6755399441055744.0;  // 1.5 * 2^52

// pi/2 = PIO2_1 + PIO2_2 + PIO2_3 + (about 1e-37).
constexpr double PIO2_1 = 0x1.921fb544p+0;
constexpr double PIO2_2 = 0x1.0b4611a6p-34;
constexpr double PIO2_3 = 0x1.3198a2e037073p-69;

// Polynomial coefficients (Chebyshev fits on [0, (pi/4)^2], near-minimax):
// sin r = r + r z (S[0] + S[1] z + ... + S[6] z^6), error below 0.06 unit
// in the last place; cos r = 1 - z/2 + z^2 (C[0] + C[1] z + ... + C[5]
// z^5), below 0.01 unit; z = r^2.
constexpr double S[7] = {-0.16666666666666666,   0.008333333333333331,    -0.00019841269841265063,
                         2.7557319219337312e-06, -2.5052106231802837e-08, 1.6058531516797758e-10,
                         -7.586691094197958e-13};
constexpr double C[6] = {0.041666666666666664,    -0.0013888888888887398, 2.480158729876456e-05,
                         -2.7557317271145144e-07, 2.087614614655861e-09,  -1.1382623647474604e-11};

}  // namespace sincos_consts

// s, c = sin x, cos x (radians), lane by lane; T is a double or Lanes<N>
// (a double goes through the lanes of a Lanes<2>).
// With checked false the caller guarantees |x| <= FAST_LIMIT in every lane
// (finite): the lanes skip the tests for tiny angles (below 2^-27 the
// polynomials give sin x = x and cos x = 1 to within rounding anyway) and
// for angles beyond the fast range.
template <bool checked = true, typename T>
VELKAR_ALWAYS_INLINE void sin_cos(T x, T &s_out, T &c_out) {
    if constexpr (is_scalar<T>) {
        // One angle goes through the lanes of a 128-bit vector (the second
        // idle): the quadrant's bit operations then stay in the vector
        // registers instead of crossing to the integer ones and back.
        Lanes<2> s, c;
        sin_cos<checked>(Lanes<2>{x, 0.0}, s, c);
        s_out = s[0];
        c_out = c[0];
        return;
    }
    using namespace sincos_consts;
    typedef Bits<T> U;
    const T one = splat<T>(1.0), half = splat<T>(0.5);

    // 1. Nearest multiple of pi/2 and the quadrant.
    const T y = x * splat<T>(TWO_OVER_PI) + splat<T>(ROUNDER);
    const T k = y - splat<T>(ROUNDER);
    const U q = bits_of(y);

    // 2. r + rr = x - k pi/2.
    const T a = x - k * splat<T>(PIO2_1);  // exact
    const T b = -(k * splat<T>(PIO2_2));   // exact
    const T t = a + b;
    const T bv = t - a;
    const T av = t - bv;
    const T e = (a - av) + (b - bv);  // t + e = a + b exactly
    const T w = k * splat<T>(PIO2_3);
    const T r = t - w;
    const T rr = ((t - r) - w) + e;

    // 3. The two series in z = r^2.
    const T z = r * r;
    const T z2 = z * z;
    const T z4 = z2 * z2;
    const T ps =
        ((splat<T>(S[0]) + z * splat<T>(S[1])) + z2 * (splat<T>(S[2]) + z * splat<T>(S[3]))) +
        z4 * ((splat<T>(S[4]) + z * splat<T>(S[5])) + z2 * splat<T>(S[6]));
    const T sn = r + ((r * z) * ps + rr * (one - half * z));
    const T pc =
        ((splat<T>(C[0]) + z * splat<T>(C[1])) + z2 * (splat<T>(C[2]) + z * splat<T>(C[3]))) +
        z4 * (splat<T>(C[4]) + z * splat<T>(C[5]));
    const T hz = half * z;
    const T one_hz = one - hz;
    const T cn = one_hz + (((one - one_hz) - hz) + (z2 * pc - r * rr));

    // 4. Quadrant: odd quadrants swap sine and cosine; the sine is negated
    // in quadrants 2 and 3, the cosine in quadrants 1 and 2.
    const U odd = -(q & 1);  // all ones in an odd quadrant
    const U sin_sign = (q & 2) << 62;
    const U cos_sign = ((q + 1) & 2) << 62;
    const U swap = (bits_of(sn) ^ bits_of(cn)) & odd;
    U s_bits = (bits_of(sn) ^ swap) ^ sin_sign;
    U c_bits = (bits_of(cn) ^ swap) ^ cos_sign;
    if constexpr (!checked) {
        s_out = from_bits<T>(s_bits);
        c_out = from_bits<T>(c_bits);
        return;
    } else {
        // Tiny angles, then what the fast path does not take.
        const T ax = abs(x);
        const U tiny = mask_bits<T>(ax < splat<T>(TINY));
        s_bits = (s_bits & ~tiny) | (bits_of(x) & tiny);
        c_bits = (c_bits & ~tiny) | (bits_of(one) & tiny);
        s_out = from_bits<T>(s_bits);
        c_out = from_bits<T>(c_bits);
        const Mask<T> fast = ax <= splat<T>(FAST_LIMIT);  // false for NaN
        if (__builtin_expect(!all(fast), 0)) {
            for (int i = 0; i < lane_count<T>; ++i)
                if (!mask_lane(fast, i)) {
                    set_lane(s_out, i, std::sin(lane(x, i)));
                    set_lane(c_out, i, std::cos(lane(x, i)));
                }
        }
    }
}

// The sines and cosines of two angles a and b.  For one object the two
// share the lanes of one 128-bit vector, which costs about as much as one
// angle; lanes of objects take them one after the other.  The bits are
// those of sin_cos either way.
template <typename T>
VELKAR_ALWAYS_INLINE void sin_cos_pair(T a, T b, T &sin_a, T &cos_a, T &sin_b, T &cos_b) {
    if constexpr (is_scalar<T>) {
        Lanes<2> s, c;
        sin_cos(Lanes<2>{a, b}, s, c);
        sin_a = s[0];
        cos_a = c[0];
        sin_b = s[1];
        cos_b = c[1];
    } else {
        sin_cos(a, sin_a, cos_a);
        sin_cos(b, sin_b, cos_b);
    }
}

}  // namespace math
}  // namespace velkar

#endif
