// Cost of opening the bundled DE405 file and of building one image window
// (460 records of 32 days) from it, and of checking every record of a
// file (the bundled 100 years, and a file of the full DE405's size: 6862
// records of 1018 doubles, 55.9 MB, JD 2305424.5 to 2525008.5, made of the
// bundled records repeated on a continuous date grid; the target is under
// one second).  No peer: the other readers at hand serve other file
// formats.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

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
        for (auto _ : st)
            benchmark::DoNotOptimize(velkar_ephem_use_date(e, 2451600.0, im, nullptr, 0));
    }
    setJPLPtr(nullptr);
    velkar_ephem_close(e);
    std::free(im);
}
BENCHMARK(BM_UseDateWithinWindow);

void run_check(benchmark::State &st, const std::string &path) {
    velkar_ephem *e = nullptr;
    if (velkar_ephem_open(path.c_str(), &e, nullptr, 0) != 0) {
        st.SkipWithError("cannot open the file to check");
        return;
    }
    velkar_ephem_info info;
    velkar_ephem_get_info(e, &info);
    velkar_ephem_check_result r;
    for (auto _ : st) {
        if (velkar_ephem_check(e, &r, nullptr, nullptr, nullptr, nullptr, 0) != 0) {
            st.SkipWithError("the check could not read the file");
            break;
        }
        benchmark::DoNotOptimize(r.joins);
    }
    st.counters["records"] = static_cast<double>(info.num_records);
    st.counters["MB"] = static_cast<double>(info.num_records + 2) * info.num_coeffs * 8 / 1e6;
    st.counters["faults"] = static_cast<double>(r.faults);
    velkar_ephem_close(e);
}

void BM_CheckBundled(benchmark::State &st) { run_check(st, velkar_ephem_default_path()); }
BENCHMARK(BM_CheckBundled)->Unit(benchmark::kMillisecond);

// A file of the full DE405's size: the bundled records repeated with
// their dates moved onto one grid (only the joins where a copy starts
// over are faults).
void BM_CheckFullDe405Size(benchmark::State &st) {
    std::ifstream f(velkar_ephem_default_path(), std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(f)), {});
    const size_t recl = 8 * 1018;
    const int64_t have = static_cast<int64_t>(b.size() / recl) - 2, want = 6862;
    const double start = 2305424.5, step = 32.0, end = start + step * want;
    std::vector<char> out(b.begin(), b.begin() + 2 * static_cast<long>(recl));
    std::memcpy(&out[2652], &start, 8);
    std::memcpy(&out[2660], &end, 8);
    out.resize((2 + want) * recl);
    for (int64_t k = 0; k < want; ++k) {
        char *r = &out[(2 + k) * recl];
        std::memcpy(r, &b[(2 + k % have) * recl], recl);
        const double d[2] = {start + step * k, start + step * (k + 1)};
        std::memcpy(r, d, 16);
    }
    const std::string path = "/tmp/velkar_bench_de405_full_" + std::to_string(::getpid()) + ".bin";
    std::ofstream(path, std::ios::binary)
        .write(out.data(), static_cast<std::streamsize>(out.size()));
    run_check(st, path);
    std::remove(path.c_str());
}
BENCHMARK(BM_CheckFullDe405Size)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
