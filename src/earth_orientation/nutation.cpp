// The IAU 1980 theory of nutation: the five fundamental arguments and the
// 106-term series in longitude and obliquity.
//
// Only the five fundamental arguments have their sines and cosines computed
// directly (two at a time, by the library's own kernel).
// The sine and cosine of every other argument of the series are built from
// earlier ones with the angle-sum and angle-difference identities, driven by
// a fixed step table; each of the 106 argument slots serves exactly one
// term.  The coefficient tables are ordered by rising magnitude so that the
// smallest terms are summed first, and the terms linear in time are summed
// apart and multiplied by the time once.
//
// This unit is the series' build for any processor and the choice between
// it and the AVX2 build (nutation_avx2.cpp); the series itself is in
// nutation_series.h.
#include "earth_orientation/nutation_series.h"
#include "earth_orientation/tilt.h"
#include "support/dispatch.h"
#include "velkar.h"

// The two builds of the series (the baseline one under any processor).
namespace velkar_orient {

void nutation_base(double centuries, double *nut_lon, double *nut_obl, double arguments[5]) {
    nutation_body(centuries, nut_lon, nut_obl, arguments);
}

void nutation4_base(const double centuries[4], double nut_lon[4], double nut_obl[4],
                    double arguments[4][5]) {
    nutation_body4(centuries, nut_lon, nut_obl, arguments);
}

void nutation_angles4(const double centuries[4], double nut_lon[4], double nut_obl[4],
                      double arguments[4][5]) {
    static const decltype(&nutation4_base) series =
        velkar::support::choose_build(&nutation4_base, &nutation4_avx2);
    series(centuries, nut_lon, nut_obl, arguments);
}

}  // namespace velkar_orient

extern "C" {

void fund_args(double centuries, double arguments[5]) {
    fundamental_arguments(centuries).copy_to(arguments);
}

short nutation_angles(double centuries, double *nut_lon, double *nut_obl, double arguments[5]) {
    static const decltype(&velkar_orient::nutation_base) series =
        velkar::support::choose_build(&velkar_orient::nutation_base, &velkar_orient::nutation_avx2);
    series(centuries, nut_lon, nut_obl, arguments);
    return 0;
}

}  // extern "C"
