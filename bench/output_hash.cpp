// A fingerprint of the library's results: one hash over the bits of every
// output and status of a fixed, long sequence of calls (the ephemeris over
// every body and origin across the bundled DE405's span, the Earth state,
// the planet and star places of every kind, the Earth's tilt, horizon
// coordinates, failures included), made in one thread in a fixed order so
// that the caches act as they do for any program.  A change that is meant to
// leave every result as it was must leave the hash as it was: run it before
// and after.  Prints the hash and the number of values hashed.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/lcg.h"
#include "velkar.h"
#include "velkar_ephem.h"

namespace {

uint64_t HASH = 1469598103934665603ULL;
uint64_t COUNT = 0;

void mix(const void *p, size_t n) {
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i) {
        HASH ^= b[i];
        HASH *= 1099511628211ULL;
    }
    ++COUNT;
}
void put(double x) { mix(&x, sizeof x); }
void put(short s) { mix(&s, sizeof s); }
void put3(const double v[3]) {
    for (int i = 0; i < 3; ++i) put(v[i]);
}

}  // namespace

int main() {
    velkar_ephem *eph = nullptr;
    char msg[256];
    if (velkar_ephem_open(velkar_ephem_default_path(), &eph, msg, sizeof msg) != 0) {
        std::fprintf(stderr, "cannot open the ephemeris: %s\n", msg);
        return 1;
    }
    velkar_ephem_info info;
    velkar_ephem_get_info(eph, &info);
    JPLEphemType *img = static_cast<JPLEphemType *>(std::calloc(1, sizeof(JPLEphemType)));

    body earth, mars, moon, sun, jupiter, bad;
    set_body(0, 3, "Earth", &earth);
    set_body(0, 4, "Mars", &mars);
    set_body(0, 11, "Moon", &moon);
    set_body(0, 10, "Sun", &sun);
    set_body(0, 5, "Jupiter", &jupiter);
    set_body(1, 7, "Minor", &bad);
    const site_info site = {-30.24, -70.74, 2200.0, 10.0, 780.0};
    const double delta_t = 69.36;

    std::vector<cat_entry> stars;
    velkar_bench::Lcg next(2024u);
    for (int i = 0; i < 16; ++i) {
        cat_entry c;
        make_cat_entry("HSH", "star", i, 24.0 * next(), std::asin(2.0 * next() - 1.0) * RAD2DEG,
                       (next() - 0.5) * 2.0, (next() - 0.5) * 30.0,
                       i % 5 == 0 ? 0.0 : 0.001 + 0.2 * next(), (next() - 0.5) * 60.0, &c);
        stars.push_back(c);
    }
    cat_entry pole;
    make_cat_entry("HSH", "pole", 99, 0.0, 90.0, 0.0, 0.0, 0.0, 0.0, &pole);
    stars.push_back(pole);

    // The span of the file, 4.7 days at a time (a new record and Earth
    // state at nearly every step), and twice at each date so that the
    // cached paths are hashed too.
    const double start = info.start_jd + 1.0, end = info.end_jd - 1.0;
    int step = 0;
    for (double jd = start; jd < end; jd += 4.7, ++step) {
        if (velkar_ephem_use_date(eph, jd, img, msg, sizeof msg) != 0) {
            std::fprintf(stderr, "cannot build the image at %.1f: %s\n", jd, msg);
            return 1;
        }
        if (step == 2000) cel_pole(-0.05, 0.003);
        if (step == 4000) cel_pole(0.0, 0.0);
        for (short b = 0; b <= 12; ++b)
            for (short o = 0; o <= 2; ++o) {
                double p[3] = {7, 7, 7}, v[3] = {7, 7, 7};
                put(solarsystem(jd, b, o, p, v));
                put3(p);
                put3(v);
            }
        double pv[6];
        int err = 0;
        jplint(jd, 14, 0, pv, &err);
        for (double x : pv) put(x);
        put(static_cast<short>(err));

        for (int pass = 0; pass < 2; ++pass) {
            double tdb, pb[3], vb[3], ph[3], vh[3];
            put(get_earth(jd, &earth, &tdb, pb, vb, ph, vh));
            put(tdb);
            put3(pb);
            put3(vb);
            put3(ph);
            put3(vh);
            double a, b, c, d, e;
            earthtilt(tdb, &a, &b, &c, &d, &e);
            put(a), put(b), put(c), put(d), put(e);

            for (const body *pl : {&mars, &moon, &sun, &jupiter, &bad}) {
                double ra = 1, dec = 1, dis = 1;
                put(app_planet(jd, pl, &earth, &ra, &dec, &dis));
                put(ra), put(dec), put(dis);
                put(virtual_planet(jd, pl, &earth, &ra, &dec, &dis));
                put(ra), put(dec), put(dis);
                put(astro_planet(jd, pl, &earth, &ra, &dec, &dis));
                put(ra), put(dec), put(dis);
                put(topo_planet(jd, pl, &earth, delta_t, &site, &ra, &dec, &dis));
                put(ra), put(dec), put(dis);
                put(local_planet(jd, pl, &earth, delta_t, &site, &ra, &dec, &dis));
                put(ra), put(dec), put(dis);
            }
            for (size_t k = 0; k < stars.size(); k += (step % 7 == 0 ? 1 : 5)) {
                const cat_entry *st = &stars[k];
                double ra = 1, dec = 1;
                put(app_star(jd, &earth, st, &ra, &dec));
                put(ra), put(dec);
                double zd, az, rr, dr;
                equ2hor(jd, delta_t, 0.1, -0.2, &site, ra, dec, 1, &zd, &az, &rr, &dr);
                put(zd), put(az), put(rr), put(dr);
                put(virtual_star(jd, &earth, st, &ra, &dec));
                put(ra), put(dec);
                put(astro_star(jd, &earth, st, &ra, &dec));
                put(ra), put(dec);
                put(topo_star(jd, &earth, delta_t, st, &site, &ra, &dec));
                put(ra), put(dec);
                put(local_star(jd, &earth, delta_t, st, &site, &ra, &dec));
                put(ra), put(dec);
            }
            if (step % 50 == 0) {
                double mr, md;
                put(mean_star(jd, &earth, 5.5, -20.0, &mr, &md));
                put(mr), put(md);
            }
        }
    }
    // Failures: outside the image, no image.
    {
        double ra = 1, dec = 1, dis = 1;
        put(app_planet(end + 1e5, &mars, &earth, &ra, &dec, &dis));
        put(ra), put(dec), put(dis);
        setJPLPtr(nullptr);
        put(app_star(start, &earth, &stars[1], &ra, &dec));
        put(ra), put(dec);
    }
    std::printf("%016llx %llu\n", static_cast<unsigned long long>(HASH),
                static_cast<unsigned long long>(COUNT));
    velkar_ephem_close(eph);
    std::free(img);
    return 0;
}
