// The classic models stay the default and give, bit for bit, the places
// they gave before the modern models were added: a digest of the bits of a
// set of star and planet places of every kind, horizon coordinates and
// sidereal times under the default model, against the digest recorded
// from the library before the model choice existed (recorded again once,
// below, for the arc tangent of the angles).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bundled_ephemeris.h"
#include "places_support.h"

namespace {

using namespace velkar::test;

// FNV-1a over the bytes of each double.
struct Digest {
    std::uint64_t h = 1469598103934665603ULL;
    void add(double v) {
        unsigned char b[8];
        std::memcpy(b, &v, 8);
        for (unsigned char c : b) {
            h ^= c;
            h *= 1099511628211ULL;
        }
    }
};

std::uint64_t places_digest() {
    Digest d;
    body earth, mars, moon, sun;
    set_body(0, 3, "Earth", &earth);
    set_body(0, 4, "Mars", &mars);
    set_body(0, 11, "Moon", &moon);
    set_body(0, 10, "Sun", &sun);
    const body *bodies[] = {&mars, &moon, &sun};
    cat_entry star;
    make_cat_entry("HIP", "Sirius", 32349, 6.75247702, -16.71611586, -3.847, -1223.07, 0.37921,
                   -5.5, &star);
    const site_info site = {52.38, 4.64, 12.0, 10.0, 1010.0};
    const double dates[] = {2442413.5, 2451545.0, 2455197.3125, 2459215.541666667, 2469320.5};
    const double delta_t = 67.2;
    for (double tjd : dates) {
        if (!use_de405(tjd)) return 0;
        double ra, dec, dis, zd, az, rr, dr;
        short (*star_fn[3])(double, const body *, const cat_entry *, double *, double *) = {
            app_star, virtual_star, astro_star};
        for (auto fn : star_fn) {
            d.add(fn(tjd, &earth, &star, &ra, &dec));
            d.add(ra);
            d.add(dec);
        }
        d.add(topo_star(tjd, &earth, delta_t, &star, &site, &ra, &dec));
        d.add(ra);
        d.add(dec);
        d.add(local_star(tjd, &earth, delta_t, &star, &site, &ra, &dec));
        d.add(ra);
        d.add(dec);
        equ2hor(tjd, delta_t, 0.1, 0.3, &site, ra, dec, 1, &zd, &az, &rr, &dr);
        d.add(zd);
        d.add(az);
        d.add(rr);
        d.add(dr);
        for (const body *b : bodies) {
            short (*fn[3])(double, const body *, const body *, double *, double *, double *) = {
                app_planet, virtual_planet, astro_planet};
            for (auto f : fn) {
                d.add(f(tjd, b, &earth, &ra, &dec, &dis));
                d.add(ra);
                d.add(dec);
                d.add(dis);
            }
            d.add(topo_planet(tjd, b, &earth, delta_t, &site, &ra, &dec, &dis));
            d.add(ra);
            d.add(dec);
            d.add(dis);
            d.add(local_planet(tjd, b, &earth, delta_t, &site, &ra, &dec, &dis));
            d.add(ra);
            d.add(dec);
            d.add(dis);
        }
        double gst;
        sidereal_time(tjd, 0.0, 0.0, &gst);
        d.add(gst);
        double mo, to, ee, dp, de;
        earthtilt(tjd, &mo, &to, &ee, &dp, &de);
        d.add(ee);
        double pos[3] = {0.3, -0.4, 0.5}, out[3];
        precession(T0, pos, tjd, out);
        nutate(tjd, 0, out, pos);
        for (double v : pos) d.add(v);
    }
    return d.h;
}

// Recorded from the library before the model choice was added
// (0x6532f337cbb93f8a), and recorded again, deliberately, when the right
// ascension and declination of vector2radec, and so of every place, came to
// be taken with the library's own arc tangent in place of the mathematics
// library's: that change alone moves the digest (an angle moves by at most
// one unit in its last place, for about one angle in a hundred).
constexpr std::uint64_t RECORDED = 0x6a540a42aeeddfe7ULL;

TEST(DefaultModel, PlacesBitForBitAsBefore) {
    const std::uint64_t h = places_digest();
    ASSERT_NE(h, 0u) << "the bundled DE405 does not cover the dates";
    std::printf("places digest under the default model: 0x%016llx\n",
                static_cast<unsigned long long>(h));
    EXPECT_EQ(h, RECORDED);
}

}  // namespace
