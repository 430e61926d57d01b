// The terrestrial end of the celestial-to-terrestrial chain of the IERS
// Conventions 2010, chapter 5: polar motion with the TIO locator s', the
// process-wide pole coordinates the modern places use for their sites.
#include <atomic>
#include <cmath>

#include "modern/modern.h"
#include "support/constants.h"
#include "velkar.h"

namespace {

using velkar::constants::DAYS_PER_CENTURY;
using velkar::constants::J2000;
using velkar::constants::RADIANS_PER_ARCSEC;

// Pole coordinates xp, yp (arcseconds) in force; set by
// velkar_polar_motion_2006.  Process-wide like the celestial-pole offsets.
std::atomic<double> POLE_X{0.0};
std::atomic<double> POLE_Y{0.0};

// The TIO locator s' (IERS Conventions 2010, eq. 5.13): -47 microarcseconds
// a century of TT from J2000.0, radians.
double tio_locator(double tt) {
    return -47e-6 * RADIANS_PER_ARCSEC * ((tt - J2000) / DAYS_PER_CENTURY);
}

}  // namespace

namespace velkar_modern {

void polar_motion(double *xp, double *yp) {
    *xp = POLE_X.load(std::memory_order_relaxed);
    *yp = POLE_Y.load(std::memory_order_relaxed);
}

void itrs_to_tirs(double tt, double xp, double yp, const double itrs[3], double tirs[3]) {
    // W = R3(-s') R2(xp) R1(yp) (eq. 5.3) carries the ITRS to the
    // terrestrial intermediate system: each factor a rotation of the frame.
    const double x = xp * RADIANS_PER_ARCSEC, y = yp * RADIANS_PER_ARCSEC;
    const double sp = tio_locator(tt);
    const double sx = std::sin(x), cx = std::cos(x);
    const double sy = std::sin(y), cy = std::cos(y);
    const double ss = std::sin(sp), cs = std::cos(sp);
    // R1(yp)
    const double a0 = itrs[0];
    const double a1 = cy * itrs[1] + sy * itrs[2];
    const double a2 = -sy * itrs[1] + cy * itrs[2];
    // R2(xp)
    const double b0 = cx * a0 - sx * a2;
    const double b1 = a1;
    const double b2 = sx * a0 + cx * a2;
    // R3(-s')
    tirs[0] = cs * b0 - ss * b1;
    tirs[1] = ss * b0 + cs * b1;
    tirs[2] = b2;
}

}  // namespace velkar_modern

extern "C" {

void velkar_polar_motion_2006(double xp, double yp) {
    POLE_X.store(xp, std::memory_order_relaxed);
    POLE_Y.store(yp, std::memory_order_relaxed);
}

void velkar_itrs_to_tirs_2006(double tt, double xp, double yp, const double itrs[3],
                              double tirs[3]) {
    velkar_modern::itrs_to_tirs(tt, xp, yp, itrs, tirs);
}

}  // extern "C"
