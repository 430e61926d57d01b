// IAU 1976 precession between the mean equators and equinoxes of two dates.
#include <gtest/gtest.h>

#include <cmath>

#include "date_grid.h"
#include "velkar.h"
#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#include <erfam.h>
#endif

using namespace velkar::test;

namespace {

const double VECTORS[4][3] = {
    {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, {0.48, -0.6, 0.64}};

#ifdef VELKAR_HAVE_ERFA
// ERFA's matrix from the mean equator and equinox of date 1 to those of
// date 2, built from its IAU 1976 angles.
void erfa_matrix(double from, double to, double r[3][3]) {
    double zeta, z, theta;
    eraPrec76(from, 0.0, to, 0.0, &zeta, &z, &theta);
    eraIr(r);
    eraRz(-zeta, r);
    eraRy(theta, r);
    eraRz(-z, r);
}
#endif

}  // namespace

TEST(Precession, EqualDatesGiveTheIdentityBitForBit) {
    for (const double d : {T0, T0 + 12345.678, JD_1800}) {
        for (const auto &v : VECTORS) {
            double out[3];
            precession(d, v, d, out);
            for (int j = 0; j < 3; ++j) EXPECT_EQ(out[j], v[j]);
        }
    }
}

TEST(Precession, OneCenturyThereAndBackPreservesLengthAndSameArray) {
    const double x[3] = {1.0, 0.0, 0.0};
    double out[3], back[3];
    precession(T0, x, T0 + 36525.0, out);
    EXPECT_NEAR(out[0], 1.0 - 2.97e-04, 0.01e-04);
    EXPECT_NEAR(out[1], 0.0224, 0.0001);
    EXPECT_NEAR(out[2], 0.00971, 0.00001);
    precession(T0 + 36525.0, out, T0, back);
    // Measured: 2.2e-16 in x (one ulp of 1 from below), 1.5e-18 in z.
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(back[j], x[j], 3e-16);

    const double *v = VECTORS[3];
    precession(JD_1800, v, JD_2200, out);
    EXPECT_NEAR(std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]), 1.0, 3e-16);

    // The input is read before the output is written.
    double same[3] = {v[0], v[1], v[2]};
    precession(JD_1800, same, JD_2200, same);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(same[j], out[j]);
}

#ifdef VELKAR_HAVE_ERFA
// From J2000 to each date against ERFA's precession matrix; from each date
// back to J2000 against its angles for that direction and against the
// transpose of its matrix; and between two arbitrary dates of 1800-2200
// against its angles for that pair.  The angles are the same polynomials;
// ERFA composes three elementary rotations where the matrix here is
// written out.  Measured: 1.1e-16 per component in every case, except
// 2.2e-16 against the transpose (the polynomials from the far date are
// the inverse only to their own accuracy, which over 1800-2200 stays
// below one ulp).
TEST(Precession, AgreesWithErfaPmat76AndPrec76) {
    double worst_to = 0.0, worst_back = 0.0, worst_transpose = 0.0, worst_pair = 0.0;
    for (int i = 0; i < GRID; ++i) {
        const double jd = grid_date(i);
        const double other = JD_1800 + std::fmod(i * 7919.123, JD_2200 - JD_1800);
        double pmat[3][3], back[3][3], pair[3][3];
        eraPmat76(jd, 0.0, pmat);
        erfa_matrix(jd, T0, back);
        erfa_matrix(jd, other, pair);
        for (const auto &vec : VECTORS) {
            double v[3] = {vec[0], vec[1], vec[2]};  // ERFA takes non-const
            double out[3], ref[3];
            precession(T0, v, jd, out);
            eraRxp(pmat, v, ref);
            for (int j = 0; j < 3; ++j) worst_to = std::fmax(worst_to, std::fabs(out[j] - ref[j]));

            precession(jd, v, T0, out);
            eraRxp(back, v, ref);
            for (int j = 0; j < 3; ++j)
                worst_back = std::fmax(worst_back, std::fabs(out[j] - ref[j]));
            eraTrxp(pmat, v, ref);
            for (int j = 0; j < 3; ++j)
                worst_transpose = std::fmax(worst_transpose, std::fabs(out[j] - ref[j]));

            precession(jd, v, other, out);
            eraRxp(pair, v, ref);
            for (int j = 0; j < 3; ++j)
                worst_pair = std::fmax(worst_pair, std::fabs(out[j] - ref[j]));
        }
    }
    EXPECT_LE(worst_to, 2e-16);
    EXPECT_LE(worst_back, 2e-16);
    EXPECT_LE(worst_transpose, 3e-16);
    EXPECT_LE(worst_pair, 2e-16);
}
#endif
