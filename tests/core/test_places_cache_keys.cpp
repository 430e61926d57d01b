// The caches answer only for exactly what they were filled from: one call
// with a wrong observer body cannot poison a later call at the same date, a
// new registration of the image and new celestial-pole offsets are seen at
// once.  Each result is compared with the one a fresh thread gives (a
// thread starts with empty caches).
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "bundled_ephemeris.h"
#include "places_support.h"

namespace {

struct Place {
    short status = -1;
    double ra = 0, dec = 0, dis = 0;
    bool operator==(const Place &o) const {
        return status == o.status && std::memcmp(&ra, &o.ra, sizeof ra) == 0 &&
               std::memcmp(&dec, &o.dec, sizeof dec) == 0 &&
               std::memcmp(&dis, &o.dis, sizeof dis) == 0;
    }
};

body make_body(short kind, short number) {
    body b{};
    b.kind = kind;
    b.number = number;
    return b;
}

template <class F>
Place in_fresh_thread(F f) {
    Place p;
    std::thread t([&] { p = f(); });
    t.join();
    return p;
}

const double D = 2459215.5;  // TT, 2021 January 1

class CacheKeys : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!velkar::test::use_de405(D)) GTEST_SKIP() << "bundled DE405 not available";
    }
    void TearDown() override { setJPLPtr(nullptr); }
};

TEST_F(CacheKeys, AWrongBodyAsTheEarthDoesNotPoisonTheDate) {
    const body earth = make_body(0, 3), mars = make_body(0, 4), moon = make_body(0, 11);
    const body jupiter = make_body(0, 5), minor_earth = make_body(1, 3);
    cat_entry star;
    make_cat_entry("TST", "star", 1, 6.75, -16.7, -3.8, -122.1, 0.379, -5.5, &star);
    auto planet = [&](const body *b) {
        Place p;
        p.status = app_planet(D, b, &earth, &p.ra, &p.dec, &p.dis);
        return p;
    };
    auto star_place = [&] {
        Place p;
        p.status = app_star(D, &earth, &star, &p.ra, &p.dec);
        return p;
    };
    const Place mars_ref = in_fresh_thread([&] { return planet(&mars); });
    const Place moon_ref = in_fresh_thread([&] { return planet(&moon); });
    const Place star_ref = in_fresh_thread(star_place);
    ASSERT_EQ(mars_ref.status, 0);

    // Jupiter taken for the Earth, then the Earth, at one date; and a
    // record of another kind that carries the Earth's number.
    for (const body *wrong : {&jupiter, &minor_earth}) {
        double tdb, pb[3], vb[3], ph[3], vh[3];
        ASSERT_EQ(get_earth(D + 1.0, &earth, &tdb, pb, vb, ph, vh), 0);
        ASSERT_EQ(get_earth(D, wrong, &tdb, pb, vb, ph, vh), 0);
        EXPECT_EQ(planet(&mars), mars_ref);
        ASSERT_EQ(get_earth(D + 1.0, &earth, &tdb, pb, vb, ph, vh), 0);
        Place j;
        ASSERT_EQ(app_star(D, wrong, &star, &j.ra, &j.dec), 0);
        EXPECT_EQ(star_place(), star_ref);
        ASSERT_EQ(get_earth(D + 1.0, &earth, &tdb, pb, vb, ph, vh), 0);
        ASSERT_EQ(get_earth(D, wrong, &tdb, pb, vb, ph, vh), 0);
        EXPECT_EQ(planet(&moon), moon_ref);
    }
}

TEST_F(CacheKeys, NewOffsetsAreSeenAtOnceAndTheOldComeBack) {
    const body earth = make_body(0, 3), sun = make_body(0, 10);
    cat_entry star;
    make_cat_entry("TST", "star", 1, 18.6, 38.8, 1.7, 28.6, 0.13, -13.9, &star);
    auto both = [&] {
        Place p;
        p.status = app_star(D, &earth, &star, &p.ra, &p.dec);
        double r2, d2;
        app_planet(D, &sun, &earth, &r2, &d2, &p.dis);
        p.dis = r2 + d2;
        return p;
    };
    const Place plain = both();  // caches filled without offsets
    cel_pole(-0.052, 0.0031);
    const Place offset = both();
    const Place offset_fresh = in_fresh_thread(both);
    cel_pole(0.0, 0.0);
    const Place plain_again = both();
    EXPECT_EQ(offset, offset_fresh);
    EXPECT_FALSE(offset == plain);
    EXPECT_EQ(plain_again, plain);
}

// Two synthetic images that differ in the Earth's motion: after a new
// registration the cached Earth state of the old image is not used, even
// at the very date, nor when the same image is registered again.
TEST(CacheKeysImages, ANewRegistrationIsNeverAnsweredFromTheOldImage) {
    using velkar::test::Motion;
    const double date = 2451545.0;
    Motion rows[11];
    velkar::test::plain_rows(rows);
    velkar::test::ImagePtr a = velkar::test::linear_image(date - 3.0, 8, date, rows);
    rows[2].rate[1] *= 1.5;
    velkar::test::ImagePtr b = velkar::test::linear_image(date - 3.0, 8, date, rows);
    const body earth = make_body(0, 3), mars = make_body(0, 4);
    auto place = [&] {
        Place p;
        p.status = app_planet(date, &mars, &earth, &p.ra, &p.dec, &p.dis);
        return p;
    };
    setJPLPtr(b.get());
    const Place b_ref = in_fresh_thread(place);
    setJPLPtr(a.get());
    const Place a_ref = place();
    setJPLPtr(b.get());
    EXPECT_EQ(place(), b_ref);
    EXPECT_FALSE(b_ref == a_ref);
    // The same image again, changed while it was not registered.
    setJPLPtr(a.get());
    EXPECT_EQ(place(), a_ref);
    std::memcpy(a.get(), b.get(), sizeof(JPLEphemType));
    setJPLPtr(a.get());
    EXPECT_EQ(place(), b_ref);
    setJPLPtr(nullptr);
}

}  // namespace
