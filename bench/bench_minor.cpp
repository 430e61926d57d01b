// Speed of the small-body work of the almanac on the whole JPL Small-Body
// Database asteroid file of kstars-data (some 7 100 bodies): reading it,
// placing every body at one date, and a field search at one date, on every
// processor and on one thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "velkar_almanac.h"
#include "velkar_ephem.h"

namespace {

const char *const ASTEROIDS = "/usr/share/kstars/asteroids.dat";

struct Data {
    velkar_almanac *alm = nullptr;
    velkar_ephem *eph = nullptr;
    JPLEphemType image{};
    velkar_minor_list *list = nullptr;
    velkar_instant t{};
    Data() {
        char msg[512];
        if (velkar_almanac_open(nullptr, nullptr, &alm, msg, sizeof msg) ||
            velkar_ephem_open(velkar_ephem_default_path(), &eph, msg, sizeof msg) ||
            velkar_almanac_minor_read(ASTEROIDS, &list, msg, sizeof msg) ||
            velkar_almanac_instant(alm, VELKAR_SCALE_UTC, 2460676.5, nullptr, &t, nullptr, 0))
            std::fprintf(stderr, "bench_minor: %s\n", msg);
    }
};

Data &data() {
    static Data d;
    return d;
}

void BM_read_sbdb_asteroids(benchmark::State &state) {
    for (auto _ : state) {
        velkar_minor_list *l = nullptr;
        velkar_almanac_minor_read(ASTEROIDS, &l, nullptr, 0);
        benchmark::DoNotOptimize(l);
        velkar_almanac_minor_free(l);
    }
}
BENCHMARK(BM_read_sbdb_asteroids)->Unit(benchmark::kMillisecond);

// Every body's apparent place, light-time distance and magnitude.
void BM_places_all(benchmark::State &state) {
    Data &d = data();
    const size_t n = velkar_almanac_minor_count(d.list);
    std::vector<velkar_minor_row> rows(n);
    for (auto _ : state)
        velkar_almanac_minor_places(&d.t, velkar_almanac_minor_bodies(d.list), n, VELKAR_APPARENT,
                                    nullptr, d.eph, &d.image, static_cast<int>(state.range(0)),
                                    rows.data(), nullptr, 0);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
}
BENCHMARK(BM_places_all)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 2-degree field on the ecliptic, astrometric, from the Earth's centre.
void BM_field(benchmark::State &state) {
    Data &d = data();
    const size_t n = velkar_almanac_minor_count(d.list);
    std::vector<velkar_minor_row> rows(n);
    size_t count = 0;
    for (auto _ : state)
        velkar_almanac_minor_field(&d.t, velkar_almanac_minor_bodies(d.list), n, VELKAR_ASTROMETRIC,
                                   nullptr, 100.0, 23.0, 2.0, d.eph, &d.image,
                                   static_cast<int>(state.range(0)), rows.data(), rows.size(),
                                   &count, nullptr, 0);
    state.counters["found"] = static_cast<double>(count);
}
BENCHMARK(BM_field)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
