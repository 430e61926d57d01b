// Speed of the IAU 2006/2000A routines against ERFA's implementations of the
// same models, in the same run: five repetitions in a shuffled order, each
// pair compared by its medians.  Targets:
//   velkar_nutation_2000a_unadjusted vs eraNut00a   at most 0.1
//   velkar_nutation_2000a            vs eraNut06a   (no target)
//   velkar_bpn_2006 (a new date)     vs eraPnm06a   at most 0.1
//   velkar_gast_2006                 vs eraGst06a   (no target)
// and the IAU 2000A series at four dates at once against the same series at
// one date after the other (per date; target: at most 500 ns a date).
#include <benchmark/benchmark.h>

#include <cstdio>

// This program links the library's internals (velkar_internal) to reach
// the one-date and the four-date series and their builds.
#include "modern/modern.h"
#include "support/bench_support.h"
#include "support/isa.h"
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

// The series (units of 0.1 microarcsecond) at four dates an iteration: one
// date after the other, and the four at once.
void BM_series_2000a_one_by_one(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) {
        double psi[4], eps[4];
        for (int l = 0; l < 4; ++l)
            velkar_modern::series_2000a((DATES.jd[i + l] - 2451545.0) / 36525.0, &psi[l], &eps[l]);
        benchmark::DoNotOptimize(psi);
        benchmark::DoNotOptimize(eps);
        i = (i + 4) & (NDATES - 1);
    }
}

// The four-date series: the build the processor runs, or the one given.
void four_dates(benchmark::State &state, void (*series4)(const double *, double *, double *)) {
    int i = 0;
    for (auto _ : state) {
        double t[4], psi[4], eps[4];
        for (int l = 0; l < 4; ++l) t[l] = (DATES.jd[i + l] - 2451545.0) / 36525.0;
        series4(t, psi, eps);
        benchmark::DoNotOptimize(psi);
        benchmark::DoNotOptimize(eps);
        i = (i + 4) & (NDATES - 1);
    }
}

void BM_series_2000a4(benchmark::State &state) { four_dates(state, velkar_modern::series_2000a4); }

#ifdef VELKAR_ISA_DISPATCH
void BM_series_2000a4_avx2(benchmark::State &state) {
    four_dates(state, velkar_modern::series_2000a4_avx2);
}
#endif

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
    RegisterBenchmark("BM_series_2000a_one_by_one", BM_series_2000a_one_by_one);
    RegisterBenchmark("BM_series_2000a4", BM_series_2000a4);
#ifdef VELKAR_ISA_DISPATCH
    // Where the processor has AVX-512 the series takes that build; the AVX2
    // build beside it.
    if (velkar_detail::cpu_has_avx512())
        RegisterBenchmark("BM_series_2000a4_avx2", BM_series_2000a4_avx2);
#endif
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

    // Per date: both benchmarks do four dates an iteration.
    const double one = reporter.cpu_ns("BM_series_2000a_one_by_one") / 4.0;
    const double four = reporter.cpu_ns("BM_series_2000a4") / 4.0;
    const double four_avx2 = reporter.cpu_ns("BM_series_2000a4_avx2") / 4.0;
    if (one > 0.0 && four > 0.0) {
        std::printf(
            "\nIAU 2000A series, CPU time per date, medians:\n"
            "  one date at a time %9.1f ns\n"
            "  four dates at once %9.1f ns  (target <= 500 ns: %s)\n"
            "  ratio four / one   %9.3f\n",
            one, four, four <= 500.0 ? "met" : "MISSED", four / one);
        if (four_avx2 > 0.0)
            std::printf("  four at once, AVX2 build %9.1f ns (ratio to one date %.3f)\n", four_avx2,
                        four_avx2 / one);
    }
    return 0;
}
