// IAU 1976 precession between the mean equators and equinoxes of any two
// dates: the equatorial angles zeta, z and theta as polynomials in the
// starting epoch and the interval, composed into one rotation.
#include <cmath>

#include "earth_orientation/rotation.h"
#include "velkar.h"

namespace velkar_orient {

Rotation precession_rotation(double jd_from, double jd_to) {
    return rotation_of(precession_rotation<double>(jd_from, jd_to));
}

}  // namespace velkar_orient

extern "C" void precession(double jd_from, const double pos[3], double jd_to, double pos_out[3]) {
    velkar_orient::rotate(velkar_orient::precession_rotation(jd_from, jd_to), pos, pos_out);
}
