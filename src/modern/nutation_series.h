// The IAU 2000A nutation series: 678 lunisolar and 687 planetary terms.
//
// The sines and cosines of the terms' arguments come from products of
// complex numbers rather than from a sine and cosine of each argument.  An
// argument is a sum of small integer multiples of the fundamental
// arguments, so e^{i a} is a product of powers e^{i k phi}: the series takes
// e^{+-i phi} of the 18 fundamental arguments from the sine and cosine
// kernel, then runs a program of products generated with the tables
// (scripts/make_nutation_tables.py) that forms the powers and the partial
// products the terms share, each a complex number in a slot.  A term is then
// one more product, X Y, of two slots.  Four products at a time: the slots
// hold pairs (cosine, sine), four are loaded and transposed into four-lane
// real and imaginary parts, multiplied, and either stored (the program) or
// multiplied by the term's coefficients and added to four-lane running sums
// of longitude and obliquity (the terms), from the last (smallest) terms to
// the first, so that the largest terms are added last; the lanes are added
// at the end.  Every product rounds as (ar br - ai bi, ar bi + ai br); a
// power k carries a few units in the last place, so that a term's sine and
// cosine carry relative errors of some 1e-15, far below what its amplitude
// (at most 8e-5 rad) can show in the sums.
//
// The lunisolar arguments are the Delaunay arguments of the IERS
// Conventions 2010 (eq. 5.43, with the values of l' and D of the series'
// own authors, Mathews, Herring and Buffett 2002); the planetary terms use
// the linear arguments of that series for l, F, D, Omega and the longitude
// of Neptune, and the IERS mean longitudes of the planets (eq. 5.44).
//
// This header holds the series' arithmetic, always inlined and with
// internal linkage, for the units that compile it: nutation_2000a.cpp (the
// baseline build), nutation_2000a_avx2.cpp and nutation_2000a_avx512.cpp.
#ifndef VELKAR_MODERN_NUTATION_SERIES_H
#define VELKAR_MODERN_NUTATION_SERIES_H

#include <cmath>
#include <cstddef>
#include <cstring>

#include "math/lanes.h"
#include "math/sincos.h"
#include "modern/nutation_2000a_tables.h"
#include "support/broadcast.h"
#include "support/constants.h"
#include "support/isa.h"

namespace velkar_modern::series {

using velkar::broadcast::AVX2;
using velkar::broadcast::AVX512;
using velkar::broadcast::BASE;
using velkar::constants::RADIANS_PER_ARCSEC;
using velkar::constants::TWO_PI;

namespace {

using velkar::broadcast::coef_plus;
using velkar::broadcast::coef_times;
using velkar::broadcast::pair_of_pairs;
using velkar::math::splat;

// Four dates, or four terms of one date, side by side.
typedef velkar::math::Lanes<4> V4;

VELKAR_ALWAYS_INLINE V4 load4(const double *p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr double TURNAS = 1296000.0;  // arcseconds in a turn

// 2 pi in two parts: the first with 29 significant bits, the second the
// rest (23 bits), exactly.
constexpr double TWOPI_HI = 0x1.921fb54p+2;
constexpr double TWOPI_LO = TWO_PI - TWOPI_HI;

// x less n whole m = m_hi + m_lo, n = trunc(x / m): std::fmod(x, m), exactly
// (the same bits, zero carrying the sign of x), for |x / m| < 2^21 with m_hi
// of at most 32 significant bits and m_lo of at most 32 (n m_hi and n m_lo
// are then exact, x - n m_hi is exact as x and n m_hi are within a factor
// of two, and the result, a remainder, is a double, so the last subtraction
// is exact too).  The quotient from the reciprocal may be one off near a
// multiple of m; the remainder shows it and is formed again.
template <bool split>
VELKAR_ALWAYS_INLINE double remainder_of(double x, double m_hi, double m_lo, double inv_m) {
    double n = (double)(long long)(x * inv_m);
    double r = split ? (x - n * m_hi) - n * m_lo : x - n * m_hi;
    const double m = m_hi + m_lo;
    if (__builtin_expect(x >= 0.0 ? (r < 0.0 || r >= m) : (r > 0.0 || r <= -m), 0)) {
        // A remainder of the wrong sign: n one too far from zero; one of a
        // turn or more: one too near.
        const double away = x >= 0.0 ? 1.0 : -1.0;
        n += (x >= 0.0) == (r >= 0.0) ? away : -away;
        r = split ? (x - n * m_hi) - n * m_lo : x - n * m_hi;
    }
    return r == 0.0 ? std::copysign(0.0, x) : r;
}

// The fundamental arguments below are at most some 1.8e9 n arcseconds or
// 8500 n radians at n centuries from J2000.0: within 1000 centuries the
// quotients by a turn stay below 2^21 and the remainders are formed as
// above; other dates (and dates that are not numbers) take std::fmod.
VELKAR_ALWAYS_INLINE bool near_dates(double t) { return std::fabs(t) <= 1000.0; }

// An angle given in arcseconds, less whole turns, in radians.
VELKAR_ALWAYS_INLINE double arcsec_turns(double a, bool near) {
    const double r =
        near ? remainder_of<false>(a, TURNAS, 0.0, 1.0 / TURNAS) : std::fmod(a, TURNAS);
    return r * RADIANS_PER_ARCSEC;
}

// An angle in radians less whole turns.
VELKAR_ALWAYS_INLINE double radian_turns(double a, bool near) {
    return near ? remainder_of<true>(a, TWOPI_HI, TWOPI_LO, 1.0 / TWO_PI) : std::fmod(a, TWO_PI);
}

// The same remainders at four angles x (lanes whose dates are all within
// 1000 centuries).  The quotient is truncated by rounding to the nearest
// whole number (adding and taking away 1.5 2^52) and stepping one towards
// zero where that went away from zero; a lane whose remainder shows the
// quotient one off is formed again by remainder_of.  The remainders are
// fmod's, so they are the one-date series' bits.
template <bool split>
VELKAR_ALWAYS_INLINE V4 remainder_lanes(V4 x, double m_hi, double m_lo, double inv_m) {
    typedef velkar::math::Mask<V4> M;
    typedef velkar::math::Bits<V4> U;
    const V4 q = x * inv_m;
    const V4 rounder = splat<V4>(6755399441055744.0);
    const V4 k = (q + rounder) - rounder;
    const U one = (U)splat<V4>(1.0);
    const M away_up = (k > q) & (q >= 0.0), away_down = (k < q) & (q < 0.0);
    const V4 n = (k - (V4)(one & (U)away_up)) + (V4)(one & (U)away_down);
    V4 r = split ? (x - n * m_hi) - n * m_lo : x - n * m_hi;
    const double m = m_hi + m_lo;
    const M pos = x >= 0.0;
    const M off = (pos & ((r < 0.0) | (r >= m))) | (~pos & ((r > 0.0) | (r <= -m)));
    if (__builtin_expect((off[0] | off[1] | off[2] | off[3]) != 0, 0)) {
        for (int l = 0; l < 4; ++l)
            if (off[l]) r[l] = remainder_of<split>(x[l], m_hi, m_lo, inv_m);
    }
    // Zeros with the sign of x.
    const U zero = (U)(r == 0.0), sign = (U)splat<V4>(-0.0);
    return (V4)(((U)r & ~zero) | ((U)x & sign & zero));
}

VELKAR_ALWAYS_INLINE V4 arcsec_turns(V4 a, bool) {
    return remainder_lanes<false>(a, TURNAS, 0.0, 1.0 / TURNAS) * RADIANS_PER_ARCSEC;
}

VELKAR_ALWAYS_INLINE V4 radian_turns(V4 a, bool) {
    return remainder_lanes<true>(a, TWOPI_HI, TWOPI_LO, 1.0 / TWO_PI);
}

VELKAR_ALWAYS_INLINE double sum_lanes(V4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }

// Adds four lunisolar terms with sines s and cosines c to the sums; rates:
// whether the terms in t are formed (a zero rate times a finite t adds
// nothing, so terms without them may leave them out).
template <bool rates>
VELKAR_ALWAYS_INLINE void add_lunisolar(int i, V4 &psi, V4 &eps, V4 s, V4 c, V4 t) {
    using namespace velkar_modern;
    if (rates) {
        psi =
            psi + ((load4(LS_PSI_S + i) + load4(LS_PSI_ST + i) * t) * s + load4(LS_PSI_C + i) * c);
        eps =
            eps + ((load4(LS_EPS_C + i) + load4(LS_EPS_CT + i) * t) * c + load4(LS_EPS_S + i) * s);
    } else {
        psi = psi + (load4(LS_PSI_S + i) * s + load4(LS_PSI_C + i) * c);
        eps = eps + (load4(LS_EPS_C + i) * c + load4(LS_EPS_S + i) * s);
    }
}

// Adds four planetary terms with sines s and cosines c to the sums.
// (Always inlined, like everything the series calls, so that each build
// compiles it with its own instruction set.)
VELKAR_ALWAYS_INLINE void add_planetary(int i, V4 &psi, V4 &eps, V4 s, V4 c) {
    using namespace velkar_modern;
    psi = psi + (load4(PL_PSI_S + i) * s + load4(PL_PSI_C + i) * c);
    eps = eps + (load4(PL_EPS_S + i) * s + load4(PL_EPS_C + i) * c);
}

// The real and imaginary parts of four complex values z[idx[k]] (stored as
// pairs), lane by lane.
template <int build>
VELKAR_ALWAYS_INLINE void gather4(const double *z, const unsigned short *off, V4 &re, V4 &im) {
    const char *zb = reinterpret_cast<const char *>(z);
    const V4 a02 = pair_of_pairs<build>(zb + off[0], zb + off[2]);
    const V4 a13 = pair_of_pairs<build>(zb + off[1], zb + off[3]);
    re = __builtin_shufflevector(a02, a13, 0, 4, 2, 6);
    im = __builtin_shufflevector(a02, a13, 1, 5, 3, 7);
}

VELKAR_ALWAYS_INLINE void store4(double *p, V4 v) { std::memcpy(p, &v, sizeof v); }

// The values at J2000.0 of the Delaunay arguments l' and D, arcseconds, in
// two sets.  The IAU 2000A series was fitted with those of its authors
// (Mathews, Herring and Buffett 2002, to 1e-5"); the complementary terms of
// the equation of the equinoxes are given with those of the IERS
// Conventions 2010 (eq. 5.43, from Simon et al. 1994, to 1e-6").  The two
// differ by 2e-6" at most, far below what either sum can show, but each
// computation keeps the values its terms were published with.
struct DelaunayEpochValues {
    double l_prime, d;
};
constexpr DelaunayEpochValues SERIES_ARGUMENTS{1287104.79305, 1072260.70369};
constexpr DelaunayEpochValues IERS_2010_ARGUMENTS{1287104.793048, 1072260.703692};

// The Delaunay arguments l, l', F, D, Omega at t Julian centuries of TT
// from J2000.0 with the epoch values at of l' and D, radians less whole
// turns (IERS Conventions 2010, eq. 5.43).  near: as for arcsec_turns.
template <typename T>
VELKAR_ALWAYS_INLINE void delaunay_arguments(T t, const DelaunayEpochValues &at, T a[5],
                                             bool near) {
    a[0] = arcsec_turns(
        485868.249036 + t * (1717915923.2178 + t * (31.8792 + t * (0.051635 + t * (-0.00024470)))),
        near);
    a[1] = arcsec_turns(
        at.l_prime + t * (129596581.0481 + t * (-0.5532 + t * (0.000136 + t * (-0.00001149)))),
        near);
    a[2] = arcsec_turns(
        335779.526232 + t * (1739527262.8478 + t * (-12.7512 + t * (-0.001037 + t * (0.00000417)))),
        near);
    a[3] = arcsec_turns(
        at.d + t * (1602961601.2090 + t * (-6.3706 + t * (0.006593 + t * (-0.00003169)))), near);
    a[4] = arcsec_turns(
        450160.398036 + t * (-6962890.5431 + t * (7.4722 + t * (0.007702 + t * (-0.00005939)))),
        near);
}

// The eight arguments of the complementary terms of the equation of the
// equinoxes and of the series of the CIO locator s at t Julian centuries of
// TT from J2000.0, radians: the IERS Conventions 2010 Delaunay arguments l,
// l', F, D, Omega (eq. 5.43), the mean longitudes of Venus and the Earth
// and the general precession in longitude p_A (eq. 5.44).
VELKAR_ALWAYS_INLINE void iers_2010_arguments(double t, double fa[8]) {
    const bool near = near_dates(t);
    delaunay_arguments(t, IERS_2010_ARGUMENTS, fa, near);
    fa[5] = radian_turns(3.176146697 + 1021.3285546211 * t, near);
    fa[6] = radian_turns(1.753470314 + 628.3075849991 * t, near);
    fa[7] = (0.02438175 + 0.00000538691 * t) * t;
}

// The 18 fundamental arguments of the series at t Julian centuries of TT
// from J2000.0, radians: l, l', F, D, Omega (lunisolar), then l, F, D,
// Omega of the planetary terms, the mean longitudes of Mercury to Neptune,
// and the general precession in longitude p_A (not reduced).  near: whether
// the date is within 1000 centuries (near_dates).  Also at four dates, all
// near (T a vector of four), lane by lane the same operations.
template <typename T>
VELKAR_ALWAYS_INLINE void fundamental_arguments(T t, T a[18], bool near) {
    T del[5];
    delaunay_arguments(t, SERIES_ARGUMENTS, del, near);
    const T el = del[0], elp = del[1], f = del[2], d = del[3], om = del[4];
    const T al = radian_turns(2.35555598 + 8328.6914269554 * t, near);
    const T af = radian_turns(1.627905234 + 8433.466158131 * t, near);
    const T ad = radian_turns(5.198466741 + 7771.3771468121 * t, near);
    const T aom = radian_turns(2.18243920 - 33.757045 * t, near);
    const T apa = (0.02438175 + 0.00000538691 * t) * t;
    const T alme = radian_turns(4.402608842 + 2608.7903141574 * t, near);
    const T alve = radian_turns(3.176146697 + 1021.3285546211 * t, near);
    const T alea = radian_turns(1.753470314 + 628.3075849991 * t, near);
    const T alma = radian_turns(6.203480913 + 334.06124267 * t, near);
    const T alju = radian_turns(0.599546497 + 52.9690962641 * t, near);
    const T alsa = radian_turns(0.874016757 + 21.3299104960 * t, near);
    const T alur = radian_turns(5.481293872 + 7.4781598567 * t, near);
    const T alne = radian_turns(5.321159000 + 3.8127774000 * t, near);
    const T all[18] = {el,   elp,  f,    d,    om,   al,   af,   ad,   aom,
                       alme, alve, alea, alma, alju, alsa, alur, alne, apa};
    for (int j = 0; j < 18; ++j) a[j] = all[j];
}

// Nutation in longitude and obliquity, units of 0.1 microarcsecond, at t
// Julian centuries of TT from J2000.0, in the given build.
template <int build>
VELKAR_ALWAYS_INLINE void series_body(double t, double *psi, double *eps) {
    using namespace velkar_modern;
    alignas(32) double z[2 * SLOT_COUNT];
    double a[18];
    fundamental_arguments(t, a, near_dates(t));
    const V4 ang[5] = {V4{a[0], a[1], a[2], a[3]}, V4{a[4], a[5], a[6], a[7]},
                       V4{a[8], a[9], a[10], a[11]}, V4{a[12], a[13], a[14], a[15]},
                       V4{a[16], a[17], 0.0, 0.0}};
    // Slot 0 holds 1, slots 1 + 2j and 2 + 2j e^{+i phi_j} and e^{-i phi_j}
    // of the 18 fundamental arguments in the order above (the sines of any
    // date, checked for the fast range: p_A is not reduced); the slots up
    // to BASE_SLOTS are unused.
    z[0] = 1.0;
    z[1] = 0.0;
    for (int g = 0; g < 5; ++g) {
        V4 s, c;
        velkar::math::sin_cos<true>(ang[g], s, c);
        for (int k = 0; k < 4 && 4 * g + k < 18; ++k) {
            const int j = 4 * g + k;
            z[2 + 4 * j] = c[k];
            z[3 + 4 * j] = s[k];
            z[4 + 4 * j] = c[k];
            z[5 + 4 * j] = -s[k];
        }
    }
    for (int j = 2 * 37; j < 2 * BASE_SLOTS; ++j) z[j] = 0.0;
    // The program of products, four at a time; each group writes its four
    // results as pairs of lanes (0, 2) and (1, 3), the order in which the
    // generator numbered their slots.
    for (int p = 0; p < PROD_COUNT; p += 4) {
        V4 ar, ai, br, bi;
        gather4<build>(z, PROD_A + p, ar, ai);
        gather4<build>(z, PROD_B + p, br, bi);
        const V4 re = ar * br - ai * bi, im = ar * bi + ai * br;
        store4(z + 2 * (BASE_SLOTS + p), __builtin_shufflevector(re, im, 0, 4, 2, 6));
        store4(z + 2 * (BASE_SLOTS + p) + 4, __builtin_shufflevector(re, im, 1, 5, 3, 7));
    }
    // The terms: sine and cosine of X Y, times the coefficients.
    const V4 vt = splat<V4>(t);
    V4 lpsi = splat<V4>(0.0), leps = splat<V4>(0.0);
    int i = LS_PADDED - 4;
    for (; i >= LS_RATES_BELOW; i -= 4) {
        V4 xr, xi, yr, yi;
        gather4<build>(z, LS_X + i, xr, xi);
        gather4<build>(z, LS_Y + i, yr, yi);
        add_lunisolar<false>(i, lpsi, leps, xr * yi + xi * yr, xr * yr - xi * yi, vt);
    }
    for (; i >= 0; i -= 4) {
        V4 xr, xi, yr, yi;
        gather4<build>(z, LS_X + i, xr, xi);
        gather4<build>(z, LS_Y + i, yr, yi);
        add_lunisolar<true>(i, lpsi, leps, xr * yi + xi * yr, xr * yr - xi * yi, vt);
    }
    V4 ppsi = splat<V4>(0.0), peps = splat<V4>(0.0);
    for (i = PL_PADDED - 4; i >= 0; i -= 4) {
        V4 xr, xi, yr, yi;
        gather4<build>(z, PL_X + i, xr, xi);
        gather4<build>(z, PL_Y + i, yr, yi);
        add_planetary(i, ppsi, peps, xr * yi + xi * yr, xr * yr - xi * yi);
    }
    *psi = sum_lanes(lpsi) + sum_lanes(ppsi);
    *eps = sum_lanes(leps) + sum_lanes(peps);
}

// The series at four dates at once, one date in each lane: a slot holds a
// complex number at the four dates, four real parts and then four
// imaginary parts, so that products need no rearranging of lanes and the
// coefficients are the same in every lane.  Every lane rounds as the
// one-date series does for its date: the same fundamental arguments, the
// same sine and cosine kernel (it works lane by lane), the same products in
// the same order, and the same sums.  The one-date series adds term i into
// lane i mod 4 of its sums, from the last terms to the first, and adds the
// lanes at the end; here term i goes to the sum i mod 4 of four sums, each
// a vector of four dates, in the same order, and the four sums are added
// in the same way.  (A date that is not a number, or infinite, gives
// not-a-number results, as at one date; their sign bits may differ from
// the one-date series', since which of two not-a-number operands an
// operation passes on follows the compiler's choice of operand order.)
//
// Each date costs the same arithmetic as in the one-date series: what the
// lanes save is the rearranging (two transposes for every product there).
// The multiplies then set the pace: some 13,400 four-lane multiplies a call.
// Leaving out the products by zero coefficients (some 40% of the terms'
// coefficients are zero) would keep every bit, but it needs a branch per
// coefficient, and measured it costs more than it saves.  The slots take
// 38 KB of stack (608 slots of 64 bytes).
struct C4 {
    V4 re, im;
};

// The slot of four dates that a byte offset of the one-date store names
// (16 bytes a slot there, 64 here).
VELKAR_ALWAYS_INLINE const C4 &slot4(const C4 *z, unsigned short off) {
    return *reinterpret_cast<const C4 *>(reinterpret_cast<const char *>(z) + 4 * (size_t)off);
}

// Adds lunisolar term i to the sums psi, eps of four dates t.
template <int build, bool rates>
VELKAR_ALWAYS_INLINE void add_lunisolar4(const C4 *z, int i, V4 &psi, V4 &eps, V4 t) {
    using namespace velkar_modern;
    const C4 &x = slot4(z, LS_X[i]), &y = slot4(z, LS_Y[i]);
    const V4 s = x.re * y.im + x.im * y.re, c = x.re * y.re - x.im * y.im;
    if (rates) {
        psi = psi + (coef_plus<build>(LS_PSI_S + i, coef_times<build>(LS_PSI_ST + i, t)) * s +
                     coef_times<build>(LS_PSI_C + i, c));
        eps = eps + (coef_plus<build>(LS_EPS_C + i, coef_times<build>(LS_EPS_CT + i, t)) * c +
                     coef_times<build>(LS_EPS_S + i, s));
    } else {
        psi = psi + (coef_times<build>(LS_PSI_S + i, s) + coef_times<build>(LS_PSI_C + i, c));
        eps = eps + (coef_times<build>(LS_EPS_C + i, c) + coef_times<build>(LS_EPS_S + i, s));
    }
}

// Adds planetary term i to the sums psi, eps of four dates.
template <int build>
VELKAR_ALWAYS_INLINE void add_planetary4(const C4 *z, int i, V4 &psi, V4 &eps) {
    using namespace velkar_modern;
    const C4 &x = slot4(z, PL_X[i]), &y = slot4(z, PL_Y[i]);
    const V4 s = x.re * y.im + x.im * y.re, c = x.re * y.re - x.im * y.im;
    psi = psi + (coef_times<build>(PL_PSI_S + i, s) + coef_times<build>(PL_PSI_C + i, c));
    eps = eps + (coef_times<build>(PL_EPS_S + i, s) + coef_times<build>(PL_EPS_C + i, c));
}

// Product p of the program into slot r.
VELKAR_ALWAYS_INLINE void product4(C4 *z, int p, C4 &r) {
    using namespace velkar_modern;
    const C4 &x = slot4(z, PROD_A[p]), &y = slot4(z, PROD_B[p]);
    const V4 re = x.re * y.re - x.im * y.im, im = x.re * y.im + x.im * y.re;
    r.re = re;
    r.im = im;
}

// The series at the four dates t[0..3] (Julian centuries of TT from
// J2000.0) into psi[0..3], eps[0..3], units of 0.1 microarcsecond.
template <int build>
VELKAR_ALWAYS_INLINE void series4_body(const double *t, double *psi, double *eps) {
    using namespace velkar_modern;
    alignas(64) C4 z[SLOT_COUNT];
    V4 a[18];
    if (near_dates(t[0]) && near_dates(t[1]) && near_dates(t[2]) && near_dates(t[3])) {
        fundamental_arguments(load4(t), a, true);
    } else {
        for (int l = 0; l < 4; ++l) {
            double al[18];
            fundamental_arguments(t[l], al, near_dates(t[l]));
            for (int j = 0; j < 18; ++j) a[j][l] = al[j];
        }
    }
    // The slots as in the one-date series: 1, then e^{+-i phi_j}.
    z[0].re = splat<V4>(1.0);
    z[0].im = splat<V4>(0.0);
    for (int j = 0; j < 18; ++j) {
        V4 s, c;
        velkar::math::sin_cos<true>(a[j], s, c);
        z[1 + 2 * j].re = c;
        z[1 + 2 * j].im = s;
        z[2 + 2 * j].re = c;
        z[2 + 2 * j].im = -s;
    }
    for (int j = 37; j < BASE_SLOTS; ++j) z[j].re = z[j].im = splat<V4>(0.0);
    // The program of products.  The one-date series stores the four
    // products of a group in slots g, g + 2, g + 1, g + 3; no product reads
    // a slot of its own group.
    for (int p = 0; p < PROD_COUNT; p += 4) {
        product4(z, p, z[BASE_SLOTS + p]);
        product4(z, p + 1, z[BASE_SLOTS + p + 2]);
        product4(z, p + 2, z[BASE_SLOTS + p + 1]);
        product4(z, p + 3, z[BASE_SLOTS + p + 3]);
    }
    const V4 vt = load4(t);
    V4 ps0 = splat<V4>(0.0), ps1 = ps0, ps2 = ps0, ps3 = ps0;
    V4 es0 = ps0, es1 = ps0, es2 = ps0, es3 = ps0;
    int i = LS_PADDED - 4;
    for (; i >= LS_RATES_BELOW; i -= 4) {
        add_lunisolar4<build, false>(z, i, ps0, es0, vt);
        add_lunisolar4<build, false>(z, i + 1, ps1, es1, vt);
        add_lunisolar4<build, false>(z, i + 2, ps2, es2, vt);
        add_lunisolar4<build, false>(z, i + 3, ps3, es3, vt);
    }
    for (; i >= 0; i -= 4) {
        add_lunisolar4<build, true>(z, i, ps0, es0, vt);
        add_lunisolar4<build, true>(z, i + 1, ps1, es1, vt);
        add_lunisolar4<build, true>(z, i + 2, ps2, es2, vt);
        add_lunisolar4<build, true>(z, i + 3, ps3, es3, vt);
    }
    const V4 lpsi = (ps0 + ps1) + (ps2 + ps3), leps = (es0 + es1) + (es2 + es3);
    ps0 = ps1 = ps2 = ps3 = es0 = es1 = es2 = es3 = splat<V4>(0.0);
    for (i = PL_PADDED - 4; i >= 0; i -= 4) {
        add_planetary4<build>(z, i, ps0, es0);
        add_planetary4<build>(z, i + 1, ps1, es1);
        add_planetary4<build>(z, i + 2, ps2, es2);
        add_planetary4<build>(z, i + 3, ps3, es3);
    }
    store4(psi, lpsi + ((ps0 + ps1) + (ps2 + ps3)));
    store4(eps, leps + ((es0 + es1) + (es2 + es3)));
}

}  // namespace

}  // namespace velkar_modern::series

#endif
