// Pieces shared by the benchmark programs: the defaults for repeated,
// interleaved runs, a console reporter that keeps each benchmark's time per
// iteration for the ratios printed at the end, and the printing of those
// ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace velkar_bench {

// Passes the command line to Google Benchmark.  Unless the command line
// sets --benchmark_repetitions, the runs are repeated `repetitions` times
// in a shuffled order (so that a slow spell of a shared machine falls on
// both members of a pair alike) and only the aggregates are shown.
void initialize_repeated(int argc, char **argv, int repetitions);

// Time per iteration of one benchmark, in nanoseconds.
struct Times {
    double real_ns, cpu_ns;
};

// The console output as usual, keeping for every benchmark (keyed by its
// name and arguments, "BM_x/4") the median with repetitions, otherwise its
// single run.  Failed runs are left out.
class TimesReporter : public benchmark::ConsoleReporter {
   public:
    std::map<std::string, Times> times;
    void ReportRuns(const std::vector<Run> &runs) override;
    // The real or CPU time of `name` in nanoseconds, NaN when it did not run.
    double real_ns(const std::string &name) const;
    double cpu_ns(const std::string &name) const;
};

enum class Clock { real, cpu };

// Prints "ratio <ours> / <peer> = r<suffix>" when both ran; the peer's
// name is padded to `peer_width`.
void print_ratio(const TimesReporter &rep, Clock clock, const char *ours, const char *peer,
                 int peer_width, const char *suffix = "");

// One line of a ratio table: our benchmark, its peer, the label printed,
// and the target for the ratio (0: none).
struct RatioPair {
    const char *ours, *peer, *label;
    double target;
};
// Layout of the table's columns.
struct TableFormat {
    int label_width, time_width, time_digits, target_digits;
};
// Prints `title`, then for each pair that ran both times, their ratio and,
// where there is a target, whether it was met.
void print_ratio_table(const TimesReporter &rep, Clock clock, const char *title,
                       const std::vector<RatioPair> &pairs, const TableFormat &format);

// 1024 dates spread over `span` days from `first` (Julian dates), in a
// scrambled order with small offsets in the day, cycled through by the
// benchmarks of one-date routines so that every call is at a new date.
constexpr int NDATES = 1024;
struct DateCycle {
    double jd[NDATES];
    DateCycle(double first, double span) {
        for (int i = 0; i < NDATES; ++i)
            jd[i] = first + span * ((i * 389) % NDATES) / NDATES + 0.123 * (i % 5);
    }
};

// Heap allocations (malloc, calloc, realloc) of the whole process so far.
// Defined only in programs linked with the counting allocator.
long allocations();

}  // namespace velkar_bench
