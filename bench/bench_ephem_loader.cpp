// Cost of opening the bundled DE405 file and of building one image window
// (460 records of 32 days) from it.  No peer: the other readers at hand
// serve other file formats.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "velkar.h"
#include "velkar_ephem.h"

namespace {

void BM_OpenBundled(benchmark::State &st) {
    for (auto _ : st) {
        velkar_ephem *e = nullptr;
        if (velkar_ephem_open(velkar_ephem_default_path(), &e, nullptr, 0) != 0) {
            st.SkipWithError("cannot open the bundled ephemeris");
            break;
        }
        velkar_ephem_close(e);
    }
}
BENCHMARK(BM_OpenBundled)->Unit(benchmark::kMicrosecond);

void BM_OpenAndBuildImage(benchmark::State &st) {
    auto *im = static_cast<JPLEphemType *>(std::calloc(1, sizeof(JPLEphemType)));
    for (auto _ : st) {
        velkar_ephem *e = nullptr;
        if (velkar_ephem_open(velkar_ephem_default_path(), &e, nullptr, 0) != 0 ||
            velkar_ephem_build_image(e, 2451545.0, im, nullptr, 0) != 0) {
            st.SkipWithError("cannot build an image");
            velkar_ephem_close(e);
            break;
        }
        benchmark::DoNotOptimize(im->records[0][2]);
        velkar_ephem_close(e);
    }
    std::free(im);
}
BENCHMARK(BM_OpenAndBuildImage)->Unit(benchmark::kMillisecond);

void BM_UseDateWithinWindow(benchmark::State &st) {
    auto *im = static_cast<JPLEphemType *>(std::calloc(1, sizeof(JPLEphemType)));
    velkar_ephem *e = nullptr;
    if (velkar_ephem_open(velkar_ephem_default_path(), &e, nullptr, 0) != 0) {
        st.SkipWithError("cannot open the bundled ephemeris");
    } else {
        velkar_ephem_use_date(e, 2451545.0, im, nullptr, 0);
        for (auto _ : st) benchmark::DoNotOptimize(velkar_ephem_use_date(e, 2451600.0, im, nullptr, 0));
    }
    setJPLPtr(nullptr);
    velkar_ephem_close(e);
    std::free(im);
}
BENCHMARK(BM_UseDateWithinWindow);

}  // namespace

BENCHMARK_MAIN();
