// Speed of equ2hor and transform_cat against ERFA-built equivalents, run in
// the same process; the ratios (ours / ERFA) are printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "support/bench_support.h"
#include "velkar.h"

#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#include <erfam.h>
#endif

namespace {

const site_info kSite = {52.38, 13.06, 80.0, 10.0, 1010.0};
constexpr double kTjd = 2460000.7;
constexpr double kDeltaT = 69.2;

// Objects spread over the sky, ra hours and dec degrees.
struct Object {
    double ra, dec;
};
Object object(int i) { return {std::fmod(i * 1.37, 24.0), -80.0 + std::fmod(i * 17.3, 160.0)}; }

// equ2hor at one date: the nutation comes from the earthtilt cache.
void BM_equ2hor(benchmark::State &state) {
    const short mode = static_cast<short>(state.range(0));
    int i = 0;
    for (auto _ : state) {
        const Object o = object(i++ & 1023);
        double zd, az = 0.0, rar, decr;
        equ2hor(kTjd, kDeltaT, 0.1, 0.3, &kSite, o.ra, o.dec, mode, &zd, &az, &rar, &decr);
        benchmark::DoNotOptimize(zd);
        benchmark::DoNotOptimize(az);
    }
}
BENCHMARK(BM_equ2hor)->Arg(0)->Arg(1);

// A new date on every call: the nutation series is evaluated each time.
void BM_equ2hor_new_date(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        const Object o = object(i & 1023);
        double zd, az = 0.0, rar, decr;
        equ2hor(kTjd + 0.01 * (i++ & 4095), kDeltaT, 0.1, 0.3, &kSite, o.ra, o.dec, 0, &zd, &az,
                &rar, &decr);
        benchmark::DoNotOptimize(zd);
        benchmark::DoNotOptimize(az);
    }
}
BENCHMARK(BM_equ2hor_new_date);

void BM_transform_cat_option3(benchmark::State &state) {
    cat_entry in;
    make_cat_entry("FK5", "Barnard", 1, 17.963471675, 4.693390889, -5.34229, 1032.812, 0.54831,
                   -110.6, &in);
    int i = 0;
    for (auto _ : state) {
        cat_entry out;
        transform_cat(3, 2000.0, &in, 2025.0 + 0.001 * (i++ & 1023), "NEW", &out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_transform_cat_option3);

#ifdef VELKAR_HAVE_ERFA
// The ERFA equivalent of equ2hor without refraction: apparent sidereal
// time from eraGmst82 and eraEqeq94 (which evaluates the nutation series
// on every call, ERFA keeping no cache), polar motion by eraPom00 on the
// object's Earth-fixed direction, and eraHd2ae.
void erfa_horizon(double tjd, const Object &o, double *zd, double *az) {
    const double ut1 = tjd - kDeltaT / 86400.0;
    const double gast = eraGmst82(T0, ut1 - T0) + eraEqeq94(T0, tjd - T0);
    double v[3], vt[3], vi[3], r[3][3], rpom[3][3];
    eraS2c(o.ra * 15.0 * ERFA_DD2R, o.dec * ERFA_DD2R, v);
    eraIr(r);
    eraRz(gast, r);
    eraRxp(r, v, vt);
    eraPom00(0.1 / ERFA_DR2AS, 0.3 / ERFA_DR2AS, 0.0, rpom);
    eraRxp(rpom, vt, vi);
    double lon, dec, a, el;
    eraC2s(vi, &lon, &dec);
    eraHd2ae(kSite.longitude * ERFA_DD2R - lon, dec, kSite.latitude * ERFA_DD2R, &a, &el);
    *zd = 90.0 - el * ERFA_DR2D;
    *az = a * ERFA_DR2D;
}

void BM_erfa_horizon(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        double zd, az;
        erfa_horizon(kTjd, object(i++ & 1023), &zd, &az);
        benchmark::DoNotOptimize(zd);
        benchmark::DoNotOptimize(az);
    }
}
BENCHMARK(BM_erfa_horizon);

void BM_erfa_horizon_new_date(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        double zd, az;
        erfa_horizon(kTjd + 0.01 * (i & 4095), object(i & 1023), &zd, &az);
        ++i;
        benchmark::DoNotOptimize(zd);
        benchmark::DoNotOptimize(az);
    }
}
BENCHMARK(BM_erfa_horizon_new_date);

// Epoch change by ERFA's space motion (eraStarpm), then the equinox change
// by the IAU 1976 matrix on the space-motion vectors.
void BM_erfa_transform(benchmark::State &state) {
    const double ra = 17.963471675 * 15.0 * ERFA_DD2R, dec = 4.693390889 * ERFA_DD2R;
    const double pmr = -5.34229 * 15.0 / ERFA_DR2AS / 100.0, pmd = 1032.812 / ERFA_DR2AS / 100.0;
    int i = 0;
    for (auto _ : state) {
        const double jd = T0 + (25.0 + 0.001 * (i++ & 1023)) * 365.25;
        double ra2, dec2, pmr2, pmd2, px2, rv2, pv[2][3], rpv[2][3], p[3][3];
        eraStarpm(ra, dec, pmr, pmd, 0.54831, -110.6, T0, 0.0, jd, 0.0, &ra2, &dec2, &pmr2, &pmd2,
                  &px2, &rv2);
        eraStarpv(ra2, dec2, pmr2, pmd2, px2, rv2, pv);
        eraPmat76(jd, 0.0, p);
        eraRxpv(p, pv, rpv);
        eraPvstar(rpv, &ra2, &dec2, &pmr2, &pmd2, &px2, &rv2);
        benchmark::DoNotOptimize(ra2);
        benchmark::DoNotOptimize(pmr2);
    }
}
BENCHMARK(BM_erfa_transform);
#endif

void print_ratio(const velkar_bench::TimesReporter &rep, const char *ours, const char *peer) {
    velkar_bench::print_ratio(rep, velkar_bench::Clock::real, ours, peer, 26);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    velkar_bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratio(reporter, "BM_equ2hor/0", "BM_erfa_horizon");
    print_ratio(reporter, "BM_equ2hor/1", "BM_erfa_horizon");
    print_ratio(reporter, "BM_equ2hor_new_date", "BM_erfa_horizon_new_date");
    print_ratio(reporter, "BM_transform_cat_option3", "BM_erfa_transform");
    benchmark::Shutdown();
    return 0;
}
