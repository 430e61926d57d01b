// Places of comets and asteroids through the almanac: the field search
// against brute force over the whole SBDB asteroid file (every body placed
// exactly; none inside the field missed, none outside kept), on fields
// across RA 0/24, near a pole and seen from a site; the batch rows against
// the one-object place and physical ephemeris of the same body; the
// motions against places an hour apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "velkar_almanac.h"
#include "velkar_ephem.h"

namespace {

constexpr double DEG = 3.14159265358979323846 / 180.0;

// Holds what each test here needs: an open almanac, an open ephemeris, the JPL image passed to the
// place calls, and the asteroid list read from kstars-data. It owns all four as raw pointers, so
// pass it by reference and do not copy it; a copy would release them twice.
struct Context {
    velkar_almanac *alm = nullptr;
    velkar_ephem *eph = nullptr;
    JPLEphemType *image = new JPLEphemType;
    velkar_minor_list *list = nullptr;
    // The checks are EXPECT because gtest's ASSERT macros return from the function and cannot be
    // used in a constructor. A failed open is recorded but does not stop the test, which goes on
    // to its own checks.
    Context() {
        char msg[512];
        EXPECT_EQ(velkar_almanac_open(nullptr, nullptr, &alm, msg, sizeof msg), 0) << msg;
        EXPECT_EQ(velkar_ephem_open(velkar_ephem_default_path(), &eph, msg, sizeof msg), 0) << msg;
        EXPECT_EQ(
            velkar_almanac_minor_read("/usr/share/kstars/asteroids.dat", &list, msg, sizeof msg), 0)
            << msg;
    }
    ~Context() {
        // The library's JPL pointer is cleared first, so that it cannot be left pointing at the
        // image deleted below.
        setJPLPtr(nullptr);
        velkar_almanac_minor_free(list);
        velkar_ephem_close(eph);
        velkar_almanac_close(alm);
        delete image;
    }
    const velkar_minor_body *bodies() const { return velkar_almanac_minor_bodies(list); }
    size_t n() const { return velkar_almanac_minor_count(list); }
    velkar_instant utc(double jd) const {
        velkar_instant t;
        EXPECT_EQ(velkar_almanac_instant(alm, VELKAR_SCALE_UTC, jd, nullptr, &t, nullptr, 0), 0);
        return t;
    }
};

// Angle in degrees between two directions. The first right ascension is in hours, as the rows give
// it; the second is in degrees, as the fields give it. The atan2 of the cross and dot products
// keeps its precision near 0 and 180 degrees, where an arccosine loses digits. For 6h, 0 against
// 0, 0 the vectors are (0,1,0) and (1,0,0): the cross product has length 1, the dot product is 0,
// and the result is 90.
double separation(double ra_h, double dec, double ra0, double dec0) {
    const double a = ra_h * 15.0 * DEG, d = dec * DEG, a0 = ra0 * DEG, d0 = dec0 * DEG;
    const double x = std::cos(d) * std::cos(a), y = std::cos(d) * std::sin(a), z = std::sin(d);
    const double x0 = std::cos(d0) * std::cos(a0), y0 = std::cos(d0) * std::sin(a0),
                 z0 = std::sin(d0);
    const double cx = y * z0 - z * y0, cy = z * x0 - x * z0, cz = x * y0 - y * x0;
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), x * x0 + y * y0 + z * z0) / DEG;
}

TEST(MinorPlaces, FieldSearchFindsWhatBruteForceFinds) {
    Context c;
    // Stops here if the list was not read, since an empty list would leave nothing to compare.
    ASSERT_GT(c.n(), 7000u);
    const site_info site{-24.6272, -70.4042, 2635.0, 10.0, 750.0};
    const struct {
        double jd_utc;
        int place;
        bool with_site;
        double ra, dec, radius;
    } fields[] = {
        {2460676.5, VELKAR_ASTROMETRIC, false, 100.0, 20.0, 3.0},
        {2460676.5, VELKAR_ASTROMETRIC, false, 359.5, -1.0, 6.0},  // across RA 0/24
        {2460676.5, VELKAR_APPARENT, false, 0.5, 1.0, 6.0},
        {2460901.5, VELKAR_ASTROMETRIC, false, 0.0, -89.0, 12.0},  // around the south pole
        {2460676.5, VELKAR_TOPOCENTRIC, true, 313.5, -24.7, 2.0},  // Ceres' neighbourhood
        {2451545.0, VELKAR_APPARENT, false, 30.0, 12.0, 10.0},
    };
    for (const auto &f : fields) {
        SCOPED_TRACE(testing::Message() << f.ra << "," << f.dec << "," << f.radius << " place "
                                        << f.place << " jd " << f.jd_utc);
        const velkar_instant t = c.utc(f.jd_utc);
        const site_info *s = f.with_site ? &site : nullptr;
        char msg[512];
        // One row per body, in list order: the checks below look a body up as all[r.index].
        std::vector<velkar_minor_row> all(c.n());
        ASSERT_EQ(velkar_almanac_minor_places(&t, c.bodies(), c.n(), f.place, s, c.eph, c.image, 0,
                                              all.data(), msg, sizeof msg),
                  0)
            << msg;
        // The reference answer, worked out with separation() and not with the search under test.
        // Rows with a nonzero status have no place to measure and are passed over; a body exactly
        // on the radius counts as inside.
        std::set<size_t> inside;
        for (const auto &r : all)
            if (r.status == 0 && separation(r.ra_hours, r.dec_degrees, f.ra, f.dec) <= f.radius)
                inside.insert(r.index);
        // Two empty sets would compare equal, so a field must hold at least one body to prove
        // anything.
        EXPECT_GE(inside.size(), 1u) << "a field with nothing in it shows nothing";
        // Room for the whole list, so the search cannot run short of rows whatever the radius.
        std::vector<velkar_minor_row> found(c.n());
        size_t count = 0;
        ASSERT_EQ(velkar_almanac_minor_field(&t, c.bodies(), c.n(), f.place, s, f.ra, f.dec,
                                             f.radius, c.eph, c.image, 0, found.data(),
                                             found.size(), &count, msg, sizeof msg),
                  0)
            << msg;
        std::set<size_t> got;
        for (size_t k = 0; k < count; ++k) {
            const velkar_minor_row &r = found[k];
            got.insert(r.index);
            // Compared exactly, not within a tolerance: a body kept by the search must carry the
            // very place the full batch gives it.
            EXPECT_EQ(r.ra_hours, all[r.index].ra_hours);
            EXPECT_EQ(r.dec_degrees, all[r.index].dec_degrees);
            if (k > 0) {
                // Rows come nearest to the centre first; equal separations are allowed.
                EXPECT_LE(found[k - 1].separation_degrees, r.separation_degrees);
            }
        }
        // Equality of the sets catches both a missed body and one wrongly kept.
        EXPECT_EQ(got, inside);
    }
}

TEST(MinorPlaces, BatchRowsAgreeWithTheObjectPlaceAndItsMotion) {
    Context c;
    const velkar_instant t = c.utc(2460676.5);
    const long k = velkar_almanac_minor_find(c.list, "Vesta");
    // The search returns a negative index when the name is absent, so this must hold before the
    // index is used.
    ASSERT_GE(k, 0);
    // A reference into the list's own array, valid only while c is alive.
    const velkar_minor_body &vesta = c.bodies()[k];
    velkar_object obj;
    ASSERT_EQ(velkar_almanac_object_from_minor(&vesta, &obj), 0);
    EXPECT_STREQ(obj.name, "Vesta");
    char msg[512];
    for (int place : {VELKAR_APPARENT, VELKAR_ASTROMETRIC}) {
        velkar_minor_row row;
        ASSERT_EQ(velkar_almanac_minor_places(&t, &vesta, 1, place, nullptr, c.eph, c.image, 1,
                                              &row, msg, sizeof msg),
                  0)
            << msg;
        velkar_place p;
        ASSERT_EQ(velkar_almanac_place(&t, &obj, place, nullptr, VELKAR_REFRACTION_NONE, c.eph,
                                       c.image, &p, msg, sizeof msg),
                  0)
            << msg;
        EXPECT_EQ(row.ra_hours, p.ra_hours);
        EXPECT_EQ(row.dec_degrees, p.dec_degrees);
        EXPECT_EQ(row.distance_au, p.distance_au);
        // Light time: the distance to where the body was, within the
        // body's path over some 20 minutes of light (under 40 000 km).
        EXPECT_EQ(row.light_time_distance_au, p.light_time_distance_au);
        // 3e-4 AU is about 44 900 km, just above that bound.
        EXPECT_NEAR(row.light_time_distance_au, row.distance_au, 3e-4);
        velkar_physical ph;
        ASSERT_EQ(
            velkar_almanac_physical(&t, &obj, nullptr, NAN, c.eph, c.image, &ph, msg, sizeof msg),
            0)
            << msg;
        EXPECT_NEAR(row.look.magnitude, ph.magnitude, 1e-9);
        EXPECT_NEAR(row.look.phase_angle_degrees, ph.phase_angle_degrees, 1e-9);
        // Elongation from astrometric places in the batch, apparent ones in
        // the physical ephemeris: aberration differs by under 30".
        EXPECT_NEAR(row.look.elongation_degrees, ph.elongation_degrees, 0.01);
        EXPECT_TRUE(std::isfinite(row.look.heliocentric_distance_au));
    }
    // The field's motions against the object's places an hour apart.
    velkar_minor_row row;
    size_t count = 0;
    velkar_minor_row one;
    ASSERT_EQ(velkar_almanac_minor_places(&t, &vesta, 1, VELKAR_ASTROMETRIC, nullptr, c.eph,
                                          c.image, 1, &one, msg, sizeof msg),
              0);
    // The field is centred on the body's own astrometric place, with the hours turned into degrees
    // by the factor 15, so the body must be found at separation zero.
    ASSERT_EQ(velkar_almanac_minor_field(&t, &vesta, 1, VELKAR_ASTROMETRIC, nullptr,
                                         one.ra_hours * 15.0, one.dec_degrees, 0.1, c.eph, c.image,
                                         1, &row, 1, &count, msg, sizeof msg),
              0)
        << msg;
    ASSERT_EQ(count, 1u);
    EXPECT_NEAR(row.separation_degrees, 0.0, 1e-9);
    velkar_place before, after;
    // 1/48 day is half an hour. Places taken evenly on both sides of t are one hour apart, so
    // their difference is already a rate per hour, centred on the instant of the row.
    const velkar_instant t0 = c.utc(t.jd_utc - 1.0 / 48.0), t1 = c.utc(t.jd_utc + 1.0 / 48.0);
    ASSERT_EQ(velkar_almanac_place(&t0, &obj, VELKAR_ASTROMETRIC, nullptr, 0, c.eph, c.image,
                                   &before, msg, sizeof msg),
              0);
    ASSERT_EQ(velkar_almanac_place(&t1, &obj, VELKAR_ASTROMETRIC, nullptr, 0, c.eph, c.image,
                                   &after, msg, sizeof msg),
              0);
    // Hours to arcseconds, then scaled by cos(dec) to give motion on the sky: 0.0001 h is 5.4" at
    // the equator but 2.7" at declination 60. The plain subtraction needs a date on which the body
    // does not cross RA 0/24 within the hour.
    const double dra =
        (after.ra_hours - before.ra_hours) * 15.0 * 3600.0 * std::cos(row.dec_degrees * DEG);
    EXPECT_NEAR(row.motion_ra_arcsec_per_hour, dra, 1e-3);
    EXPECT_NEAR(row.motion_dec_arcsec_per_hour, (after.dec_degrees - before.dec_degrees) * 3600.0,
                1e-3);
    // Agreement would mean little if both motions were zero.
    EXPECT_GT(std::fabs(row.motion_ra_arcsec_per_hour), 1.0);

    // Bad fields and too few rows.
    EXPECT_EQ(velkar_almanac_minor_field(&t, &vesta, 1, VELKAR_ASTROMETRIC, nullptr, 10, 95, 1,
                                         c.eph, c.image, 1, &row, 1, &count, msg, sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
    // A radius of zero is refused, as is the declination of 95 above.
    EXPECT_EQ(velkar_almanac_minor_field(&t, &vesta, 1, VELKAR_ASTROMETRIC, nullptr, 10, 5, 0,
                                         c.eph, c.image, 1, &row, 1, &count, msg, sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
    // A radius of 180 degrees takes in the whole sky, so every body qualifies while there is room
    // for one row.
    EXPECT_EQ(velkar_almanac_minor_field(&t, c.bodies(), c.n(), VELKAR_ASTROMETRIC, nullptr, 10, 5,
                                         180, c.eph, c.image, 0, &row, 1, &count, msg, sizeof msg),
              VELKAR_ALMANAC_E_CAPACITY);
    // Even when the rows do not fit, count gives the full number found, which tells a caller how
    // much room to provide.
    EXPECT_EQ(count, c.n());
    // A topocentric place needs a site, and none is given.
    EXPECT_EQ(velkar_almanac_minor_places(&t, &vesta, 1, VELKAR_TOPOCENTRIC, nullptr, c.eph,
                                          c.image, 1, &row, msg, sizeof msg),
              VELKAR_ALMANAC_E_ARGUMENT);
}

// Under IAU 2006 the almanac places a comet or asteroid, alone or in the
// batch, at the instant's TT in two parts, from a site too; the classic
// model takes the one double jd_tt.
TEST(MinorPlaces, PlacesTakeTheInstantsTwoParts) {
    Context c;
    const velkar_instant t = c.utc(2460676.5 + 0.3);
    // A single double near JD 2 460 676 moves in steps of about 40 microseconds; the low part
    // carries what it cannot hold. Were it zero, passing or dropping it would give the same place
    // and the test would show nothing.
    ASSERT_NE(t.jd_tt_low, 0.0);
    const long k = velkar_almanac_minor_find(c.list, "Vesta");
    ASSERT_GE(k, 0);
    const velkar_minor_body &vesta = c.bodies()[k];
    velkar_object obj;
    ASSERT_EQ(velkar_almanac_object_from_minor(&vesta, &obj), 0);
    const site_info site = {-30.24, -70.74, 2200.0, 10.0, 780.0};
    body earth;
    set_body(0, 3, "Earth", &earth);
    char msg[512];
    for (int model : {VELKAR_MODEL_IAU2006, VELKAR_MODEL_IAU1980}) {
        // Set before the places are computed, because the calls below take no model of their own.
        velkar_set_model(model);
        const double low = model == VELKAR_MODEL_IAU2006 ? t.jd_tt_low : 0.0;
        velkar_place p;
        ASSERT_EQ(velkar_almanac_place(&t, &obj, VELKAR_TOPOCENTRIC, &site, VELKAR_REFRACTION_NONE,
                                       c.eph, c.image, &p, msg, sizeof msg),
                  0)
            << msg;
        velkar_minor_row row;
        ASSERT_EQ(velkar_almanac_minor_places(&t, &vesta, 1, VELKAR_TOPOCENTRIC, &site, c.eph,
                                              c.image, 1, &row, msg, sizeof msg),
                  0)
            << msg;
        double ra, dec, dis;
        // The reference place, computed straight from the orbit with the same site and delta T,
        // and with the low part chosen above for the model.
        ASSERT_EQ(velkar_orbit_place_2part(VELKAR_TOPOCENTRIC, t.jd_tt, low, &vesta.orbit, &earth,
                                           t.delta_t, &site, &ra, &dec, &dis),
                  0);
        // Exact equality again, since a tolerance could hide the small effect of a lost or wrongly
        // added low part.
        EXPECT_EQ(p.ra_hours, ra) << model;
        EXPECT_EQ(p.dec_degrees, dec) << model;
        EXPECT_EQ(row.ra_hours, ra) << model;
        EXPECT_EQ(row.dec_degrees, dec) << model;
    }
}

}  // namespace
