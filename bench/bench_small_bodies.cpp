// Speed of the small-body places on the bundled DE405 ephemeris: 7 000
// bodies (the size of an asteroid element file) at one date through
// velkar_orbit_places on one thread and on all, under both models, and
// the two-body solve alone (velkar_orbit_state over the same orbits).  A
// field search over the whole file is meant to take under 50 ms on all
// threads; the time per call is printed against that at the end.  The
// timed loops must not allocate.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "support/bench_support.h"
#include "support/ephem_image.h"
#include "support/lcg.h"
#include "velkar.h"
#include "velkar_ephem.h"

namespace {

const double DATE = 2459215.541666667;  // TT, 2021 January 1, 1 h
const size_t BODIES = 7000;

JPLEphemType *IMAGE = nullptr;
velkar_ephem *EPH = nullptr;
body EARTH;

// Main-belt orbits with a few comets and hyperbolic bodies among them
// (one in fifty), perihelia spread over two centuries.
const std::vector<velkar_orbit> &orbits() {
    static const std::vector<velkar_orbit> o = [] {
        velkar_bench::Lcg next(4242u);
        std::vector<velkar_orbit> v;
        for (size_t k = 0; k < BODIES; ++k) {
            const bool comet = k % 50 == 0;
            const double e = comet ? 0.5 + 0.8 * next() : 0.3 * next();
            const double a = 1.8 + 1.7 * next();
            const double q = comet ? 0.3 + 3.0 * next() : a * (1.0 - e);
            v.push_back({q, e, 30.0 * next(), 360.0 * next(), 360.0 * next(),
                         DATE + 73000.0 * (next() - 0.5)});
        }
        return v;
    }();
    return o;
}

void check_allocations(benchmark::State &state, long before) {
    const long n = velkar_bench::allocations() - before;
    state.counters["allocs_per_call"] = state.iterations() > 0 ? double(n) / state.iterations() : 0;
    if (n > 0) state.SkipWithError("heap allocation in the timed loop");
}

// Arguments: threads (0 for all), the model.
void BM_orbit_places(benchmark::State &state) {
    const std::vector<velkar_orbit> &o = orbits();
    static std::vector<double> ra(BODIES), dec(BODIES), dis(BODIES);
    static std::vector<short> st(BODIES);
    const int threads = static_cast<int>(state.range(0));
    velkar_set_model(static_cast<int>(state.range(1)));
    auto call = [&] {
        return velkar_orbit_places(VELKAR_APPARENT, DATE, &EARTH, 0.0, nullptr, BODIES, o.data(),
                                   ra.data(), dec.data(), dis.data(), st.data(), threads);
    };
    if (call() != 0) state.SkipWithError("a row failed");
    const long before = velkar_bench::allocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(call());
        benchmark::ClobberMemory();
    }
    check_allocations(state, before);
    velkar_set_model(VELKAR_MODEL_IAU1980);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(BODIES));
}
BENCHMARK(BM_orbit_places)
    ->Args({1, VELKAR_MODEL_IAU1980})
    ->Args({0, VELKAR_MODEL_IAU1980})
    ->Args({1, VELKAR_MODEL_IAU2006})
    ->Args({0, VELKAR_MODEL_IAU2006})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The two-body states of every body at the date.
void BM_orbit_state(benchmark::State &state) {
    const std::vector<velkar_orbit> &o = orbits();
    static std::vector<double> pos(3 * BODIES), vel(3 * BODIES);
    const long before = velkar_bench::allocations();
    for (auto _ : state) {
        for (size_t k = 0; k < BODIES; ++k)
            benchmark::DoNotOptimize(velkar_orbit_state(&o[k], DATE, &pos[3 * k], &vel[3 * k]));
        benchmark::ClobberMemory();
    }
    check_allocations(state, before);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(BODIES));
}
BENCHMARK(BM_orbit_state)->Unit(benchmark::kMicrosecond);

void print_target(const velkar_bench::TimesReporter &rep, const char *name) {
    const double ms = rep.real_ns(name) / 1e6;
    if (std::isnan(ms)) return;
    std::printf("%-26s %7.2f ms for %zu bodies (target < 50 ms on all threads): %s\n", name, ms,
                BODIES, ms < 50.0 ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char **argv) {
    if (!velkar_bench::open_image(DATE, &EPH, &IMAGE)) return 1;
    set_body(0, 3, "Earth", &EARTH);
    velkar_bench::initialize_repeated(argc, argv, 5);
    velkar_bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_target(reporter, "BM_orbit_places/0/0");
    print_target(reporter, "BM_orbit_places/0/1");
    velkar_bench::shut_down(EPH, IMAGE);
    return 0;
}
