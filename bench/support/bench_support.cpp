/*
 * Runs a benchmark program from its flags to its closing ratios. Flags are set first, then the
 * reporter files times while the benchmarks run, and the print functions look them up by name
 * afterwards. NaN stands for a missing time all the way through, so a pair with a missing half
 * prints no ratio.
 */
#include "bench_support.h"

#include <cmath>
#include <cstdio>

namespace velkar_bench {

void initialize_repeated(int argc, char **argv, int repetitions) {
    // Google Benchmark may keep pointers into the arguments: they live as
    // long as the program.
    static std::vector<char *> args;
    static std::string reps;
    static char shuffle[] = "--benchmark_enable_random_interleaving=true";
    static char aggr[] = "--benchmark_report_aggregates_only=true";
    args.assign(argv, argv + argc);
    bool given = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0) given = true;
    // Each insert goes right after the program name, so the defaults end up ahead of the caller's
    // own arguments.
    if (!given) {
        reps = "--benchmark_repetitions=" + std::to_string(repetitions);
        args.insert(args.begin() + 1, shuffle);
        args.insert(args.begin() + 1, aggr);
        args.insert(args.begin() + 1, &reps[0]);
    }
    // Counted before the terminating null is added, so that argc leaves it out.
    int nargs = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&nargs, args.data());
}

void TimesReporter::ReportRuns(const std::vector<Run> &runs) {
    for (const Run &r : runs) {
        if (r.error_occurred) continue;
        // The key drops suffixes such as "/real_time", so lookups need only the function name and
        // arguments.
        const std::string key =
            r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
        // For a run in milliseconds this is 1e9 / 1e3 = 1e6, so 2.5 ms is kept as 2.5e6 ns.
        const double to_ns = benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                             benchmark::GetTimeUnitMultiplier(r.time_unit);
        const Times t = {r.GetAdjustedRealTime() * to_ns, r.GetAdjustedCPUTime() * to_ns};
        // A median replaces whatever is stored, while a single run only fills an empty place, so
        // it can't displace a median.
        if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
            times[key] = t;
        else if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !times.count(key))
            times[key] = t;
    }
    // The base class does the console printing; without this call nothing would be shown.
    ConsoleReporter::ReportRuns(runs);
}

double TimesReporter::real_ns(const std::string &name) const {
    const auto it = times.find(name);
    return it == times.end() ? NAN : it->second.real_ns;
}

double TimesReporter::cpu_ns(const std::string &name) const {
    const auto it = times.find(name);
    return it == times.end() ? NAN : it->second.cpu_ns;
}

namespace {
double time_of(const TimesReporter &rep, Clock clock, const char *name) {
    return clock == Clock::real ? rep.real_ns(name) : rep.cpu_ns(name);
}
}  // namespace

void print_ratio(const TimesReporter &rep, Clock clock, const char *ours, const char *peer,
                 int peer_width, const char *suffix) {
    const double a = time_of(rep, clock, ours), b = time_of(rep, clock, peer);
    if (std::isnan(a) || std::isnan(b) || b <= 0.0) return;
    std::printf("ratio %-28s / %-*s = %.3f%s\n", ours, peer_width, peer, a / b, suffix);
}

void print_ratio_table(const TimesReporter &rep, Clock clock, const char *title,
                       const std::vector<RatioPair> &pairs, const TableFormat &f) {
    std::printf("%s", title);
    for (const RatioPair &p : pairs) {
        const double a = time_of(rep, clock, p.ours), b = time_of(rep, clock, p.peer);
        if (std::isnan(a) || std::isnan(b)) continue;
        const double ratio = a / b;
        std::printf("  %-*s %*.*f ns / %*.*f ns = %.3f", f.label_width, p.label, f.time_width,
                    f.time_digits, a, f.time_width, f.time_digits, b, ratio);
        // The unrounded ratio is compared: against a target of 0.5, 0.5004 prints as 0.500 yet
        // counts as MISSED.
        if (p.target > 0.0)
            std::printf("  (target <= %.*f: %s)", f.target_digits, p.target,
                        ratio <= p.target ? "met" : "MISSED");
        std::printf("\n");
    }
}

}  // namespace velkar_bench
