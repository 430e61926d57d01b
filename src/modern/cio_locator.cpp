// The CIO locator s of the IAU 2006/2000A models and the equation of the
// origins, from which the apparent sidereal time is the Earth rotation angle
// less the equation of the origins (IERS Conventions 2010, eq. 5.30-5.31).
#include <cmath>

#include "modern/modern.h"
#include "modern/nutation_series.h"
#include "support/constants.h"

namespace {

using velkar::constants::RADIANS_PER_ARCSEC;

// One periodic term of s + XY/2: multipliers of l, l', F, D, Omega, L_Ve,
// L_E, p_A, and the sine and cosine coefficients, microarcseconds.
struct LocatorTerm {
    signed char n[8];
    double s, c;
};

// IERS Conventions 2010, Table 5.2d (s + XY/2 of the IAU 2006/2000A
// precession-nutation, to 0.01 microarcsecond), the terms of t^0 to t^4.
constexpr LocatorTerm TERMS_0[] = {
    {{0, 0, 0, 0, 1, 0, 0, 0}, -2640.73, 0.39}, {{0, 0, 0, 0, 2, 0, 0, 0}, -63.53, 0.02},
    {{0, 0, 2, -2, 3, 0, 0, 0}, -11.75, -0.01}, {{0, 0, 2, -2, 1, 0, 0, 0}, -11.21, -0.01},
    {{0, 0, 2, -2, 2, 0, 0, 0}, 4.57, 0.00},    {{0, 0, 2, 0, 3, 0, 0, 0}, -2.02, 0.00},
    {{0, 0, 2, 0, 1, 0, 0, 0}, -1.98, 0.00},    {{0, 0, 0, 0, 3, 0, 0, 0}, 1.72, 0.00},
    {{0, 1, 0, 0, 1, 0, 0, 0}, 1.41, 0.01},     {{0, 1, 0, 0, -1, 0, 0, 0}, 1.26, 0.01},
    {{1, 0, 0, 0, -1, 0, 0, 0}, 0.63, 0.00},    {{1, 0, 0, 0, 1, 0, 0, 0}, 0.63, 0.00},
    {{0, 1, 2, -2, 3, 0, 0, 0}, -0.46, 0.00},   {{0, 1, 2, -2, 1, 0, 0, 0}, -0.45, 0.00},
    {{0, 0, 4, -4, 4, 0, 0, 0}, -0.36, 0.00},   {{0, 0, 1, -1, 1, -8, 12, 0}, 0.24, 0.12},
    {{0, 0, 2, 0, 0, 0, 0, 0}, -0.32, 0.00},    {{0, 0, 2, 0, 2, 0, 0, 0}, -0.28, 0.00},
    {{1, 0, 2, 0, 3, 0, 0, 0}, -0.27, 0.00},    {{1, 0, 2, 0, 1, 0, 0, 0}, -0.26, 0.00},
    {{0, 0, 2, -2, 0, 0, 0, 0}, 0.21, 0.00},    {{0, 1, -2, 2, -3, 0, 0, 0}, -0.19, 0.00},
    {{0, 1, -2, 2, -1, 0, 0, 0}, -0.18, 0.00},  {{0, 0, 0, 0, 0, 8, -13, -1}, 0.10, -0.05},
    {{0, 0, 0, 2, 0, 0, 0, 0}, -0.15, 0.00},    {{2, 0, -2, 0, -1, 0, 0, 0}, 0.14, 0.00},
    {{0, 1, 2, -2, 2, 0, 0, 0}, 0.14, 0.00},    {{1, 0, 0, -2, 1, 0, 0, 0}, -0.14, 0.00},
    {{1, 0, 0, -2, -1, 0, 0, 0}, -0.14, 0.00},  {{0, 0, 4, -2, 4, 0, 0, 0}, -0.13, 0.00},
    {{0, 0, 2, -2, 4, 0, 0, 0}, 0.11, 0.00},    {{1, 0, -2, 0, -3, 0, 0, 0}, -0.11, 0.00},
    {{1, 0, -2, 0, -1, 0, 0, 0}, -0.11, 0.00},
};
constexpr LocatorTerm TERMS_1[] = {
    {{0, 0, 0, 0, 2, 0, 0, 0}, -0.07, 3.57},
    {{0, 0, 0, 0, 1, 0, 0, 0}, 1.73, -0.03},
    {{0, 0, 2, -2, 3, 0, 0, 0}, 0.00, 0.48},
};
constexpr LocatorTerm TERMS_2[] = {
    {{0, 0, 0, 0, 1, 0, 0, 0}, 743.52, -0.17}, {{0, 0, 2, -2, 2, 0, 0, 0}, 56.91, 0.06},
    {{0, 0, 2, 0, 2, 0, 0, 0}, 9.84, -0.01},   {{0, 0, 0, 0, 2, 0, 0, 0}, -8.85, 0.01},
    {{0, 1, 0, 0, 0, 0, 0, 0}, -6.38, -0.05},  {{1, 0, 0, 0, 0, 0, 0, 0}, -3.07, 0.00},
    {{0, 1, 2, -2, 2, 0, 0, 0}, 2.23, 0.00},   {{0, 0, 2, 0, 1, 0, 0, 0}, 1.67, 0.00},
    {{1, 0, 2, 0, 2, 0, 0, 0}, 1.30, 0.00},    {{0, 1, -2, 2, -2, 0, 0, 0}, 0.93, 0.00},
    {{1, 0, 0, -2, 0, 0, 0, 0}, 0.68, 0.00},   {{0, 0, 2, -2, 1, 0, 0, 0}, -0.55, 0.00},
    {{1, 0, -2, 0, -2, 0, 0, 0}, 0.53, 0.00},  {{0, 0, 0, 2, 0, 0, 0, 0}, -0.27, 0.00},
    {{1, 0, 0, 0, 1, 0, 0, 0}, -0.27, 0.00},   {{1, 0, -2, -2, -2, 0, 0, 0}, -0.26, 0.00},
    {{1, 0, 0, 0, -1, 0, 0, 0}, -0.25, 0.00},  {{1, 0, 2, 0, 1, 0, 0, 0}, 0.22, 0.00},
    {{2, 0, 0, -2, 0, 0, 0, 0}, -0.21, 0.00},  {{2, 0, -2, 0, -1, 0, 0, 0}, 0.20, 0.00},
    {{0, 0, 2, 2, 2, 0, 0, 0}, 0.17, 0.00},    {{2, 0, 2, 0, 2, 0, 0, 0}, 0.13, 0.00},
    {{2, 0, 0, 0, 0, 0, 0, 0}, -0.13, 0.00},   {{1, 0, 2, -2, 2, 0, 0, 0}, -0.12, 0.00},
    {{0, 0, 2, 0, 0, 0, 0, 0}, -0.11, 0.00},
};
constexpr LocatorTerm TERMS_3[] = {
    {{0, 0, 0, 0, 1, 0, 0, 0}, 0.30, -23.42},
    {{0, 0, 2, -2, 2, 0, 0, 0}, -0.03, -1.46},
    {{0, 0, 2, 0, 2, 0, 0, 0}, -0.01, -0.25},
    {{0, 0, 0, 0, 2, 0, 0, 0}, 0.00, 0.23},
};
constexpr LocatorTerm TERMS_4[] = {
    {{0, 0, 0, 0, 1, 0, 0, 0}, -0.26, -0.01},
};

// The polynomial part of s + XY/2, microarcseconds, coefficients of t^0
// to t^5.
constexpr double POLYNOMIAL[6] = {94.00, 3808.65, -122.68, -72574.11, 27.98, 15.62};

// e^{i a} as a cosine and a sine.
struct Turn {
    double c, s;
};

Turn times(Turn a, Turn b) { return Turn{a.c * b.c - a.s * b.s, a.s * b.c + a.c * b.s}; }

// The largest multiplier of a lunisolar argument in the tables.
constexpr int KMAX = 4;

// e^{i k a_j} of the five lunisolar arguments a_j for k = -KMAX..KMAX
// (at [j][k + KMAX]), from one sine and cosine of each by products: the
// terms' sines and cosines then take a few products each instead of their
// own, within a few units of the last place of each.
struct LunisolarTurns {
    Turn w[5][2 * KMAX + 1];
    explicit LunisolarTurns(const double fa[8]) {
        for (int j = 0; j < 5; ++j) {
            const Turn e{std::cos(fa[j]), std::sin(fa[j])};
            w[j][KMAX] = Turn{1.0, 0.0};
            for (int k = 1; k <= KMAX; ++k) {
                w[j][KMAX + k] = times(w[j][KMAX + k - 1], e);
                w[j][KMAX - k] = Turn{w[j][KMAX + k].c, -w[j][KMAX + k].s};
            }
        }
    }
};

// The cosine and sine of the argument of term t.  A planetary term (L_Ve,
// L_E or p_A among its multipliers) takes its own.
Turn term_turn(const LocatorTerm &t, const double fa[8], const LunisolarTurns &lt) {
    if (t.n[5] != 0 || t.n[6] != 0 || t.n[7] != 0) {
        double a = 0.0;
        for (int j = 0; j < 8; ++j) a += t.n[j] * fa[j];
        return Turn{std::cos(a), std::sin(a)};
    }
    Turn z{1.0, 0.0};
    for (int j = 0; j < 5; ++j)
        if (t.n[j] != 0) z = times(z, lt.w[j][t.n[j] + KMAX]);
    return z;
}

template <int N>
double sum_terms(const LocatorTerm (&terms)[N], const double fa[8], const LunisolarTurns &lt) {
    double sum = 0.0;
    // From the smallest terms to the largest.
    for (int i = N - 1; i >= 0; --i) {
        const Turn z = term_turn(terms[i], fa, lt);
        sum += terms[i].s * z.s + terms[i].c * z.c;
    }
    return sum;
}

// Whether every lunisolar multiplier of the tables is within KMAX.
template <int N>
constexpr bool within_kmax(const LocatorTerm (&terms)[N]) {
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < 5; ++j)
            if (terms[i].n[j] > KMAX || terms[i].n[j] < -KMAX) return false;
    return true;
}
static_assert(within_kmax(TERMS_0) && within_kmax(TERMS_1) && within_kmax(TERMS_2) &&
                  within_kmax(TERMS_3) && within_kmax(TERMS_4),
              "a lunisolar multiplier beyond KMAX");

}  // namespace

namespace velkar_modern {

double cio_locator_2006(double t, double x, double y) {
    // The arguments of the complementary terms of the equation of the
    // equinoxes.
    double fa[8];
    series::iers_2010_arguments(t, fa);
    const LunisolarTurns lt(fa);
    const double w0 = POLYNOMIAL[0] + sum_terms(TERMS_0, fa, lt);
    const double w1 = POLYNOMIAL[1] + sum_terms(TERMS_1, fa, lt);
    const double w2 = POLYNOMIAL[2] + sum_terms(TERMS_2, fa, lt);
    const double w3 = POLYNOMIAL[3] + sum_terms(TERMS_3, fa, lt);
    const double w4 = POLYNOMIAL[4] + sum_terms(TERMS_4, fa, lt);
    const double w5 = POLYNOMIAL[5];
    const double sum = w0 + t * (w1 + t * (w2 + t * (w3 + t * (w4 + t * w5))));
    return sum * 1e-6 * RADIANS_PER_ARCSEC - x * y / 2.0;
}

double equation_of_origins(const Rotation &r, double s) {
    // The CIP's X, Y, Z are the third row of the matrix from the GCRS to
    // the true equator and equinox (the inputs' components that feed z).
    const double x = r.xz, y = r.yz, z = r.zz;
    // The CIO on the true equator (Wallace and Capitaine 2006, eq. 9),
    // then its right ascension reckoned from the equinox: the equation of
    // the origins is s less that angle.
    const double ax = x / (1.0 + z);
    const double xs = 1.0 - ax * x, ys = -ax * y, zs = -x;
    const double p = r.xx * xs + r.yx * ys + r.zx * zs;
    const double q = r.xy * xs + r.yy * ys + r.zy * zs;
    return (p != 0.0 || q != 0.0) ? s - std::atan2(q, p) : s;
}

}  // namespace velkar_modern
