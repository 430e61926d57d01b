// The part of the Earth's tilt that the nutation rotation needs, for the
// library's own callers.  Internal to the library (not exported).
#ifndef VELKAR_EARTH_ORIENTATION_TILT_INTERNAL_H
#define VELKAR_EARTH_ORIENTATION_TILT_INTERNAL_H

namespace velkar_orient {

// What earthtilt gives as mean_obliq, true_obliq and nut_lon (degrees,
// degrees, arcseconds), through the same cache and with the same effect on
// it, without computing the equation of the equinoxes.
void tilt_for_rotation(double tdb, double *mean_obliq, double *true_obliq, double *nut_lon);

// Empties the calling thread's one-date cache of the nutation series: its
// next request evaluates the series afresh.
void forget_tilt();

}  // namespace velkar_orient

#endif
