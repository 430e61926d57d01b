// Speed of the Earth-orientation routines against ERFA's implementations of
// the same IAU models, each pair measured in the same run.  After the runs
// a summary prints each ratio (velkar time / ERFA time) beside its target:
//   nutation_angles        vs eraNut80                at most 0.2
//   precession of a vector vs eraPmat76 + eraRxp      at most 1.0
//   sidereal_time          vs eraGmst82               (no target)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "velkar.h"
#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#endif

namespace {

// Dates cycled through by every benchmark, spread over 1800-2200.
constexpr int NDATES = 1024;
struct Dates {
    double jd[NDATES];
    Dates() {
        for (int i = 0; i < NDATES; ++i)
            jd[i] = 2378496.5 + 146097.0 * ((i * 389) % NDATES) / NDATES + 0.123 * (i % 5);
    }
};
const Dates DATES;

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

// Console output as usual, keeping each benchmark's CPU time per iteration
// for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                ns[r.benchmark_name()] =
                    r.GetAdjustedCPUTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                    benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    struct Pair {
        const char *ours, *peer, *label;
        double target;  // 0: none
    };
    const Pair pairs[] = {
        {"BM_nutation_angles", "BM_erfa_nut80", "nutation_angles / eraNut80", 0.2},
        {"BM_precession", "BM_erfa_pmat76_rxp", "precession / eraPmat76+eraRxp", 1.0},
        {"BM_sidereal_time", "BM_erfa_gmst82", "sidereal_time / eraGmst82", 0.0},
    };
    std::printf("\nRatio of CPU time per call (velkar / ERFA):\n");
    for (const Pair &p : pairs) {
        const auto a = reporter.ns.find(p.ours), b = reporter.ns.find(p.peer);
        if (a == reporter.ns.end() || b == reporter.ns.end()) continue;
        const double ratio = a->second / b->second;
        if (p.target > 0.0)
            std::printf("  %-32s %8.2f ns / %8.2f ns = %.3f  (target <= %.1f: %s)\n", p.label,
                        a->second, b->second, ratio, p.target, ratio <= p.target ? "met" : "MISSED");
        else
            std::printf("  %-32s %8.2f ns / %8.2f ns = %.3f\n", p.label, a->second, b->second, ratio);
    }
    return 0;
}
