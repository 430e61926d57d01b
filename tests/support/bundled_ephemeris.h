// The bundled DE405 file, opened through the loader (a host library), for
// the core tests that compare places with independent models over real
// motions.  Only the programs linked with velkar_ephem include it.
#ifndef VELKAR_TESTS_BUNDLED_EPHEMERIS_H
#define VELKAR_TESTS_BUNDLED_EPHEMERIS_H

#include <memory>

#include "velkar.h"
#include "velkar_ephem.h"

namespace velkar {
namespace test {

// Registers the bundled DE405 image for TDB date jd (one process-wide
// image).  False when the file cannot be opened or does not cover jd.
inline bool use_de405(double jd) {
    static velkar_ephem *eph = nullptr;
    static std::unique_ptr<JPLEphemType> img;
    char msg[256];
    if (eph == nullptr) {
        if (velkar_ephem_open(velkar_ephem_default_path(), &eph, msg, sizeof msg) != 0)
            return false;
        img = std::make_unique<JPLEphemType>();
    }
    return velkar_ephem_use_date(eph, jd, img.get(), msg, sizeof msg) == 0;
}

}  // namespace test
}  // namespace velkar

#endif
