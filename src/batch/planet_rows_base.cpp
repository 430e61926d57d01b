// The batch planet places' four-date build for any processor (on x86-64 the
// compiler splits each 256-bit operation in two).
#include "batch/planet_rows.h"

namespace velkar_batch {

void tdb_dates4_base(const double tjd[4], double tdb[4]) { tdb_dates_in_lanes(tjd, tdb); }

void finish_four_base(const PlanetFour &f, double ra[4], double dec[4]) {
    finish_in_lanes(f, ra, dec);
}

}  // namespace velkar_batch
