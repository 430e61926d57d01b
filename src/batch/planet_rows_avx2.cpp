// The batch planet places' four-date build for processors with AVX2,
// compiled with that instruction set (CMakeLists.txt).
#include "batch/planet_rows.h"

namespace velkar_batch {

void tdb_dates4_avx2(const double tjd[4], double tdb[4]) { tdb_dates_in_lanes(tjd, tdb); }

void finish_four_avx2(const PlanetFour &f, double ra[4], double dec[4]) {
    finish_in_lanes(f, ra, dec);
}

}  // namespace velkar_batch
