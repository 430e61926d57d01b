// A real asteroid on two-body motion: Ceres's osculating elements taken
// from the Swiss Ephemeris asteroid file (seas_18.se1, an integration
// with every perturbation) at one epoch, moved by velkar_orbit_state and
// placed by velkar_orbit_place, against the file's own positions months
// either side.  A loose check of the frames, the conic and the light path
// of a small body; the growing difference is the perturbations (Jupiter's
// above all) that two-body motion leaves out.
#include <gtest/gtest.h>

#include <cmath>

#include "bundled_ephemeris.h"
#include "velkar.h"

#ifdef VELKAR_HAVE_SWE
#include <swephexp.h>

namespace {

constexpr double K = 0.01720209895;
constexpr double GM = K * K;
constexpr double TO_RAD = M_PI / 180.0;
constexpr double ARCSEC_RAD = TO_RAD / 3600.0;
constexpr double EPOCH = 2460000.5;  // TT, 2023 February 25

struct SweScope {
    SweScope() { swe_set_ephe_path(const_cast<char *>("/usr/share/libswe/ephe")); }
    ~SweScope() { swe_close(); }
};

// Ceres from the file at TT date tjd: ICRF equatorial position (AU) and
// velocity (AU/day), heliocentric or (geo) geocentric astrometric.
bool ceres(double tjd, bool geo, double pos[3], double vel[3]) {
    char err[AS_MAXCH];
    double x[6];
    const int32 flags = SEFLG_SWIEPH | SEFLG_J2000 | SEFLG_NONUT | SEFLG_ICRS | SEFLG_EQUATORIAL |
                        SEFLG_XYZ | SEFLG_SPEED |
                        (geo ? SEFLG_NOABERR | SEFLG_NOGDEFL : SEFLG_HELCTR | SEFLG_TRUEPOS);
    if (swe_calc(tjd, SE_CERES, flags, x, err) < 0) return false;
    for (int k = 0; k < 3; ++k) {
        pos[k] = x[k];
        vel[k] = x[k + 3];
    }
    return true;
}

// Osculating elements of a heliocentric equatorial state at tdb, on the
// ecliptic the library's elements use (84381.448" from the equator).
velkar_orbit elements_of(const double pe[3], const double ve[3], double tdb) {
    const double eps = 84381.448 * ARCSEC_RAD;
    const double r[3] = {pe[0], std::cos(eps) * pe[1] + std::sin(eps) * pe[2],
                         -std::sin(eps) * pe[1] + std::cos(eps) * pe[2]};
    const double v[3] = {ve[0], std::cos(eps) * ve[1] + std::sin(eps) * ve[2],
                         -std::sin(eps) * ve[1] + std::cos(eps) * ve[2]};
    const double h[3] = {r[1] * v[2] - r[2] * v[1], r[2] * v[0] - r[0] * v[2],
                         r[0] * v[1] - r[1] * v[0]};
    const double rm = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    const double hm = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    double ev[3];
    ev[0] = (v[1] * h[2] - v[2] * h[1]) / GM - r[0] / rm;
    ev[1] = (v[2] * h[0] - v[0] * h[2]) / GM - r[1] / rm;
    ev[2] = (v[0] * h[1] - v[1] * h[0]) / GM - r[2] / rm;
    const double e = std::sqrt(ev[0] * ev[0] + ev[1] * ev[1] + ev[2] * ev[2]);
    const double node = std::atan2(h[0], -h[1]);
    const double incl = std::acos(h[2] / hm);
    // Angles in the plane from the node: of perihelion and of the body.
    const double nx = std::cos(node), ny = std::sin(node);
    auto angle_from_node = [&](const double w[3]) {
        const double along = w[0] * nx + w[1] * ny;
        const double across = (-w[0] * ny + w[1] * nx) * std::cos(incl) + w[2] * std::sin(incl);
        return std::atan2(across, along);
    };
    const double peri = angle_from_node(ev);
    const double nu = angle_from_node(r) - peri;
    const double a = 1.0 / (2.0 / rm - (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) / GM);
    const double ea = 2.0 * std::atan(std::sqrt((1.0 - e) / (1.0 + e)) * std::tan(nu / 2.0));
    const double mean = ea - e * std::sin(ea);
    velkar_orbit o;
    o.q = a * (1.0 - e);
    o.e = e;
    o.i = incl / TO_RAD;
    o.node = node / TO_RAD;
    o.peri = peri / TO_RAD;
    o.tp = tdb - mean / (K / (a * std::sqrt(a)));
    return o;
}

double angle_arcsec(const double a[3], const double b[3]) {
    const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                         a[0] * b[1] - a[1] * b[0]};
    return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]),
                      a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) /
           ARCSEC_RAD;
}

TEST(CeresOnTwoBodyMotion, AgreesWithTheAsteroidFileOverMonths) {
    SweScope swe;
    double p0[3], v0[3];
    ASSERT_TRUE(ceres(EPOCH, false, p0, v0));
    // TT and TDB differ by under 2 ms: nothing at this level.
    const velkar_orbit o = elements_of(p0, v0, EPOCH);
    EXPECT_NEAR(o.q, 2.55, 0.05);
    EXPECT_NEAR(o.e, 0.078, 0.005);
    EXPECT_NEAR(o.i, 10.59, 0.05);

    // Days from the epoch and the largest differences allowed (arcsec)
    // in the heliocentric direction and in the geocentric astrometric
    // place.  Measured: 1.2e-7, 0.018, 0.18, 0.77, 8.2 heliocentric;
    // 1.4e-4 (DE405 beside the file's own planets), 0.026, 0.16, 1.7, 5.7
    // geocentric.
    const struct {
        double days, helio, geo;
    } spans[] = {{0.0, 1e-6, 2e-3},
                 {10.0, 0.05, 0.08},
                 {-30.0, 0.5, 0.5},
                 {90.0, 2.5, 5.0},
                 {-180.0, 20.0, 20.0}};
    for (const auto &s : spans) {
        double p[3], v[3], ref[3], rv[3];
        ASSERT_TRUE(ceres(EPOCH + s.days, false, ref, rv));
        ASSERT_EQ(velkar_orbit_state(&o, EPOCH + s.days, p, v), 0);
        const double d = angle_arcsec(p, ref);
        EXPECT_LT(d, s.helio) << s.days;
    }

    // The geocentric astrometric place on DE405, against the file's.
    if (!velkar::test::use_de405(EPOCH)) GTEST_SKIP() << "bundled DE405 not available";
    body earth;
    set_body(0, 3, "Earth", &earth);
    for (const auto &s : spans) {
        double ra, dec, dis, ref[3], rv[3];
        ASSERT_TRUE(ceres(EPOCH + s.days, true, ref, rv));
        ASSERT_EQ(velkar_orbit_place(VELKAR_ASTROMETRIC, EPOCH + s.days, &o, &earth, 0.0, nullptr,
                                     &ra, &dec, &dis),
                  0);
        const double u[3] = {std::cos(dec * TO_RAD) * std::cos(ra * 15.0 * TO_RAD),
                             std::cos(dec * TO_RAD) * std::sin(ra * 15.0 * TO_RAD),
                             std::sin(dec * TO_RAD)};
        const double d = angle_arcsec(u, ref);
        EXPECT_LT(d, s.geo) << s.days;
    }
}

}  // namespace

#endif
