// Speed of the batch places on the bundled DE405 ephemeris, each against
// its peer in the same run: a million stars at one date against ERFA's
// quickest path (eraApci13 once for the date, eraAtciq per star), and Mars
// at 100 000 successive dates against Swiss Ephemeris' swe_calc.  The
// star places are also timed at 1, 2, 4, 8 and all threads, and so are the
// horizon places (topocentric with refraction) and the catalog-units
// conversion at 1 and all threads.  Every benchmark of the library counts
// the heap allocations of its timed loop: none is allowed, on any number
// of threads (the pool's helpers are started by an untimed call before
// the loop and kept).  Ratios, scaling and efficiency per thread are
// printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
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

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

const double DATE = 2459215.541666667;  // TT, 2021 January 1, 1 h
const size_t STARS = 1000000;
const size_t DATES = 100000;

JPLEphemType *IMAGE = nullptr;
velkar_ephem *EPH = nullptr;
body EARTH, MARS;

int usable_processors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
    return static_cast<int>(std::thread::hardware_concurrency());
}

// A fixed pseudo-random catalog in columns, with space motions.
struct Catalog {
    std::vector<double> ra, dec, pm_ra, pm_dec, parallax, rv;
    std::vector<double> ra_out, dec_out;
    std::vector<short> status;
#ifdef VELKAR_HAVE_ERFA
    // The same stars in ERFA's units (radians, radians per Julian year).
    std::vector<double> rc, dc, pr, pd;
#endif
    Catalog() {
        velkar_bench::Lcg next(12345u);
        for (size_t i = 0; i < STARS; ++i) {
            ra.push_back(24.0 * next());
            dec.push_back(std::asin(2.0 * next() - 1.0) * RAD2DEG);
            pm_ra.push_back((next() - 0.5) * 2.0);
            pm_dec.push_back((next() - 0.5) * 30.0);
            parallax.push_back(0.001 + 0.2 * next());
            rv.push_back((next() - 0.5) * 60.0);
#ifdef VELKAR_HAVE_ERFA
            rc.push_back(ra.back() * 15.0 * ERFA_DD2R);
            dc.push_back(dec.back() * ERFA_DD2R);
            pr.push_back(pm_ra.back() * 0.15 * ERFA_DAS2R);
            pd.push_back(pm_dec.back() * 0.01 * ERFA_DAS2R);
#endif
        }
        ra_out.resize(STARS);
        dec_out.resize(STARS);
        status.resize(STARS);
    }
};
Catalog &catalog() {
    static Catalog c;
    return c;
}

std::vector<double> &dates() {
    static std::vector<double> d = [] {
        std::vector<double> v;
        for (size_t k = 0; k < DATES; ++k) v.push_back(DATE + k / 24.0);  // hourly
        return v;
    }();
    return d;
}

// Fails the benchmark when its loop allocated more than `allowed` per
// iteration, and shows the count per iteration.
void check_allocations(benchmark::State &state, long before, long allowed_per_iteration) {
    const long n = velkar_bench::allocations() - before;
    const double per = state.iterations() > 0 ? double(n) / double(state.iterations()) : 0.0;
    state.counters["allocs_per_call"] = per;
    if (per > double(allowed_per_iteration)) {
        std::fprintf(stderr, "%.1f allocations per call, at most %ld allowed\n", per,
                     allowed_per_iteration);
        state.SkipWithError("heap allocation per row");
    }
}

// ---- library ---------------------------------------------------------------

// Times call() over a million rows, after one untimed call that starts the
// pool's helpers; fails on any heap allocation in the timed loop.
template <class F>
void time_calls(benchmark::State &state, F call) {
    call();
    const long before = velkar_bench::allocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(call());
        benchmark::ClobberMemory();
    }
    check_allocations(state, before, 0);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(STARS));
}

void BM_star_places(benchmark::State &state) {
    Catalog &c = catalog();
    const int threads = static_cast<int>(state.range(0));
    time_calls(state, [&] {
        return velkar_star_places(VELKAR_APPARENT, DATE, &EARTH, 0.0, nullptr, STARS, c.ra.data(),
                                  c.dec.data(), c.pm_ra.data(), c.pm_dec.data(), c.parallax.data(),
                                  c.rv.data(), c.ra_out.data(), c.dec_out.data(), c.status.data(),
                                  threads);
    });
}

const site_info SITE = {-30.24, -70.74, 2200.0, 10.0, 780.0};

// Topocentric places with zenith distance, azimuth and the refracted place
// (standard atmosphere) of the same stars.
void BM_star_horizon(benchmark::State &state) {
    Catalog &c = catalog();
    const int threads = static_cast<int>(state.range(0));
    static std::vector<double> zd(STARS), az(STARS), rar(STARS), decr(STARS);
    auto call = [&] {
        return velkar_star_horizon(VELKAR_TOPOCENTRIC, DATE, &EARTH, 69.2, 0.1, 0.3, &SITE, 1,
                                   STARS, c.ra.data(), c.dec.data(), c.pm_ra.data(),
                                   c.pm_dec.data(), c.parallax.data(), c.rv.data(), c.ra_out.data(),
                                   c.dec_out.data(), zd.data(), az.data(), rar.data(), decr.data(),
                                   c.status.data(), threads);
    };
    time_calls(state, call);
}

// The stars in Gaia's units at J2016.0 to the library's at J2000.0.
void BM_catalog_entries(benchmark::State &state) {
    Catalog &c = catalog();
    const int threads = static_cast<int>(state.range(0));
    static std::vector<double> o(4 * STARS), ra_deg = [&c] {
        std::vector<double> v;
        for (double h : c.ra) v.push_back(h * 15.0);
        return v;
    }();
    auto call = [&] {
        return velkar_catalog_entries(STARS, ra_deg.data(), c.dec.data(), c.pm_dec.data(),
                                      c.pm_ra.data(), c.parallax.data(), c.rv.data(), nullptr,
                                      2016.0, c.ra_out.data(), c.dec_out.data(), &o[0], &o[STARS],
                                      &o[2 * STARS], &o[3 * STARS], c.status.data(), threads);
    };
    time_calls(state, call);
}

// The same on one thread under the IAU 2006/2000A models.
void BM_star_places_iau2006(benchmark::State &state) {
    velkar_set_model(VELKAR_MODEL_IAU2006);
    BM_star_places(state);
    velkar_set_model(VELKAR_MODEL_IAU1980);
}

// Arguments: threads (0 for all), the model (VELKAR_MODEL_IAU1980 or
// VELKAR_MODEL_IAU2006) and, under IAU 2006, 1 where each date carries its
// own celestial-pole offsets (velkar_planet_places_rows, as a front end
// passing Earth orientation data does), 2 where the dates come in two
// parts, the day and the hours (velkar_planet_places_2part).
void BM_planet_places_mars(benchmark::State &state) {
    const std::vector<double> &d = dates();
    std::vector<double> ra(DATES), dec(DATES), dis(DATES);
    std::vector<short> st(DATES);
    const int threads = static_cast<int>(state.range(0));
    const int model = static_cast<int>(state.range(1));
    const bool rows = state.range(2) == 1, two_part = state.range(2) == 2;
    std::vector<double> day(DATES), hours(DATES);
    for (size_t k = 0; k < DATES; ++k) {
        day[k] = std::floor(d[k]);
        hours[k] = (d[k] - day[k]) + 1e-9 / 3.0;
    }
    std::vector<double> dx(DATES), dy(DATES);
    for (size_t k = 0; k < DATES; ++k) {
        dx[k] = 1e-4 * std::sin(1e-3 * double(k));
        dy[k] = -1e-4 * std::cos(1e-3 * double(k));
    }
    velkar_set_model(model);
    velkar_planet_places(VELKAR_APPARENT, DATES, d.data(), &MARS, &EARTH, 0.0, nullptr, ra.data(),
                         dec.data(), dis.data(), st.data(), threads);
    const long before = velkar_bench::allocations();
    for (auto _ : state) {
        const short s =
            two_part
                ? velkar_planet_places_2part(VELKAR_APPARENT, DATES, day.data(), hours.data(),
                                             &MARS, &EARTH, 0.0, nullptr, nullptr, nullptr, nullptr,
                                             ra.data(), dec.data(), dis.data(), st.data(), threads)
                : velkar_planet_places_rows(VELKAR_APPARENT, DATES, d.data(), &MARS, &EARTH, 0.0,
                                            nullptr, rows ? dx.data() : nullptr,
                                            rows ? dy.data() : nullptr, nullptr, ra.data(),
                                            dec.data(), dis.data(), st.data(), threads);
        benchmark::DoNotOptimize(s);
        benchmark::ClobberMemory();
    }
    velkar_set_model(VELKAR_MODEL_IAU1980);
    check_allocations(state, before, 0);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(DATES));
}

// The one-at-a-time functions over the same rows, for comparison.
void BM_app_star_loop(benchmark::State &state) {
    Catalog &c = catalog();
    const long before = velkar_bench::allocations();
    for (auto _ : state) {
        for (size_t k = 0; k < STARS; ++k) {
            cat_entry e;
            make_cat_entry("BEN", "s", 0, c.ra[k], c.dec[k], c.pm_ra[k], c.pm_dec[k], c.parallax[k],
                           c.rv[k], &e);
            app_star(DATE, &EARTH, &e, &c.ra_out[k], &c.dec_out[k]);
        }
        benchmark::ClobberMemory();
    }
    check_allocations(state, before, 0);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(STARS));
}

#ifdef VELKAR_HAVE_ERFA
// ERFA: the date's astrometry parameters once (eraApci13), then eraAtciq
// per star, and the equinox-based right ascension from the equation of the
// origins.
void BM_erfa_apci13_atciq(benchmark::State &state) {
    Catalog &c = catalog();
    double tt, dt;
    tdb2tdt(DATE, &tt, &dt);
    for (auto _ : state) {
        eraASTROM astrom;
        double eo;
        eraApci13(ERFA_DJ00, DATE - ERFA_DJ00, &astrom, &eo);
        for (size_t k = 0; k < STARS; ++k) {
            double ri, di;
            eraAtciq(c.rc[k], c.dc[k], c.pr[k], c.pd[k], c.parallax[k], c.rv[k], &astrom, &ri, &di);
            c.ra_out[k] = eraAnp(ri - eo);
            c.dec_out[k] = di;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(STARS));
}
#endif

#ifdef VELKAR_HAVE_SWE
// Swiss Ephemeris: the apparent geocentric equatorial place of Mars from
// its own files at each of the dates (without speeds, its quicker path).
void BM_swe_calc_mars(benchmark::State &state) {
    const std::vector<double> &d = dates();
    double xx[6];
    char err[256];
    if (swe_calc(DATE, SE_MARS, SEFLG_SWIEPH | SEFLG_EQUATORIAL, xx, err) < 0) {
        state.SkipWithError(err);
        return;
    }
    for (auto _ : state) {
        for (size_t k = 0; k < DATES; ++k) {
            swe_calc(d[k], SE_MARS, SEFLG_SWIEPH | SEFLG_EQUATORIAL, xx, err);
            benchmark::DoNotOptimize(xx[0]);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(DATES));
}
#endif

}  // namespace

int main(int argc, char **argv) {
    // A window that holds the date and the 100 000 hours after it.
    if (!velkar_bench::open_image(DATE + DATES / 48.0, &EPH, &IMAGE)) return 1;
    set_body(0, 3, "Earth", &EARTH);
    set_body(0, 4, "Mars", &MARS);
#ifdef VELKAR_HAVE_SWE
    swe_set_ephe_path("/usr/share/libswe/ephe");
#endif
    catalog();
    dates();
    {
        double ra, dec, dis;
        for (double t : {dates().front(), dates().back()})
            if (app_planet(t, &MARS, &EARTH, &ra, &dec, &dis) != 0) {
                std::fprintf(stderr, "date %.1f outside the image\n", t);
                return 1;
            }
    }
    const int all = usable_processors();

    velkar_bench::initialize_repeated(argc, argv, 3);

    using benchmark::RegisterBenchmark;
    RegisterBenchmark("BM_star_places", BM_star_places)
        ->Arg(1)
        ->Arg(2)
        ->Arg(4)
        ->Arg(8)
        ->Arg(0)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    RegisterBenchmark("BM_star_horizon", BM_star_horizon)
        ->Arg(1)
        ->Arg(0)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    RegisterBenchmark("BM_catalog_entries", BM_catalog_entries)
        ->Arg(1)
        ->Arg(0)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    RegisterBenchmark("BM_star_places_iau2006", BM_star_places_iau2006)
        ->Arg(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
#ifdef VELKAR_HAVE_ERFA
    RegisterBenchmark("BM_erfa_apci13_atciq", BM_erfa_apci13_atciq)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
#endif
    RegisterBenchmark("BM_app_star_loop", BM_app_star_loop)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    RegisterBenchmark("BM_planet_places_mars", BM_planet_places_mars)
        ->Args({1, VELKAR_MODEL_IAU1980, 0})
        ->Args({0, VELKAR_MODEL_IAU1980, 0})
        ->Args({1, VELKAR_MODEL_IAU2006, 0})
        ->Args({0, VELKAR_MODEL_IAU2006, 0})
        ->Args({1, VELKAR_MODEL_IAU2006, 1})
        ->Args({0, VELKAR_MODEL_IAU2006, 1})
        ->Args({1, VELKAR_MODEL_IAU2006, 2})
        ->Args({0, VELKAR_MODEL_IAU2006, 2})
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
#ifdef VELKAR_HAVE_SWE
    RegisterBenchmark("BM_swe_calc_mars", BM_swe_calc_mars)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
#endif
    velkar_bench::TimesReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);

    const double per_star = 1.0 / double(STARS), per_date = 1.0 / double(DATES);
    const double one = rep.real_ns("BM_star_places/1");
    std::printf("\nstar places, apparent, %zu stars, ns per star:\n", STARS);
    for (int t : {1, 2, 4, 8, 0}) {
        const double x = rep.real_ns("BM_star_places/" + std::to_string(t));
        if (std::isnan(x)) continue;
        const int used = t == 0 ? all : t;
        std::printf(
            "  threads %-3s %8.2f ns  speed-up %6.2f  efficiency per thread %5.2f\n",
            t == 0 ? ("all(" + std::to_string(all) + ")").c_str() : std::to_string(t).c_str(),
            x * per_star, one / x, one / x / used);
    }
    const double erfa = rep.real_ns("BM_erfa_apci13_atciq"), loop = rep.real_ns("BM_app_star_loop");
    std::printf("  ERFA eraApci13 + eraAtciq        %8.2f ns\n", erfa * per_star);
    std::printf("  app_star one at a time           %8.2f ns\n", loop * per_star);
    std::printf("ratio star_places(1 thread) / ERFA  = %.3f  (target <= 0.25)\n", one / erfa);
    std::printf("ratio star_places(all) speed-up     = %.2f  (target >= 9 on 15 cores)\n",
                one / rep.real_ns("BM_star_places/0"));
    std::printf("ratio star_places all / one thread  = %.3f  (target <= 0.11)\n",
                rep.real_ns("BM_star_places/0") / one);
    const double h1 = rep.real_ns("BM_star_horizon/1"), h0 = rep.real_ns("BM_star_horizon/0");
    std::printf(
        "star horizon, topocentric + refraction: threads 1 %8.2f ns, all %8.2f ns, "
        "all / one %.3f\n",
        h1 * per_star, h0 * per_star, h0 / h1);
    const double c1 = rep.real_ns("BM_catalog_entries/1"), c0 = rep.real_ns("BM_catalog_entries/0");
    std::printf(
        "catalog units, J2016.0 to J2000.0:       threads 1 %8.2f ns, all %8.2f ns, "
        "all / one %.3f\n",
        c1 * per_star, c0 * per_star, c0 / c1);
    const double swe = rep.real_ns("BM_swe_calc_mars");
    std::printf("\nplanet places, apparent Mars, %zu hourly dates, ns per date:\n", DATES);
    const char *const cases[][2] = {{"0/0", "iau1980"},
                                    {"1/0", "iau2006"},
                                    {"1/1", "iau2006, offsets per date"},
                                    {"1/2", "iau2006, two-part dates"}};
    for (const auto &c : cases) {
        const double p1 = rep.real_ns(std::string("BM_planet_places_mars/1/") + c[0]);
        const double pall = rep.real_ns(std::string("BM_planet_places_mars/0/") + c[0]);
        if (std::isnan(p1)) continue;
        std::printf("  %-26s threads 1 %8.1f ns, all %8.1f ns\n", c[1], p1 * per_date,
                    pall * per_date);
    }
    const double p1 = rep.real_ns("BM_planet_places_mars/1/0/0");
    std::printf("  swe_calc %8.1f ns\n", swe * per_date);
    std::printf("ratio planet_places(iau1980, 1 thread) / swe_calc = %.3f  (target <= 0.08)\n",
                p1 / swe);
    velkar_bench::shut_down(EPH, IMAGE);
    return 0;
}
