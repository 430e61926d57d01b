// The batch star places' lanes build for any processor: four stars at once (on x86-64 the compiler
// splits each 256-bit operation in two).
#include "batch/star_rows.h"

namespace velkar_batch {

void star_rows_base(const StarDate &d, size_t begin, size_t end, const double *ra,
                    const double *dec, const double *pm_ra, const double *pm_dec,
                    const double *parallax, const double *radial_velocity, double *ra_out,
                    double *dec_out) {
    star_rows_in_lanes<velkar::math::Lanes<4>>(d, begin, end, ra, dec, pm_ra, pm_dec, parallax,
                                               radial_velocity, ra_out, dec_out);
}

}  // namespace velkar_batch
