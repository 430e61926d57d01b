// The batch star places' lanes build for processors with AVX2: four stars at once, one 256-bit
// register a value (the per-star arithmetic already fills its sixteen registers; with eight lanes
// it spills to memory and runs slower).  Compiled with that instruction set (CMakeLists.txt).
#include "batch/star_rows.h"

namespace velkar_batch {

void star_rows_avx2(const StarDate &d, size_t begin, size_t end, const double *ra,
                    const double *dec, const double *pm_ra, const double *pm_dec,
                    const double *parallax, const double *radial_velocity, double *ra_out,
                    double *dec_out) {
    star_rows_in_lanes<velkar::math::Lanes<4>>(d, begin, end, ra, dec, pm_ra, pm_dec, parallax,
                                               radial_velocity, ra_out, dec_out);
}

}  // namespace velkar_batch
