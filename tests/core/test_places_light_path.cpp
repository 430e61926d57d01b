// The light-path corrections: shift of origin, deflection by the Sun and
// aberration, checked against ERFA's eraLd and eraAb.
#include <gtest/gtest.h>

#include <cmath>

#include "places_support.h"

namespace {

double norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Angle between two vectors, radians.
double angle(const double a[3], const double b[3]) {
    const double cr[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                          a[0] * b[1] - a[1] * b[0]};
    return std::atan2(norm(cr), a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
}

// An observer 1 AU from the Sun on the x axis; a source at distance dist
// from it in the x-y plane, at elongation elong (degrees) from the Sun.
void source(double elong, double dist, double pos[3]) {
    const double a = (180.0 - elong) * DEG2RAD;
    pos[0] = dist * std::cos(a);
    pos[1] = dist * std::sin(a);
    pos[2] = 0.25 * dist * 1e-3;
}
const double OBSERVER_HELIO[3] = {1.0, 0.0, 0.0};

TEST(BaryToGeo, ShiftAndLightTime) {
    const double p[3] = {3.0, 4.0, 12.0}, o[3] = {1.0, 1.0, 1.0};
    double out[3], lt = -1.0;
    bary_to_geo(p, o, out, &lt);
    EXPECT_EQ(out[0], 2.0);
    EXPECT_EQ(out[1], 3.0);
    EXPECT_EQ(out[2], 11.0);
    EXPECT_EQ(lt, std::sqrt(134.0) / C);
    bary_to_geo(p, p, out, &lt);
    EXPECT_EQ(lt, 0.0);
    EXPECT_EQ(norm(out), 0.0);
}

#ifdef VELKAR_HAVE_ERFA
// eraLd with the Sun as the deflecting body, for distant sources (1e6 AU,
// star-like) and for sources at a finite distance.  Measured: the two
// differ by 1.06e-8 of the deflection at every elongation and distance
// (9.2e-14 rad at 0.26 degrees from the Sun, 2.1e-16 rad at 90 degrees),
// which is exactly the ratio of the constants: our 2 GS / c^2 in AU is
// 1.065e-8 smaller than ERFA_SRS.  The formulas themselves agree.
TEST(SunField, AgreesWithErfaAtEveryElongation) {
    struct Case {
        double elong, dist;
    } cases[] = {
        {0.26, 1e6},  {1.0, 1e6},   {10.0, 1e6}, {45.0, 1e6}, {90.0, 1e6},
        {135.0, 1e6}, {179.0, 1e6}, {0.3, 2.0},  {30.0, 2.0}, {120.0, 0.5},
    };
    for (const Case &c : cases) {
        double pos[3], out[3];
        source(c.elong, c.dist, pos);
        EXPECT_EQ(sun_field(pos, OBSERVER_HELIO, out), 0);

        double p[3], e[3] = {1.0, 0.0, 0.0}, q[3], ref[3], pm, qm;
        eraPn(pos, &pm, p);
        double sq[3] = {pos[0] + 1.0, pos[1], pos[2]};  // Sun to source
        eraPn(sq, &qm, q);
        eraLd(1.0, p, q, e, 1.0, 0.0, ref);
        const double deflection = angle(pos, out);
        EXPECT_GT(deflection, 0.0) << c.elong;
        EXPECT_LT(angle(out, ref), 1.1e-8 * deflection + 1e-17)
            << "elongation " << c.elong << " distance " << c.dist;
        // The displacement is perpendicular to the line of sight: the length
        // changes by the second-order half square of the angle only.
        EXPECT_NEAR(norm(out) / norm(pos), 1.0, 0.5 * deflection * deflection + 5e-16) << c.elong;
    }
}

// eraAb for an observer at 30 km/s.  eraAb adds a gravitational term
// (ERFA_SRS / s times v/c, 2e-12 rad at 1 AU from the Sun) that ours
// lacks: the measured difference is at most 2.44e-12 rad, at 180 degrees
// from the motion's apex.
TEST(Aberration, AgreesWithErfa) {
    const double v[3] = {0.0, 30.0 * 86400.0 / KMAU, 1.0 * 86400.0 / KMAU};
    const double k = ERFA_AULT / ERFA_DAYSEC;
    double vc[3] = {v[0] * k, v[1] * k, v[2] * k};
    const double bm1 = std::sqrt(1.0 - eraPdp(vc, vc));
    for (double elong = 0.0; elong <= 180.0; elong += 15.0) {
        double pos[3], out[3], u[3], pm, ref[3];
        source(elong, 5.0, pos);
        aberration(pos, v, 0.0, out);
        eraPn(pos, &pm, u);
        eraAb(u, vc, 1.0, bm1, ref);
        EXPECT_LT(angle(out, ref), 2.6e-12) << elong;
        // The classical size of the effect, v/c sin(angle to the motion), to
        // within the second-order terms, (v/c)^2 / 4 (measured 2.5e-9 rad).
        const double beta = norm(v) / C;
        EXPECT_NEAR(angle(out, pos), beta * std::sin(angle(pos, v)), 0.3 * beta * beta);
    }
}
#endif

TEST(SunField, NoDeflectionAlongTheSunLine) {
    // Toward the Sun, straight away from it, the Sun itself, and the
    // degenerate zero vectors: the position passes unchanged.
    const double toward[3] = {-0.5, 0.0, 0.0}, away[3] = {3.0, 0.0, 0.0}, sun[3] = {-1.0, 0.0, 0.0},
                 zero[3] = {0.0, 0.0, 0.0};
    for (const double *p : {toward, away, sun, zero}) {
        double out[3];
        sun_field(p, OBSERVER_HELIO, out);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], p[i]);
    }
    double out[3];
    sun_field(away, zero, out);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], away[i]);
}

TEST(Aberration, LightTimeZeroMeansDerivedAndInPlaceIsAllowed) {
    double pos[3];
    source(70.0, 3.0, pos);
    const double v[3] = {1e-4, 1.5e-2, -3e-4};
    double a[3], b[3], c[3] = {pos[0], pos[1], pos[2]};
    aberration(pos, v, 0.0, a);
    aberration(pos, v, norm(pos) / C, b);
    aberration(c, v, 0.0, c);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(a[i], b[i], 2.0 * std::fabs(a[i]) * 2.2e-16 + 1e-300);
        EXPECT_EQ(c[i], a[i]);
    }
    double s[3] = {pos[0], pos[1], pos[2]}, d[3];
    sun_field(pos, OBSERVER_HELIO, d);
    sun_field(s, OBSERVER_HELIO, s);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s[i], d[i]);
}

TEST(Aberration, ObserverAtRestOrZeroPositionIsDefined) {
    const double pos[3] = {1.0, 2.0, 3.0}, rest[3] = {0.0, 0.0, 0.0}, zero[3] = {0.0, 0.0, 0.0};
    const double v[3] = {0.01, 0.0, 0.0};
    double out[3];
    aberration(pos, rest, 0.0, out);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], pos[i]);
    aberration(zero, v, 0.0, out);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], 0.0);
}

}  // namespace
