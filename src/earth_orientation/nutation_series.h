// The IAU 1980 theory of nutation: the five fundamental arguments and the
// 106-term series in longitude and obliquity, for one date and for four.
//
// Only the five fundamental arguments have their sines and cosines computed
// directly (two at a time, by the library's own kernel).
// The sine and cosine of every other argument of the series are built from
// earlier ones with the angle-sum and angle-difference identities, driven by
// a fixed step table; each of the 106 argument slots serves exactly one
// term.  The coefficient tables are ordered by rising magnitude so that the
// smallest terms are summed first, and the terms linear in time are summed
// apart and multiplied by the time once.
//
// Included by the two builds of the series, nutation.cpp (for any
// processor) and nutation_avx2.cpp (for processors with AVX2); everything
// here is internal to each of them.  Internal.
#ifndef VELKAR_EARTH_ORIENTATION_NUTATION_SERIES_H
#define VELKAR_EARTH_ORIENTATION_NUTATION_SERIES_H

#include <cmath>
#include <cstdint>
#include <utility>

#include "earth_orientation/tilt.h"
#include "math/lanes.h"
#include "math/numeric.h"
#include "math/sincos.h"
#include "math/trig.h"
#include "support/isa.h"
#include "velkar.h"

namespace {

constexpr int SLOTS = 106;

// Step codes: fill one slot with the sine and cosine of the sum (or the
// difference) of the arguments of slots a and b, or two slots with both.
// STOP ends the table early; any other code fills nothing.
enum : std::int16_t { SUM = 0, DIFF = 1, BOTH = 2, STOP = 3 };

struct Step {
    std::int16_t code, a, b;
};

struct Term {
    std::int16_t slot;
    double coefficient;  // units of 0.0001 arcsecond (per century for rates)
};

// Slots 0 to 4 hold l, l', 2F, D and Omega; the steps fill slots 5 to 105
// in order.
constexpr Step STEPS[66] = {
    {SUM, 0, 0},     // 5 = 2l
    {SUM, 0, 5},     // 6 = 3l
    {SUM, 1, 1},     // 7 = 2l'
    {SUM, 3, 3},     // 8 = 2D
    {SUM, 4, 4},     // 9 = 2Om
    {BOTH, 0, 1},    // 10 = l + l'; 11 = l - l'
    {DIFF, 5, 2},    // 12 = 2l - 2F
    {BOTH, 0, 2},    // 13 = l + 2F; 14 = l - 2F
    {DIFF, 0, 3},    // 15 = l - D
    {BOTH, 5, 8},    // 16 = 2l + 2D; 17 = 2l - 2D
    {DIFF, 17, 8},   // 18 = 2l - 4D
    {DIFF, 18, 0},   // 19 = l - 4D
    {BOTH, 0, 8},    // 20 = l + 2D; 21 = l - 2D
    {SUM, 1, 3},     // 22 = l' + D
    {BOTH, 1, 8},    // 23 = l' + 2D; 24 = l' - 2D
    {SUM, 17, 1},    // 25 = 2l + l' - 2D
    {DIFF, 15, 1},   // 26 = l - l' - D
    {BOTH, 21, 1},   // 27 = l + l' - 2D; 28 = l - l' - 2D
    {DIFF, 2, 8},    // 29 = 2F - 2D
    {BOTH, 0, 29},   // 30 = l + 2F - 2D; 31 = l - 2F + 2D
    {DIFF, 21, 2},   // 32 = l - 2F - 2D
    {BOTH, 1, 29},   // 33 = l' + 2F - 2D; 34 = l' - 2F + 2D
    {BOTH, 0, 9},    // 35 = l + 2Om; 36 = l - 2Om
    {BOTH, 5, 4},    // 37 = 2l + Om; 38 = 2l - Om
    {BOTH, 0, 4},    // 39 = l + Om; 40 = l - Om
    {SUM, 1, 9},     // 41 = l' + 2Om
    {BOTH, 1, 4},    // 42 = l' + Om; 43 = l' - Om
    {SUM, 2, 9},     // 44 = 2F + 2Om
    {BOTH, 2, 4},    // 45 = 2F + Om; 46 = 2F - Om
    {DIFF, 14, 44},  // 47 = l - 4F - 2Om
    {BOTH, 0, 45},   // 48 = l + 2F + Om; 49 = l - 2F - Om
    {BOTH, 5, 44},   // 50 = 2l + 2F + 2Om; 51 = 2l - 2F - 2Om
    {BOTH, 50, 0},   // 52 = 3l + 2F + 2Om; 53 = l + 2F + 2Om
    {DIFF, 36, 2},   // 54 = l - 2F - 2Om
    {BOTH, 5, 45},   // 55 = 2l + 2F + Om; 56 = 2l - 2F - Om
    {DIFF, 37, 2},   // 57 = 2l - 2F + Om
    {BOTH, 1, 45},   // 58 = l' + 2F + Om; 59 = l' - 2F - Om
    {BOTH, 1, 44},   // 60 = l' + 2F + 2Om; 61 = l' - 2F - 2Om
    {BOTH, 53, 1},   // 62 = l + l' + 2F + 2Om; 63 = l - l' + 2F + 2Om
    {BOTH, 8, 4},    // 64 = 2D + Om; 65 = 2D - Om
    {DIFF, 40, 3},   // 66 = l - D - Om
    {BOTH, 17, 4},   // 67 = 2l - 2D + Om; 68 = 2l - 2D - Om
    {BOTH, 0, 64},   // 69 = l + 2D + Om; 70 = l - 2D - Om
    {DIFF, 39, 8},   // 71 = l - 2D + Om
    {BOTH, 27, 4},   // 72 = l + l' - 2D + Om; 73 = l + l' - 2D - Om
    {DIFF, 50, 18},  // 74 = 2F + 4D + 2Om
    {DIFF, 21, 47},  // 75 = 4F - 2D + 2Om
    {BOTH, 44, 3},   // 76 = 2F + D + 2Om; 77 = 2F - D + 2Om
    {BOTH, 44, 8},   // 78 = 2F + 2D + 2Om; 79 = 2F - 2D + 2Om
    {BOTH, 45, 8},   // 80 = 2F + 2D + Om; 81 = 2F - 2D + Om
    {DIFF, 46, 8},   // 82 = 2F - 2D - Om
    {SUM, 67, 2},    // 83 = 2l + 2F - 2D + Om
    {DIFF, 5, 74},   // 84 = 2l - 2F - 4D - 2Om
    {DIFF, 0, 74},   // 85 = l - 2F - 4D - 2Om
    {BOTH, 50, 8},   // 86 = 2l + 2F + 2D + 2Om; 87 = 2l + 2F - 2D + 2Om
    {DIFF, 5, 78},   // 88 = 2l - 2F - 2D - 2Om
    {BOTH, 17, 53},  // 89 = 3l + 2F - 2D + 2Om; 90 = l - 2F - 2D - 2Om
    {BOTH, 53, 8},   // 91 = l + 2F + 2D + 2Om; 92 = l + 2F - 2D + 2Om
    {BOTH, 0, 80},   // 93 = l + 2F + 2D + Om; 94 = l - 2F - 2D - Om
    {BOTH, 0, 81},   // 95 = l + 2F - 2D + Om; 96 = l - 2F + 2D - Om
    {SUM, 7, 79},    // 97 = 2l' + 2F - 2D + 2Om
    {DIFF, 7, 81},   // 98 = 2l' - 2F + 2D - Om
    {BOTH, 1, 81},   // 99 = l' + 2F - 2D + Om; 100 = l' - 2F + 2D - Om
    {BOTH, 24, 44},  // 101 = l' + 2F - 2D + 2Om; 102 = l' - 2F - 2D - 2Om
    {DIFF, 1, 79},   // 103 = l' - 2F + 2D - 2Om
    {BOTH, 27, 44},  // 104 = l + l' + 2F - 2D + 2Om; 105 = l + l' - 2F - 2D - 2Om
};

// The coefficients are those of the published series for the argument the
// slot holds.  Where a slot holds the negative of the published argument
// (for example 2l - 2F - Om for -2l + 2F + Om) the sine coefficients of
// longitude change sign and the cosine coefficients of obliquity do not.
// Longitude, constant terms (sine coefficients), in summation order.
constexpr Term LONGITUDE[106] = {
    {57, 1.0},       // 2l - 2F + Om
    {25, 1.0},       // 2l + l' - 2D
    {82, -1.0},      // 2F - 2D - Om
    {34, -1.0},      // l' - 2F + 2D
    {41, 1.0},       // l' + 2Om
    {66, -1.0},      // l - D - Om
    {33, -1.0},      // l' + 2F - 2D
    {36, -1.0},      // l - 2Om
    {19, -1.0},      // l - 4D
    {88, -1.0},      // 2l - 2F - 2D - 2Om
    {18, -1.0},      // 2l - 4D
    {104, 1.0},      // l + l' + 2F - 2D + 2Om
    {93, -1.0},      // l + 2F + 2D + Om
    {84, 1.0},       // 2l - 2F - 4D - 2Om
    {47, -1.0},      // l - 4F - 2Om
    {28, 1.0},       // l - l' - 2D
    {83, 1.0},       // 2l + 2F - 2D + Om
    {86, -1.0},      // 2l + 2F + 2D + 2Om
    {69, -1.0},      // l + 2D + Om
    {75, 1.0},       // 4F - 2D + 2Om
    {89, 1.0},       // 3l + 2F - 2D + 2Om
    {30, -1.0},      // l + 2F - 2D
    {58, 1.0},       // l' + 2F + Om
    {73, -1.0},      // l + l' - 2D - Om
    {46, 1.0},       // 2F - Om
    {77, -1.0},      // 2F - D + 2Om
    {23, -1.0},      // l' + 2D
    {32, -1.0},      // l - 2F - 2D
    {59, 1.0},       // l' - 2F - Om
    {72, -1.0},      // l + l' - 2D + Om
    {31, -1.0},      // l - 2F + 2D
    {16, 1.0},       // 2l + 2D
    {74, -1.0},      // 2F + 4D + 2Om
    {22, 1.0},       // l' + D
    {98, 2.0},       // 2l' - 2F + 2D - Om
    {38, 2.0},       // 2l - Om
    {62, 2.0},       // l + l' + 2F + 2Om
    {96, 2.0},       // l - 2F + 2D - Om
    {37, 2.0},       // 2l + Om
    {35, -2.0},      // l + 2Om
    {6, 2.0},        // 3l
    {76, 2.0},       // 2F + D + 2Om
    {85, 2.0},       // l - 2F - 4D - 2Om
    {51, 3.0},       // 2l - 2F - 2Om
    {26, -3.0},      // l - l' - D
    {10, -3.0},      // l + l'
    {13, 3.0},       // l + 2F
    {63, -3.0},      // l - l' + 2F + 2Om
    {105, 3.0},      // l + l' - 2F - 2D - 2Om
    {52, -3.0},      // 3l + 2F + 2Om
    {102, 3.0},      // l' - 2F - 2D - 2Om
    {67, 4.0},       // 2l - 2D + Om
    {99, 4.0},       // l' + 2F - 2D + Om
    {15, -4.0},      // l - D
    {24, -4.0},      // l' - 2D
    {14, 4.0},       // l - 2F
    {3, -4.0},       // D
    {100, 5.0},      // l' - 2F + 2D - Om
    {65, 5.0},       // 2D - Om
    {11, 5.0},       // l - l'
    {55, -5.0},      // 2l + 2F + Om
    {68, 6.0},       // 2l - 2D - Om
    {20, 6.0},       // l + 2D
    {87, 6.0},       // 2l + 2F - 2D + 2Om
    {64, -6.0},      // 2D + Om
    {95, 6.0},       // l + 2F - 2D + Om
    {27, -7.0},      // l + l' - 2D
    {60, 7.0},       // l' + 2F + 2Om
    {61, 7.0},       // l' - 2F - 2Om
    {80, -7.0},      // 2F + 2D + Om
    {91, -8.0},      // l + 2F + 2D + 2Om
    {94, 10.0},      // l - 2F - 2D - Om
    {12, 11.0},      // 2l - 2F
    {43, 12.0},      // l' - Om
    {71, -13.0},     // l - 2D + Om
    {42, -15.0},     // l' + Om
    {97, -16.0},     // 2l' + 2F - 2D + 2Om
    {70, -16.0},     // l - 2D - Om
    {7, 17.0},       // 2l'
    {49, -21.0},     // l - 2F - Om
    {29, -22.0},     // 2F - 2D
    {2, 26.0},       // 2F
    {5, 29.0},       // 2l
    {92, 29.0},      // l + 2F - 2D + 2Om
    {50, -31.0},     // 2l + 2F + 2Om
    {78, -38.0},     // 2F + 2D + 2Om
    {56, -46.0},     // 2l - 2F - Om
    {17, 48.0},      // 2l - 2D
    {48, -51.0},     // l + 2F + Om
    {40, 58.0},      // l - Om
    {90, 59.0},      // l - 2F - 2D - 2Om
    {8, 63.0},       // 2D
    {39, 63.0},      // l + Om
    {54, -123.0},    // l - 2F - 2Om
    {81, 129.0},     // 2F - 2D + Om
    {21, -158.0},    // l - 2D
    {103, -217.0},   // l' - 2F + 2D - 2Om
    {53, -301.0},    // l + 2F + 2Om
    {45, -386.0},    // 2F + Om
    {101, -517.0},   // l' + 2F - 2D + 2Om
    {0, 712.0},      // l
    {1, 1426.0},     // l'
    {9, 2062.0},     // 2Om
    {44, -2274.0},   // 2F + 2Om
    {79, -13187.0},  // 2F - 2D + 2Om
    {4, -171996.0},  // Om
};

// Obliquity, constant terms (cosine coefficients), in summation order.
constexpr Term OBLIQUITY[64] = {
    {51, 1.0},     // 2l - 2F - 2Om
    {98, 1.0},     // 2l' - 2F + 2D - Om
    {17, 1.0},     // 2l - 2D
    {21, -1.0},    // l - 2D
    {5, -1.0},     // 2l
    {2, -1.0},     // 2F
    {63, 1.0},     // l - l' + 2F + 2Om
    {105, 1.0},    // l + l' - 2F - 2D - 2Om
    {38, 1.0},     // 2l - Om
    {52, 1.0},     // 3l + 2F + 2Om
    {102, 1.0},    // l' - 2F - 2D - 2Om
    {62, -1.0},    // l + l' + 2F + 2Om
    {96, 1.0},     // l - 2F + 2D - Om
    {37, -1.0},    // 2l + Om
    {35, 1.0},     // l + 2Om
    {76, -1.0},    // 2F + D + 2Om
    {36, -1.0},    // l - 2Om
    {88, -1.0},    // 2l - 2F - 2D - 2Om
    {85, 1.0},     // l - 2F - 4D - 2Om
    {104, -1.0},   // l + l' + 2F - 2D + 2Om
    {93, 1.0},     // l + 2F + 2D + Om
    {84, 1.0},     // 2l - 2F - 4D - 2Om
    {83, -1.0},    // 2l + 2F - 2D + Om
    {67, -2.0},    // 2l - 2D + Om
    {99, -2.0},    // l' + 2F - 2D + Om
    {8, -2.0},     // 2D
    {68, 3.0},     // 2l - 2D - Om
    {100, 3.0},    // l' - 2F + 2D - Om
    {60, -3.0},    // l' + 2F + 2Om
    {61, 3.0},     // l' - 2F - 2Om
    {91, 3.0},     // l + 2F + 2D + 2Om
    {87, -3.0},    // 2l + 2F - 2D + 2Om
    {64, 3.0},     // 2D + Om
    {80, 3.0},     // 2F + 2D + Om
    {95, -3.0},    // l + 2F - 2D + Om
    {65, 3.0},     // 2D - Om
    {55, 3.0},     // 2l + 2F + Om
    {94, 5.0},     // l - 2F - 2D - Om
    {43, 6.0},     // l' - Om
    {97, 7.0},     // 2l' + 2F - 2D + 2Om
    {0, -7.0},     // l
    {71, 7.0},     // l - 2D + Om
    {70, -8.0},    // l - 2D - Om
    {42, 9.0},     // l' + Om
    {49, -10.0},   // l - 2F - Om
    {92, -12.0},   // l + 2F - 2D + 2Om
    {50, 13.0},    // 2l + 2F + 2Om
    {78, 16.0},    // 2F + 2D + 2Om
    {56, -24.0},   // 2l - 2F - Om
    {90, 26.0},    // l - 2F - 2D - 2Om
    {48, 27.0},    // l + 2F + Om
    {40, 32.0},    // l - Om
    {39, -33.0},   // l + Om
    {54, -53.0},   // l - 2F - 2Om
    {1, 54.0},     // l'
    {81, -70.0},   // 2F - 2D + Om
    {103, -95.0},  // l' - 2F + 2D - 2Om
    {53, 129.0},   // l + 2F + 2Om
    {45, 200.0},   // 2F + Om
    {101, 224.0},  // l' + 2F - 2D + 2Om
    {9, -895.0},   // 2Om
    {44, 977.0},   // 2F + 2Om
    {79, 5736.0},  // 2F - 2D + 2Om
    {4, 92025.0},  // Om
};

// Terms linear in time, per Julian century, in summation order.
constexpr Term LONGITUDE_RATE[14] = {
    {81, 0.1},  {7, -0.1},  {97, 0.1},  {0, 0.1},   {39, 0.1},  {40, 0.1}, {9, 0.2},
    {44, -0.2}, {45, -0.4}, {103, 0.5}, {101, 1.2}, {79, -1.6}, {1, -3.4}, {4, -174.2},
};

constexpr Term OBLIQUITY_RATE[8] = {
    {53, -0.1}, {1, -0.1}, {103, 0.3}, {9, 0.5}, {44, -0.5}, {101, -0.6}, {79, -3.1}, {4, 8.9},
};

// v less whole turns (quotient truncated toward zero), brought into
// [0, 2 pi).
VELKAR_ALWAYS_INLINE double reduce_turns(double v) {
    v = v - TWOPI * velkar_detail::trunc_toward_zero(v / TWOPI);
    if (v < 0.0) v += TWOPI;
    return v;
}

// The five fundamental arguments, radians, each in [0, 2 pi): mean anomaly
// of the Moon, of the Sun, mean argument of latitude of the Moon, mean
// elongation of the Moon from the Sun, mean longitude of the Moon's
// ascending node.  Each polynomial in nested form, then reduced.
struct Arguments {
    double l, lp, f, d, om;
    void copy_to(double out[5]) const {
        out[0] = l;
        out[1] = lp;
        out[2] = f;
        out[3] = d;
        out[4] = om;
    }
};
VELKAR_ALWAYS_INLINE Arguments fundamental_arguments(double t) {
    Arguments a;
    a.l = reduce_turns(
        2.3555483935439407 +
        t * (8328.691422883896 + t * (0.0001517951635553957 + t * 3.1028075591010306e-07)));
    a.lp = reduce_turns(
        6.240035939326023 +
        t * (628.3019560241842 + t * (-2.7973749400020225e-06 + t * -5.817764173314431e-08)));
    a.f = reduce_turns(
        1.6279019339719611 +
        t * (8433.466158318453 + t * (-6.427174970469119e-05 + t * 5.332950492204896e-08)));
    a.d = reduce_turns(
        5.198469513579922 +
        t * (7771.377146170642 + t * (-3.340851076525812e-05 + t * 9.211459941081184e-08)));
    a.om = reduce_turns(
        2.1824386243609943 +
        t * (-33.75704593375351 + t * (3.614285992671591e-05 + t * 3.878509448876288e-08)));
    return a;
}

// The step table unrolled, once, at compile time, into one operation per
// slot: slot q gets the angle of slot a plus sign times the angle of slot b.
// With sign +1 or -1 the arithmetic below is exactly that of a sum or a
// difference step (a product times -1 is its exact negation), so every
// slot holds the same bits as when the steps are worked through one by
// one, without a branch per step.
struct SlotOp {
    std::int16_t a, b;
    double sign;
};
struct SlotOps {
    SlotOp op[SLOTS];
    int count;
};
constexpr SlotOps unroll_steps() {
    SlotOps ops{};
    int q = 5;
    for (const Step &st : STEPS) {
        if (st.code == STOP) break;
        if (st.code == SUM || st.code == BOTH) ops.op[q++ - 5] = SlotOp{st.a, st.b, 1.0};
        if (st.code == DIFF || st.code == BOTH) ops.op[q++ - 5] = SlotOp{st.a, st.b, -1.0};
    }
    ops.count = q - 5;
    return ops;
}
constexpr SlotOps SLOT_OPS = unroll_steps();
static_assert(SLOT_OPS.count == SLOTS - 5, "the steps fill slots 5 to 105");

// The steps as straight-line code: slot 5 + I from the slots its step
// names, which are always earlier ones.  T is a double, or a vector of
// doubles holding one date in each lane (every lane then rounds as the
// one-date series does).
template <typename T, int... I>
VELKAR_ALWAYS_INLINE void fill_slots(T *sn, T *cs, std::integer_sequence<int, I...>) {
    auto fill = [sn, cs](auto index) {
        constexpr int q = decltype(index)::value + 5;
        constexpr SlotOp so = SLOT_OPS.op[q - 5];
        const T sa = sn[so.a], ca = cs[so.a];
        const T sb = sn[so.b], cb = cs[so.b];
        cs[q] = ca * cb - so.sign * (sa * sb);
        sn[q] = sa * cb + so.sign * (sb * ca);
    };
    (fill(std::integral_constant<int, I>{}), ...);
}

// The four sums, each in its own table order, side by side: the long
// chain of additions of the longitude sum carries the others.
template <typename T>
VELKAR_ALWAYS_INLINE void series_sums(const T *sn, const T *cs, T centuries, T *nut_lon,
                                      T *nut_obl) {
    T lon = {}, lon_rate = {}, obl = {}, obl_rate = {};
#pragma GCC unroll 106
    for (int i = 0; i < 106; ++i) {
        lon = lon + sn[LONGITUDE[i].slot] * LONGITUDE[i].coefficient;
        if (i < 64) obl = obl + cs[OBLIQUITY[i].slot] * OBLIQUITY[i].coefficient;
        if (i < 14)
            lon_rate = lon_rate + sn[LONGITUDE_RATE[i].slot] * LONGITUDE_RATE[i].coefficient;
        if (i < 8) obl_rate = obl_rate + cs[OBLIQUITY_RATE[i].slot] * OBLIQUITY_RATE[i].coefficient;
    }
    *nut_lon = (lon + lon_rate * centuries) / 10000.0;
    *nut_obl = (obl + obl_rate * centuries) / 10000.0;
}

VELKAR_ALWAYS_INLINE void nutation_body(double centuries, double *nut_lon, double *nut_obl,
                                        double arguments[5]) {
    // The arguments stay in registers on their way to the sines and
    // cosines; the caller's copy is written beside.
    const Arguments f = fundamental_arguments(centuries);
    f.copy_to(arguments);

    double sn[SLOTS], cs[SLOTS];
    const velkar_detail::SinCos2 a01 = velkar_detail::sincos2(f.l, f.lp);
    const velkar_detail::SinCos2 a23 = velkar_detail::sincos2(2.0 * f.f, f.d);
    velkar_detail::sincos1(f.om, &sn[4], &cs[4]);
    sn[0] = a01.sin0;
    cs[0] = a01.cos0;
    sn[1] = a01.sin1;
    cs[1] = a01.cos1;
    sn[2] = a23.sin0;  // slot 2 holds the doubled argument 2F
    cs[2] = a23.cos0;
    sn[3] = a23.sin1;
    cs[3] = a23.cos1;
    fill_slots<double>(sn, cs, std::make_integer_sequence<int, SLOTS - 5>{});

    series_sums(sn, cs, centuries, nut_lon, nut_obl);
}

// The series at four dates, one in each lane: the fundamental arguments
// date by date as above, then every operation of nutation_body on the four
// lanes at once, each lane rounding as the one-date series does (the
// four-lane sines and cosines give sincos2's bits lane by lane).
VELKAR_ALWAYS_INLINE void nutation_body4(const double centuries[4], double nut_lon[4],
                                         double nut_obl[4], double arguments[4][5]) {
    typedef velkar::math::Lanes<4> V4;
    V4 l, lp, f2, d, om;
    for (int i = 0; i < 4; ++i) {
        const Arguments f = fundamental_arguments(centuries[i]);
        f.copy_to(arguments[i]);
        l[i] = f.l;
        lp[i] = f.lp;
        f2[i] = 2.0 * f.f;
        d[i] = f.d;
        om[i] = f.om;
    }
    V4 sn[SLOTS], cs[SLOTS];
    velkar::math::sin_cos(l, sn[0], cs[0]);
    velkar::math::sin_cos(lp, sn[1], cs[1]);
    velkar::math::sin_cos(f2, sn[2], cs[2]);
    velkar::math::sin_cos(d, sn[3], cs[3]);
    velkar::math::sin_cos(om, sn[4], cs[4]);
    fill_slots<V4>(sn, cs, std::make_integer_sequence<int, SLOTS - 5>{});
    const V4 t = {centuries[0], centuries[1], centuries[2], centuries[3]};
    V4 lon, obl;
    series_sums(sn, cs, t, &lon, &obl);
    for (int i = 0; i < 4; ++i) {
        nut_lon[i] = lon[i];
        nut_obl[i] = obl[i];
    }
}

}  // namespace

#endif
