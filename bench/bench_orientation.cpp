// Speed of the Earth-orientation routines against ERFA's implementations of
// the same IAU models, each pair measured in the same run.  After the runs
// a summary prints each ratio (velkar time / ERFA time) beside its target:
//   nutation_angles        vs eraNut80                at most 0.2
//   precession of a vector vs eraPmat76 + eraRxp      at most 1.0
//   sidereal_time          vs eraGmst82               (no target)
#include <benchmark/benchmark.h>

#include <cstdio>

#include "support/bench_support.h"
#include "velkar.h"
#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#endif

namespace {

// Dates cycled through by every benchmark, spread over 1800-2200.
using velkar_bench::NDATES;
const velkar_bench::DateCycle DATES(2378496.5, 146097.0);

void BM_nutation_angles(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        double lon, obl, args[5];
        nutation_angles((DATES.jd[i] - T0) / 36525.0, &lon, &obl, args);
        benchmark::DoNotOptimize(lon);
        benchmark::DoNotOptimize(obl);
        i = (i + 1) & (NDATES - 1);
    }
}
BENCHMARK(BM_nutation_angles);

void BM_precession(benchmark::State &state) {
    const double v[3] = {0.48, -0.6, 0.64};
    int i = 0;
    for (auto _ : state) {
        double out[3];
        precession(T0, v, DATES.jd[i], out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (NDATES - 1);
    }
}
BENCHMARK(BM_precession);

void BM_sidereal_time(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        double h;
        sidereal_time(DATES.jd[i], 0.0, 0.0, &h);
        benchmark::DoNotOptimize(h);
        i = (i + 1) & (NDATES - 1);
    }
}
BENCHMARK(BM_sidereal_time);

#ifdef VELKAR_HAVE_ERFA
void BM_erfa_nut80(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        double dpsi, deps;
        eraNut80(DATES.jd[i], 0.0, &dpsi, &deps);
        benchmark::DoNotOptimize(dpsi);
        benchmark::DoNotOptimize(deps);
        i = (i + 1) & (NDATES - 1);
    }
}
BENCHMARK(BM_erfa_nut80);

void BM_erfa_pmat76_rxp(benchmark::State &state) {
    double v[3] = {0.48, -0.6, 0.64};
    int i = 0;
    for (auto _ : state) {
        double r[3][3], out[3];
        eraPmat76(DATES.jd[i], 0.0, r);
        eraRxp(r, v, out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (NDATES - 1);
    }
}
BENCHMARK(BM_erfa_pmat76_rxp);

void BM_erfa_gmst82(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(eraGmst82(DATES.jd[i], 0.0));
        i = (i + 1) & (NDATES - 1);
    }
}
BENCHMARK(BM_erfa_gmst82);
#endif

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    velkar_bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    velkar_bench::print_ratio_table(
        reporter, velkar_bench::Clock::cpu, "\nRatio of CPU time per call (velkar / ERFA):\n",
        {
            {"BM_nutation_angles", "BM_erfa_nut80", "nutation_angles / eraNut80", 0.2},
            {"BM_precession", "BM_erfa_pmat76_rxp", "precession / eraPmat76+eraRxp", 1.0},
            {"BM_sidereal_time", "BM_erfa_gmst82", "sidereal_time / eraGmst82", 0.0},
        },
        {32, 8, 2, 1});
    return 0;
}
