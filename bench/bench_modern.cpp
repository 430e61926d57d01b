// Speed of the IAU 2006/2000A routines against ERFA's implementations of the
// same models, in the same run: five repetitions in a shuffled order, each
// pair compared by its medians.  Targets:
//   velkar_nutation_2000a_unadjusted vs eraNut00a   at most 0.1
//   velkar_nutation_2000a            vs eraNut06a   (no target)
//   velkar_bpn_2006 (a new date)     vs eraPnm06a   at most 0.1
//   velkar_gast_2006                 vs eraGst06a   (no target)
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

// Dates cycled through by every benchmark, spread over 1900-2100: every
// call is at a new date.
constexpr int NDATES = 1024;
struct Dates {
    double jd[NDATES];
    Dates() {
        for (int i = 0; i < NDATES; ++i)
            jd[i] = 2415020.5 + 73049.0 * ((i * 389) % NDATES) / NDATES + 0.123 * (i % 5);
    }
};
const Dates DATES;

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

// Median CPU time per iteration of every benchmark, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.error_occurred) continue;
            const double t = r.GetAdjustedCPUTime() *
                             benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                             benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                ns[r.run_name.function_name] = t;
            else if (r.run_type == Run::RT_Iteration && !ns.count(r.run_name.function_name))
                ns[r.run_name.function_name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    std::vector<char *> args(argv, argv + argc);
    static char reps[] = "--benchmark_repetitions=5";
    static char shuffle[] = "--benchmark_enable_random_interleaving=true";
    static char aggr[] = "--benchmark_report_aggregates_only=true";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0) given = true;
    if (!given) {
        args.insert(args.begin() + 1, shuffle);
        args.insert(args.begin() + 1, aggr);
        args.insert(args.begin() + 1, reps);
    }
    int nargs = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&nargs, args.data());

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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    struct Pair {
        const char *ours, *peer, *label;
        double target;  // 0: none
    };
    const Pair pairs[] = {
        {"BM_nutation_2000a_unadjusted", "BM_erfa_nut00a", "IAU 2000A series / eraNut00a", 0.1},
        {"BM_nutation_2000a", "BM_erfa_nut06a", "velkar_nutation_2000a / eraNut06a", 0.0},
        {"BM_bpn_2006", "BM_erfa_pnm06a", "velkar_bpn_2006 / eraPnm06a", 0.1},
        {"BM_gast_2006", "BM_erfa_gst06a", "velkar_gast_2006 / eraGst06a", 0.0},
    };
    std::printf("\nRatio of CPU time per call (velkar / ERFA), medians:\n");
    for (const Pair &p : pairs) {
        const auto a = reporter.ns.find(p.ours), b = reporter.ns.find(p.peer);
        if (a == reporter.ns.end() || b == reporter.ns.end()) continue;
        const double ratio = a->second / b->second;
        if (p.target > 0.0)
            std::printf("  %-36s %9.1f ns / %9.1f ns = %.3f  (target <= %.2f: %s)\n", p.label,
                        a->second, b->second, ratio, p.target, ratio <= p.target ? "met" : "MISSED");
        else
            std::printf("  %-36s %9.1f ns / %9.1f ns = %.3f\n", p.label, a->second, b->second,
                        ratio);
    }
    return 0;
}
