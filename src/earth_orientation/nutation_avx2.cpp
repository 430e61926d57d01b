// The IAU 1980 nutation series for processors with AVX2: the series of
// nutation_series.h compiled with that instruction set (CMakeLists.txt),
// giving the bits of the build for any processor.
#include "earth_orientation/nutation_series.h"
#include "earth_orientation/tilt.h"

namespace velkar_orient {

void nutation_avx2(double centuries, double *nut_lon, double *nut_obl, double arguments[5]) {
    nutation_body(centuries, nut_lon, nut_obl, arguments);
}

void nutation4_avx2(const double centuries[4], double nut_lon[4], double nut_obl[4],
                    double arguments[4][5]) {
    nutation_body4(centuries, nut_lon, nut_obl, arguments);
}

}  // namespace velkar_orient
