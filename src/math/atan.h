// The library's arc tangent of y / x in the quadrant of (x, y), for the
// right ascension and declination of the places.  Internal.
//
// A call into the mathematics library's atan2 costs about a hundred cycles
// and cannot be spread over the lanes of a vector; the star places take
// two per star.  This one is a handful of additions, one division and a
// polynomial, written once for one pair and for lanes of pairs
// (math/lanes.h), so that the lanes of the batch places give each lane
// the bits of one pair.
//
// Method:
//  1. num = min(|x|, |y|), den = max(|x|, |y|): a = atan(num / den) lies in
//     [0, pi/4], and the quadrant of (x, y) gives the result from it.
//  2. a = atan(c) + atan(v) with c = 0 (num / den < 7/16), 1/2 (< 11/16) or
//     1, v = (num - c den) / (den + c num), written as num / den,
//     (2 num - den) / (2 den + num) and (num - den) / (num + den): the
//     numerators are exact (the two terms are within a factor of two of
//     each other), and |v| <= 7/16.  The rounding error of the division is
//     recovered and carried.
//  3. atan(v) = v + v s Q(s), s = v^2, Q a near-minimax fit (below),
//     evaluated in Estrin's form; atan(c) in two parts; a kept as the sum
//     atan(c) + v with its rounding error and the smaller terms.
//  4. The quadrant: pi/2 - a when |y| > |x|, pi minus that when x < 0, the
//     constants again in two parts and the leading sum again with its
//     rounding error, so that a is rounded once, into the result; the sign
//     of y.
//
// Accuracy: below 0.75 unit in the last place (the test measures it
// against extended-precision arc tangents; the mathematics library's own
// worst is 0.52); the two differ for about one argument in 250.
// Where den is zero, below 2^-900 or above 2^900, not finite, or either
// argument is not a number, the mathematics library answers (lane by
// lane).
//
// Round-to-nearest is assumed, as everywhere in the library.
#ifndef VELKAR_MATH_ATAN_H
#define VELKAR_MATH_ATAN_H

#include <cmath>

#include "math/lanes.h"

namespace velkar_detail {

namespace atan_consts {

// Q(s) = Q[0] + Q[1] s + ... + Q[11] s^11, s = v^2, for atan(v) = v +
// v s Q(s): a Chebyshev fit on [0, 0.44^2], relative error of the sum
// below 0.04 unit in the last place.
constexpr double Q[12] = {-0x1.5555555555555p-2, 0x1.99999999998abp-3,  -0x1.2492492483e71p-3,
                          0x1.c71c71bc3692ep-4,  -0x1.745d152219b65p-4, 0x1.3b137189b8891p-4,
                          -0x1.110c589b5ce8dp-4, 0x1.e16b08afba0d9p-5,  -0x1.ab35d4f2f5d98p-5,
                          0x1.6f6fb3f6cee36p-5,  -0x1.0e1499611b408p-5, 0x1.deee8d44e682fp-7};

// atan(1/2), pi/4, pi/2 and pi, each as hi + lo.
constexpr double ATAN_HALF_HI = 0x1.dac670561bb4fp-2;
constexpr double ATAN_HALF_LO = 0x1.a2b7f222f65e2p-56;
constexpr double PIO4_HI = 0x1.921fb54442d18p-1;
constexpr double PIO4_LO = 0x1.1a62633145c07p-55;
constexpr double PIO2_HI = 0x1.921fb54442d18p+0;
constexpr double PIO2_LO = 0x1.1a62633145c07p-54;
constexpr double PI_HI = 0x1.921fb54442d18p+1;
constexpr double PI_LO = 0x1.1a62633145c07p-53;

// The range of den that the quick path takes (3 den times SPLIT stays
// finite).
constexpr double DEN_LOW = 0x1p-900;
constexpr double DEN_HIGH = 0x1p+900;

// 2^27 + 1: splits a double into two halves of 26 bits.
constexpr double SPLIT = 134217729.0;

}  // namespace atan_consts

}  // namespace velkar_detail

namespace velkar {
namespace math {

// The rounding error of sum = a + b: a + b = sum + the result, exactly.
template <typename T>
VELKAR_ALWAYS_INLINE T two_sum_error(T a, T b, T sum) {
    const T bv = sum - a;
    return (a - (sum - bv)) + (b - bv);
}

// The arc tangent of y / x in the quadrant of (x, y), radians in [-pi, pi],
// as std::atan2 defines it, lane by lane; T is a double or Lanes<N>.
template <typename T>
VELKAR_ALWAYS_INLINE T arc_tangent(T y, T x) {
    using namespace velkar_detail::atan_consts;
    typedef Mask<T> M;
    const T ax = abs(x), ay = abs(y);
    const M swap = ay > ax;
    const T num = pick<T>(swap, ax, ay);
    const T den = pick<T>(swap, ay, ax);
    // false for a zero, tiny, huge or infinite den and for NaN.
    const M quick = (den >= splat<T>(DEN_LOW)) & (den <= splat<T>(DEN_HIGH)) & (num <= den);
    if constexpr (is_scalar<T>) {
        if (__builtin_expect(!quick, 0)) return std::atan2(y, x);
    }

    // 2. The reduction.
    const T num16 = num * splat<T>(16.0);
    const M mid = num16 >= den * splat<T>(7.0);
    const M high = num16 >= den * splat<T>(11.0);
    const T n = pick<T>(high, num - den, pick<T>(mid, splat<T>(2.0) * num - den, num));
    const T d = pick<T>(high, num + den, pick<T>(mid, splat<T>(2.0) * den + num, den));
    const T c_hi =
        pick<T>(high, splat<T>(PIO4_HI), pick<T>(mid, splat<T>(ATAN_HALF_HI), splat<T>(0.0)));
    const T c_lo =
        pick<T>(high, splat<T>(PIO4_LO), pick<T>(mid, splat<T>(ATAN_HALF_LO), splat<T>(0.0)));
    const T v = n / d;
    // The rounding error of the division, dv = (n - v d) / d, with v d
    // split exactly in two (Dekker's product): without it, a v just above
    // a power of two whose arc tangent falls just below carries twice its
    // half unit into the result.
    const T p = v * d;
    const T vs = v * splat<T>(SPLIT), ds = d * splat<T>(SPLIT);
    const T vh = vs - (vs - v), dh = ds - (ds - d);
    const T vl = v - vh, dl = d - dh;
    const T pe = (((vh * dh - p) + vh * dl) + vl * dh) + vl * dl;  // v d = p + pe
    const T dv = ((n - p) - pe) / d;                               // n - p exact

    // 3. The series.
    const T s = v * v;
    const T s2 = s * s;
    const T s4 = s2 * s2;
    const T s8 = s4 * s4;
    const T q =
        (((splat<T>(Q[0]) + s * splat<T>(Q[1])) + s2 * (splat<T>(Q[2]) + s * splat<T>(Q[3]))) +
         s4 *
             ((splat<T>(Q[4]) + s * splat<T>(Q[5])) + s2 * (splat<T>(Q[6]) + s * splat<T>(Q[7])))) +
        s8 * ((splat<T>(Q[8]) + s * splat<T>(Q[9])) + s2 * (splat<T>(Q[10]) + s * splat<T>(Q[11])));
    // a = a_hi + a_lo, the sum c_hi + v kept with its rounding error;
    // atan(v + dv) = atan(v) + dv / (1 + s) to the order that counts.
    const T a_hi = c_hi + v;
    const T a_lo = two_sum_error(c_hi, v, a_hi) + (c_lo + ((dv - s * dv) + v * (s * q)));

    // 4. The quadrant, b + a or b - a, summed as the two parts were.
    const M west = x < splat<T>(0.0);
    const T b_hi = pick<T>(swap, splat<T>(PIO2_HI), pick<T>(west, splat<T>(PI_HI), splat<T>(0.0)));
    const T b_lo = pick<T>(swap, splat<T>(PIO2_LO), pick<T>(west, splat<T>(PI_LO), splat<T>(0.0)));
    const M minus = swap ^ west;
    const T sa_hi = pick<T>(minus, -a_hi, a_hi), sa_lo = pick<T>(minus, -a_lo, a_lo);
    const T r_hi = b_hi + sa_hi;
    const T r = r_hi + (two_sum_error(b_hi, sa_hi, r_hi) + (b_lo + sa_lo));
    if constexpr (is_scalar<T>) {
        return std::copysign(r, y);
    } else {
        T out = from_bits<T>((bits_of(r) & 0x7fffffffffffffffULL) |
                             (bits_of(y) & 0x8000000000000000ULL));  // copysign(r, y)
        if (__builtin_expect(!all(quick), 0)) {
            for (int i = 0; i < lane_count<T>; ++i)
                if (!mask_lane(quick, i)) set_lane(out, i, std::atan2(lane(y, i), lane(x, i)));
        }
        return out;
    }
}

}  // namespace math
}  // namespace velkar

namespace velkar_detail {

// The arc tangent of y / x in the quadrant of (x, y), radians in [-pi, pi],
// as std::atan2 defines it.
__attribute__((always_inline)) inline double atan2_quick(double y, double x) {
    return velkar::math::arc_tangent(y, x);
}

}  // namespace velkar_detail

#endif
