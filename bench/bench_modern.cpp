// Speed of the IAU 2006/2000A routines against ERFA's implementations of the
// same models, in the same run: five repetitions in a shuffled order, each
// pair compared by its medians.  Targets:
//   velkar_nutation_2000a_unadjusted vs eraNut00a   at most 0.1
//   velkar_nutation_2000a            vs eraNut06a   (no target)
//   velkar_bpn_2006 (a new date)     vs eraPnm06a   at most 0.1
//   velkar_gast_2006                 vs eraGst06a   (no target)
#include <benchmark/benchmark.h>

#include <cstdio>

#include "support/bench_support.h"
#include "velkar.h"
#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#endif

namespace {

// Dates cycled through by every benchmark, spread over 1900-2100: every
// call is at a new date.
using velkar_bench::NDATES;
const velkar_bench::DateCycle DATES(2415020.5, 73049.0);

void BM_nutation_2000a_unadjusted(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        double dpsi, deps;
        velkar_nutation_2000a_unadjusted(DATES.jd[i], &dpsi, &deps);
        benchmark::DoNotOptimize(dpsi);
        benchmark::DoNotOptimize(deps);
        i = (i + 1) & (NDATES - 1);
    }
}

void BM_nutation_2000a(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        double dpsi, deps;
        velkar_nutation_2000a(DATES.jd[i], &dpsi, &deps);
        benchmark::DoNotOptimize(dpsi);
        benchmark::DoNotOptimize(deps);
        i = (i + 1) & (NDATES - 1);
    }
}

void BM_bpn_2006(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        double r[3][3];
        velkar_bpn_2006(DATES.jd[i], r);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (NDATES - 1);
    }
}

void BM_gast_2006(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(velkar_gast_2006(DATES.jd[i] - 0.0008, DATES.jd[i]));
        i = (i + 1) & (NDATES - 1);
    }
}

#ifdef VELKAR_HAVE_ERFA
void BM_erfa_nut00a(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        double dpsi, deps;
        eraNut00a(DATES.jd[i], 0.0, &dpsi, &deps);
        benchmark::DoNotOptimize(dpsi);
        benchmark::DoNotOptimize(deps);
        i = (i + 1) & (NDATES - 1);
    }
}

void BM_erfa_nut06a(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        double dpsi, deps;
        eraNut06a(DATES.jd[i], 0.0, &dpsi, &deps);
        benchmark::DoNotOptimize(dpsi);
        benchmark::DoNotOptimize(deps);
        i = (i + 1) & (NDATES - 1);
    }
}

void BM_erfa_pnm06a(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        double r[3][3];
        eraPnm06a(DATES.jd[i], 0.0, r);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (NDATES - 1);
    }
}

void BM_erfa_gst06a(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(eraGst06a(DATES.jd[i] - 0.0008, 0.0, DATES.jd[i], 0.0));
        i = (i + 1) & (NDATES - 1);
    }
}
#endif

}  // namespace

int main(int argc, char **argv) {
    velkar_bench::initialize_repeated(argc, argv, 5);

    using benchmark::RegisterBenchmark;
    RegisterBenchmark("BM_nutation_2000a_unadjusted", BM_nutation_2000a_unadjusted);
    RegisterBenchmark("BM_nutation_2000a", BM_nutation_2000a);
    RegisterBenchmark("BM_bpn_2006", BM_bpn_2006);
    RegisterBenchmark("BM_gast_2006", BM_gast_2006);
#ifdef VELKAR_HAVE_ERFA
    RegisterBenchmark("BM_erfa_nut00a", BM_erfa_nut00a);
    RegisterBenchmark("BM_erfa_nut06a", BM_erfa_nut06a);
    RegisterBenchmark("BM_erfa_pnm06a", BM_erfa_pnm06a);
    RegisterBenchmark("BM_erfa_gst06a", BM_erfa_gst06a);
#endif
    velkar_bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    velkar_bench::print_ratio_table(
        reporter, velkar_bench::Clock::cpu,
        "\nRatio of CPU time per call (velkar / ERFA), medians:\n",
        {
            {"BM_nutation_2000a_unadjusted", "BM_erfa_nut00a", "IAU 2000A series / eraNut00a", 0.1},
            {"BM_nutation_2000a", "BM_erfa_nut06a", "velkar_nutation_2000a / eraNut06a", 0.0},
            {"BM_bpn_2006", "BM_erfa_pnm06a", "velkar_bpn_2006 / eraPnm06a", 0.1},
            {"BM_gast_2006", "BM_erfa_gst06a", "velkar_gast_2006 / eraGst06a", 0.0},
        },
        {36, 9, 1, 2});
    return 0;
}
