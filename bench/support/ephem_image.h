// The bundled ephemeris and an in-memory image of it, for the benchmark
// programs that compute places from it (header only: the programs link the
// ephemeris loader themselves).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "velkar.h"
#include "velkar_ephem.h"
#ifdef VELKAR_HAVE_SWE
#include <swephexp.h>
#endif

namespace velkar_bench {

// Opens the bundled ephemeris into `*eph` and builds into `*image` (a new
// heap block) a window of it holding the Julian date `date` (TDB).  On
// failure prints what went wrong and returns false.
inline bool open_image(double date, velkar_ephem **eph, JPLEphemType **image) {
    char msg[256];
    if (velkar_ephem_open(velkar_ephem_default_path(), eph, msg, sizeof msg) != 0) {
        std::fprintf(stderr, "cannot open the ephemeris: %s\n", msg);
        return false;
    }
    *image = static_cast<JPLEphemType *>(std::calloc(1, sizeof(JPLEphemType)));
    if (velkar_ephem_use_date(*eph, date, *image, msg, sizeof msg) != 0) {
        std::fprintf(stderr, "cannot build the image: %s\n", msg);
        return false;
    }
    return true;
}

// The end of such a program: shuts Google Benchmark and the peers down and
// releases the ephemeris and its image.
inline void shut_down(velkar_ephem *eph, JPLEphemType *image) {
    benchmark::Shutdown();
#ifdef VELKAR_HAVE_SWE
    swe_close();
#endif
    velkar_ephem_close(eph);
    std::free(image);
}

}  // namespace velkar_bench
