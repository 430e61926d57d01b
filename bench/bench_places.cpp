// Speed of the place computations on the bundled DE405 ephemeris, each
// against an equivalent built from ERFA's primitives (and, for the planet
// place, Swiss Ephemeris) in the same run.  The ratios are printed at the
// end.  Every benchmark of the library also counts the heap allocations
// made inside its timed loop (the process's malloc family is replaced by a
// counting one below) and fails when there is any.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/bench_support.h"
#include "support/ephem_image.h"
#include "support/lcg.h"
#include "velkar.h"
#include "velkar_ephem.h"

#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#include <erfam.h>
#endif
#ifdef VELKAR_HAVE_SWE
#include <swephexp.h>
#endif

namespace {

// Fails the benchmark when its loop allocated, and shows the count.
void check_allocations(benchmark::State &state, long before) {
    const long n = velkar_bench::allocations() - before;
    state.counters["allocs"] = static_cast<double>(n);
    if (n != 0) state.SkipWithError("heap allocation on the computing path");
}

const double DATE = 2459215.541666667;  // TT, 2021 January 1, 1 h
const double DELTA_T = 69.36;
const site_info SITE = {-30.24, -70.74, 2200.0, 10.0, 780.0};

// A new date on every call: steps of 0.37 day across the registered image.
double FIRST_DATE = 0.0;
size_t DATE_STEPS = 1;
JPLEphemType *IMAGE = nullptr;
velkar_ephem *EPH = nullptr;

bool setup() {
    if (!velkar_bench::open_image(DATE, &EPH, &IMAGE)) return false;
    FIRST_DATE = IMAGE->startJD + 1.0;
    DATE_STEPS = static_cast<size_t>((IMAGE->endJD - IMAGE->startJD - 2.0) / 0.37);
    return true;
}

// A fixed pseudo-random field of stars with space motions.
struct Field {
    std::vector<cat_entry> stars;
    Field() {
        velkar_bench::Lcg next(12345u);
        for (int i = 0; i < 1024; ++i) {
            cat_entry c;
            make_cat_entry("BEN", "star", i, 24.0 * next(), std::asin(2.0 * next() - 1.0) * RAD2DEG,
                           (next() - 0.5) * 2.0, (next() - 0.5) * 30.0, 0.001 + 0.2 * next(),
                           (next() - 0.5) * 60.0, &c);
            stars.push_back(c);
        }
    }
};
const Field &field() {
    static Field f;
    return f;
}

body EARTH, MOON, MARS;

// ---- library ---------------------------------------------------------------

void BM_app_star_cached(benchmark::State &state) {
    const auto &stars = field().stars;
    double ra, dec;
    app_star(DATE, &EARTH, &stars[0], &ra, &dec);  // fills the caches
    size_t i = 0;
    const long before = velkar_bench::allocations();
    for (auto _ : state) {
        app_star(DATE, &EARTH, &stars[i], &ra, &dec);
        benchmark::DoNotOptimize(ra);
        benchmark::DoNotOptimize(dec);
        i = (i + 1) & 1023;
    }
    check_allocations(state, before);
}

void BM_topo_star_cached(benchmark::State &state) {
    const auto &stars = field().stars;
    double ra, dec;
    topo_star(DATE, &EARTH, DELTA_T, &stars[0], &SITE, &ra, &dec);
    size_t i = 0;
    const long before = velkar_bench::allocations();
    for (auto _ : state) {
        topo_star(DATE, &EARTH, DELTA_T, &stars[i], &SITE, &ra, &dec);
        benchmark::DoNotOptimize(ra);
        benchmark::DoNotOptimize(dec);
        i = (i + 1) & 1023;
    }
    check_allocations(state, before);
}

void BM_mean_star(benchmark::State &state) {
    const auto &stars = field().stars;
    std::vector<double> ra(1024), dec(1024);
    for (size_t k = 0; k < 1024; ++k) {
        cat_entry c = stars[k];
        c.pm_ra = c.pm_dec = c.parallax = c.radial_velocity = 0.0;
        app_star(DATE, &EARTH, &c, &ra[k], &dec[k]);
    }
    size_t i = 0;
    double mra, mdec;
    const long before = velkar_bench::allocations();
    for (auto _ : state) {
        mean_star(DATE, &EARTH, ra[i], dec[i], &mra, &mdec);
        benchmark::DoNotOptimize(mra);
        benchmark::DoNotOptimize(mdec);
        i = (i + 1) & 1023;
    }
    check_allocations(state, before);
}

double date_of(size_t k) { return FIRST_DATE + 0.37 * static_cast<double>(k % DATE_STEPS); }

template <const body *B>
void BM_app_planet_new_date(benchmark::State &state) {
    size_t k = 0;
    double ra, dec, dis;
    const long before = velkar_bench::allocations();
    for (auto _ : state) {
        app_planet(date_of(k++), B, &EARTH, &ra, &dec, &dis);
        benchmark::DoNotOptimize(ra);
        benchmark::DoNotOptimize(dis);
    }
    check_allocations(state, before);
}

// The same benchmarks under the IAU 2006/2000A models.
template <void (*BM)(benchmark::State &)>
void BM_iau2006(benchmark::State &state) {
    velkar_set_model(VELKAR_MODEL_IAU2006);
    BM(state);
    velkar_set_model(VELKAR_MODEL_IAU1980);
}

#ifdef VELKAR_HAVE_ERFA
// ---- ERFA-built peers ------------------------------------------------------

// What our Earth-state and nutation caches hold for one date: the Earth's
// state and the nutation angles with the mean obliquity.
struct DateState {
    double tdb, pb[3], vb[3], ph[3], em, e[3], vc[3], bm1;
    double dpsi, deps, epsa;
    void set(double tjd) {
        double tt, dt, vh[3];
        tdb2tdt(tjd, &tt, &dt);
        tdb = tjd + dt / 86400.0;
        solarsystem(tdb, 3, 0, pb, vb);
        solarsystem(tdb, 3, 1, ph, vh);
        eraPn(ph, &em, e);
        const double k = ERFA_AULT / ERFA_DAYSEC;
        for (int i = 0; i < 3; ++i) vc[i] = vb[i] * k;
        bm1 = std::sqrt(1.0 - eraPdp(vc, vc));
        eraNut80(ERFA_DJ00, tdb - ERFA_DJ00, &dpsi, &deps);
        epsa = eraObl80(ERFA_DJ00, tdb - ERFA_DJ00);
    }
};

// Per star: space motion and parallax, deflection by the Sun, aberration,
// and the precession-nutation matrix rebuilt from eraPmat76 and eraNumat.
inline void erfa_star(const DateState &d, const cat_entry &s, const double pob[3],
                      const double vc[3], double bm1, double *ra, double *dec) {
    double u[3], p1[3], p2[3], p3[3], rp[3][3], rn[3][3], rnp[3][3];
    double pb[3] = {pob[0], pob[1], pob[2]}, e[3] = {d.e[0], d.e[1], d.e[2]};
    double v[3] = {vc[0], vc[1], vc[2]};
    eraPmpx(s.ra * 15.0 * ERFA_DD2R, s.dec * ERFA_DD2R, s.pm_ra * 0.15 * ERFA_DAS2R,
            s.pm_dec * 0.01 * ERFA_DAS2R, s.parallax, s.radial_velocity,
            (d.tdb - ERFA_DJ00) / ERFA_DJY, pb, u);
    eraLdsun(u, e, d.em, p1);
    eraAb(p1, v, d.em, bm1, p2);
    eraPmat76(ERFA_DJ00, d.tdb - ERFA_DJ00, rp);
    eraNumat(d.epsa, d.dpsi, d.deps, rn);
    eraRxr(rn, rp, rnp);
    eraRxp(rnp, p2, p3);
    double a, b;
    eraC2s(p3, &a, &b);
    *ra = eraAnp(a) * ERFA_DR2D / 15.0;
    *dec = b * ERFA_DR2D;
}

void BM_erfa_app_star(benchmark::State &state) {
    const auto &stars = field().stars;
    DateState d;
    d.set(DATE);
    size_t i = 0;
    double ra, dec;
    for (auto _ : state) {
        erfa_star(d, stars[i], d.pb, d.vc, d.bm1, &ra, &dec);
        benchmark::DoNotOptimize(ra);
        benchmark::DoNotOptimize(dec);
        i = (i + 1) & 1023;
    }
}

// The same with the observer at the site: the site's vectors from the
// apparent sidereal time, carried to J2000.0 by the transposed matrix.
void BM_erfa_topo_star(benchmark::State &state) {
    const auto &stars = field().stars;
    DateState d;
    d.set(DATE);
    size_t i = 0;
    double ra, dec;
    for (auto _ : state) {
        double pv[2][3], rp[3][3], rn[3][3], rnp[3][3], p[3], v[3];
        const double gast = eraGst94(DATE - DELTA_T / 86400.0, 0.0);
        eraPvtob(SITE.longitude * ERFA_DD2R, SITE.latitude * ERFA_DD2R, SITE.height, 0, 0, 0, gast,
                 pv);
        eraPmat76(ERFA_DJ00, d.tdb - ERFA_DJ00, rp);
        eraNumat(d.epsa, d.dpsi, d.deps, rn);
        eraRxr(rn, rp, rnp);
        eraTrxp(rnp, pv[0], p);
        eraTrxp(rnp, pv[1], v);
        double pob[3], vc[3];
        for (int j = 0; j < 3; ++j) {
            pob[j] = d.pb[j] + p[j] / ERFA_DAU;
            vc[j] = d.vc[j] + v[j] / ERFA_CMPS;
        }
        const double bm1 = std::sqrt(1.0 - eraPdp(vc, vc));
        erfa_star(d, stars[i], pob, vc, bm1, &ra, &dec);
        benchmark::DoNotOptimize(ra);
        i = (i + 1) & 1023;
    }
}

// The ERFA counterpart of the mean place search on the cached path: the
// quick inverse (eraAticq) with the date's parameters prepared once.
void BM_erfa_mean_star(benchmark::State &state) {
    const auto &stars = field().stars;
    eraASTROM astrom;
    double eo;
    eraApci13(ERFA_DJ00, DATE - ERFA_DJ00, &astrom, &eo);
    size_t i = 0;
    double rc, dc;
    for (auto _ : state) {
        eraAticq(stars[i].ra * 15.0 * ERFA_DD2R, stars[i].dec * ERFA_DD2R, &astrom, &rc, &dc);
        benchmark::DoNotOptimize(rc);
        i = (i + 1) & 1023;
    }
}

// A planet with a new date on every call: the Earth state and the
// nutation at that date, the light-time iteration on the same ephemeris,
// deflection, aberration and the precession-nutation matrix.
template <short N>
void BM_erfa_app_planet_new_date(benchmark::State &state) {
    size_t k = 0;
    const double c = ERFA_DAYSEC / ERFA_AULT;
    for (auto _ : state) {
        DateState d;
        d.set(date_of(k++));
        double p[3], v[3], g[3], tau = 0.0, gm;
        for (int it = 0; it < 10; ++it) {
            solarsystem(d.tdb - tau, N, 0, p, v);
            eraPmp(p, d.pb, g);
            const double next = eraPm(g) / c;
            const bool done = std::fabs(next - tau) <= 1e-8;
            tau = next;
            if (done) break;
        }
        double u[3], q[3], sun[3], sv[3], qm, p1[3], p2[3], p3[3], e[3] = {d.e[0], d.e[1], d.e[2]};
        eraPn(g, &gm, u);
        solarsystem(d.tdb - tau, 10, 0, sun, sv);
        eraPmp(p, sun, q);
        eraPn(q, &qm, q);
        eraLd(1.0, u, q, e, d.em, 1e-9, p1);
        eraAb(p1, d.vc, d.em, d.bm1, p2);
        double rp[3][3], rn[3][3], rnp[3][3];
        eraPmat76(ERFA_DJ00, d.tdb - ERFA_DJ00, rp);
        eraNumat(d.epsa, d.dpsi, d.deps, rn);
        eraRxr(rn, rp, rnp);
        eraRxp(rnp, p2, p3);
        double a, b;
        eraC2s(p3, &a, &b);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}
#endif

#ifdef VELKAR_HAVE_SWE
// Swiss Ephemeris' apparent geocentric equatorial place of Mars from its
// own files, a new date on every call; without and with speeds.
void swe_mars(benchmark::State &state, int32 flags) {
    size_t k = 0;
    double xx[6];
    char err[256];
    if (swe_calc(DATE, SE_MARS, flags, xx, err) < 0) {
        state.SkipWithError(err);
        return;
    }
    for (auto _ : state) {
        swe_calc(date_of(k++), SE_MARS, flags, xx, err);
        benchmark::DoNotOptimize(xx[0]);
    }
}
void BM_swe_mars_new_date(benchmark::State &state) {
    swe_mars(state, SEFLG_SWIEPH | SEFLG_EQUATORIAL);
}
void BM_swe_mars_speed_new_date(benchmark::State &state) {
    swe_mars(state, SEFLG_SWIEPH | SEFLG_EQUATORIAL | SEFLG_SPEED);
}
#endif

void ratio(const velkar_bench::TimesReporter &rep, const char *ours, const char *peer,
           const char *target) {
    velkar_bench::print_ratio(rep, velkar_bench::Clock::cpu, ours, peer, 34, target);
}

}  // namespace

// Registers each benchmark of the library next to its peers, so that a
// pair runs close together in time.
void register_all() {
    using benchmark::RegisterBenchmark;
    RegisterBenchmark("BM_app_star_cached", BM_app_star_cached);
#ifdef VELKAR_HAVE_ERFA
    RegisterBenchmark("BM_erfa_app_star", BM_erfa_app_star);
#endif
    RegisterBenchmark("BM_app_star_cached_iau2006", BM_iau2006<BM_app_star_cached>);
    RegisterBenchmark("BM_topo_star_cached", BM_topo_star_cached);
#ifdef VELKAR_HAVE_ERFA
    RegisterBenchmark("BM_erfa_topo_star", BM_erfa_topo_star);
#endif
    RegisterBenchmark("BM_mean_star", BM_mean_star);
#ifdef VELKAR_HAVE_ERFA
    RegisterBenchmark("BM_erfa_mean_star", BM_erfa_mean_star);
#endif
    RegisterBenchmark("BM_app_planet_new_date/Moon", BM_app_planet_new_date<&MOON>);
#ifdef VELKAR_HAVE_ERFA
    RegisterBenchmark("BM_erfa_app_planet_new_date/Moon", BM_erfa_app_planet_new_date<11>);
#endif
    RegisterBenchmark("BM_app_planet_new_date/Mars", BM_app_planet_new_date<&MARS>);
#ifdef VELKAR_HAVE_ERFA
    RegisterBenchmark("BM_erfa_app_planet_new_date/Mars", BM_erfa_app_planet_new_date<4>);
#endif
    RegisterBenchmark("BM_app_planet_new_date_iau2006/Mars",
                      BM_iau2006<BM_app_planet_new_date<&MARS>>);
#ifdef VELKAR_HAVE_SWE
    RegisterBenchmark("BM_swe_mars_new_date", BM_swe_mars_new_date);
    RegisterBenchmark("BM_swe_mars_speed_new_date", BM_swe_mars_speed_new_date);
#endif
}

int main(int argc, char **argv) {
    if (!setup()) return 1;
    set_body(0, 3, "Earth", &EARTH);
    set_body(0, 11, "Moon", &MOON);
    set_body(0, 4, "Mars", &MARS);
#ifdef VELKAR_HAVE_SWE
    swe_set_ephe_path("/usr/share/libswe/ephe");
#endif
    // The counter sees the library's allocations: readeph's block is one.
    {
        const long before = velkar_bench::allocations();
        int err;
        std::free(readeph(1, "x", DATE, &err));
        if (velkar_bench::allocations() == before) {
            std::fprintf(stderr, "the allocation counter does not see the library\n");
            return 1;
        }
    }
    // Every date of the planet runs lies inside the image.
    for (size_t k : {size_t(0), DATE_STEPS - 1}) {
        double ra, dec, dis;
        if (app_planet(date_of(k), &MARS, &EARTH, &ra, &dec, &dis) != 0) {
            std::fprintf(stderr, "date %.1f outside the image\n", date_of(k));
            return 1;
        }
    }
    // Five repetitions by default, run in a shuffled order so that a slow
    // spell of a shared machine falls on both members of a pair alike, and
    // each pair compared by its medians.
    velkar_bench::initialize_repeated(argc, argv, 5);
    register_all();
    velkar_bench::TimesReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    ratio(rep, "BM_app_star_cached", "BM_erfa_app_star", "  (target <= 0.9)");
    ratio(rep, "BM_topo_star_cached", "BM_erfa_topo_star", "");
    ratio(rep, "BM_mean_star", "BM_erfa_mean_star", "");
    ratio(rep, "BM_app_planet_new_date/Moon", "BM_erfa_app_planet_new_date/Moon", "");
    ratio(rep, "BM_app_planet_new_date/Mars", "BM_erfa_app_planet_new_date/Mars", "");
    ratio(rep, "BM_app_planet_new_date/Mars", "BM_swe_mars_new_date", "  (target <= 0.15)");
    ratio(rep, "BM_app_planet_new_date/Mars", "BM_swe_mars_speed_new_date", "");
    ratio(rep, "BM_app_planet_new_date_iau2006/Mars", "BM_swe_mars_new_date", "  (target <= 0.25)");
    ratio(rep, "BM_app_star_cached_iau2006", "BM_app_star_cached", "  (target <= 1.0)");
    velkar_bench::shut_down(EPH, IMAGE);
    return 0;
}
