// IAU 1976 precession between the mean equators and equinoxes of any two
// dates: the equatorial angles zeta, z and theta as polynomials in the
// starting epoch and the interval, composed into one rotation.
#include <cmath>

#include "earth_orientation/rotation.h"
#include "math/trig.h"
#include "velkar.h"

namespace velkar_orient {

Rotation precession_rotation(double jd_from, double jd_to) {
    // Starting epoch and interval, Julian centuries.
    const double tc = (jd_from - T0) / 36525.0;
    const double t = (jd_to - jd_from) / 36525.0;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double tc2 = tc * tc;

    // The three angles, arcseconds; a is the part common to zeta and z.
    const double a = (2306.2181 + 1.39656 * tc - 0.000139 * tc2) * t;
    const double zeta = a + (0.30188 - 0.000344 * tc) * t2 + 0.017998 * t3;
    const double z = a + (1.09468 + 6.6e-05 * tc) * t2 + 0.018203 * t3;
    const double theta = (2004.3109 - 0.8533 * tc - 0.000217 * tc2) * t +
                         (-0.42665 - 0.000217 * tc) * t2 - 0.041833 * t3;

    const double zeta_r = zeta / RAD2SEC;
    const double z_r = z / RAD2SEC;
    const double theta_r = theta / RAD2SEC;
    double stheta, ctheta;
    const velkar_detail::SinCos2 zz = velkar_detail::sincos2(zeta_r, z_r);
    velkar_detail::sincos1(theta_r, &stheta, &ctheta);
    const double szeta = zz.sin0, czeta = zz.cos0;
    const double sz = zz.sin1, cz = zz.cos1;

    Rotation m;
    m.xx = czeta * ctheta * cz - szeta * sz;
    m.yx = -szeta * ctheta * cz - czeta * sz;
    m.zx = -stheta * cz;
    m.xy = czeta * ctheta * sz + szeta * cz;
    m.yy = -szeta * ctheta * sz + czeta * cz;
    m.zy = -stheta * sz;
    m.xz = czeta * stheta;
    m.yz = -szeta * stheta;
    m.zz = ctheta;
    return m;
}

}  // namespace velkar_orient

extern "C" void precession(double jd_from, const double pos[3], double jd_to, double pos_out[3]) {
    velkar_orient::rotate(velkar_orient::precession_rotation(jd_from, jd_to), pos, pos_out);
}
