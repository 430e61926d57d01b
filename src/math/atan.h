// The library's arc tangent of y / x in the quadrant of (x, y), for the
// right ascension and declination of the places.  Internal.
//
// A call into the mathematics library's atan2 costs about a hundred cycles
// and cannot be spread over the lanes of a vector; the star places take
// two per star.  This one is a handful of additions, one division and a
// polynomial, written so that the four-star lanes of the batch places
// (batch/star_lanes.inc) repeat it operation for operation.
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
// argument is not a number, the mathematics library answers.
//
// Round-to-nearest is assumed, as everywhere in the library.
#ifndef VELKAR_MATH_ATAN_H
#define VELKAR_MATH_ATAN_H

#include <cmath>

namespace velkar_detail {

namespace atan_consts {

// Q(s), s = v^2, for atan(v) = v + v s Q(s): a Chebyshev fit on
// [0, 0.44^2], relative error of the sum below 0.04 unit in the last place.
constexpr double Q0 = -0x1.5555555555555p-2;
constexpr double Q1 = 0x1.99999999998abp-3;
constexpr double Q2 = -0x1.2492492483e71p-3;
constexpr double Q3 = 0x1.c71c71bc3692ep-4;
constexpr double Q4 = -0x1.745d152219b65p-4;
constexpr double Q5 = 0x1.3b137189b8891p-4;
constexpr double Q6 = -0x1.110c589b5ce8dp-4;
constexpr double Q7 = 0x1.e16b08afba0d9p-5;
constexpr double Q8 = -0x1.ab35d4f2f5d98p-5;
constexpr double Q9 = 0x1.6f6fb3f6cee36p-5;
constexpr double Q10 = -0x1.0e1499611b408p-5;
constexpr double Q11 = 0x1.deee8d44e682fp-7;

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

// The rounding error of sum = a + b: a + b = sum + the result, exactly.
__attribute__((always_inline)) inline double two_sum_error(double a, double b, double sum) {
    const double bv = sum - a;
    return (a - (sum - bv)) + (b - bv);
}

// The arc tangent of y / x in the quadrant of (x, y), radians in [-pi, pi],
// as std::atan2 defines it.
__attribute__((always_inline)) inline double atan2_quick(double y, double x) {
    using namespace atan_consts;
    const double ax = std::fabs(x), ay = std::fabs(y);
    const bool swap = ay > ax;
    const double num = swap ? ax : ay;
    const double den = swap ? ay : ax;
    // false for a zero, tiny, huge or infinite den and for NaN.
    if (__builtin_expect(!(den >= DEN_LOW && den <= DEN_HIGH && num <= den), 0))
        return std::atan2(y, x);

    // 2. The reduction.
    const double num16 = num * 16.0;
    const bool mid = num16 >= den * 7.0;
    const bool high = num16 >= den * 11.0;
    const double n = high ? num - den : (mid ? 2.0 * num - den : num);
    const double d = high ? num + den : (mid ? 2.0 * den + num : den);
    const double c_hi = high ? PIO4_HI : (mid ? ATAN_HALF_HI : 0.0);
    const double c_lo = high ? PIO4_LO : (mid ? ATAN_HALF_LO : 0.0);
    const double v = n / d;
    // The rounding error of the division, dv = (n - v d) / d, with v d
    // split exactly in two (Dekker's product): without it, a v just above
    // a power of two whose arc tangent falls just below carries twice its
    // half unit into the result.
    const double p = v * d;
    const double vs = v * SPLIT, ds = d * SPLIT;
    const double vh = vs - (vs - v), dh = ds - (ds - d);
    const double vl = v - vh, dl = d - dh;
    const double pe = (((vh * dh - p) + vh * dl) + vl * dh) + vl * dl;  // v d = p + pe
    const double dv = ((n - p) - pe) / d;                               // n - p exact

    // 3. The series.
    const double s = v * v;
    const double s2 = s * s;
    const double s4 = s2 * s2;
    const double s8 = s4 * s4;
    const double q =
        (((Q0 + s * Q1) + s2 * (Q2 + s * Q3)) + s4 * ((Q4 + s * Q5) + s2 * (Q6 + s * Q7))) +
        s8 * ((Q8 + s * Q9) + s2 * (Q10 + s * Q11));
    // a = a_hi + a_lo, the sum c_hi + v kept with its rounding error;
    // atan(v + dv) = atan(v) + dv / (1 + s) to the order that counts.
    const double a_hi = c_hi + v;
    const double a_lo = two_sum_error(c_hi, v, a_hi) + (c_lo + ((dv - s * dv) + v * (s * q)));

    // 4. The quadrant, b + a or b - a, summed as the two parts were.
    const bool west = x < 0.0;
    const double b_hi = swap ? PIO2_HI : (west ? PI_HI : 0.0);
    const double b_lo = swap ? PIO2_LO : (west ? PI_LO : 0.0);
    const bool minus = swap != west;
    const double sa_hi = minus ? -a_hi : a_hi, sa_lo = minus ? -a_lo : a_lo;
    const double r_hi = b_hi + sa_hi;
    const double r = r_hi + (two_sum_error(b_hi, sa_hi, r_hi) + (b_lo + sa_lo));
    return std::copysign(r, y);
}

}  // namespace velkar_detail

#endif
