// Spherical to rectangular coordinates and back, catalog entries to space
// motion vectors, linear motion, and the calendar.
#include <climits>
#include <cmath>
#include <cstdint>

#include "conversions/vectors.h"
#include "math/atan.h"
#include "velkar.h"

namespace velkar::conversions {

// x and y scaled by a power of two (exact) that brings the larger near 1,
// z by the same power, which keeps the ratio z / |(x, y)| that the
// declination depends on (a z that then overflows or underflows is a
// declination of +-90 or 0 to double precision).
double latitude_scaled(double x, double y, double z) {
    int e = 0;
    std::frexp(std::fmax(std::fabs(x), std::fabs(y)), &e);
    const double xs = std::ldexp(x, -e), ys = std::ldexp(y, -e);
    const double p = std::sqrt(xs * xs + ys * ys);
    return velkar::math::arc_tangent(std::ldexp(z, -e), p);
}

}  // namespace velkar::conversions

extern "C" {

void radec2vector(double ra, double dec, double dist, double vector[3]) {
    const double a = ra * (DEG2RAD * 15.0);
    const double d = dec * DEG2RAD;
    const double cd = std::cos(d);
    vector[0] = std::cos(a) * (dist * cd);
    vector[1] = std::sin(a) * (dist * cd);
    vector[2] = dist * std::sin(d);
}

short vector2radec(const double pos[3], double *ra, double *dec) {
    const velkar::math::Vec3<double> v{pos[0], pos[1], pos[2]};
    if (velkar::conversions::radec_of(v, *ra, *dec))
        return pos[2] == 0.0 ? VELKAR_STATUS_NULL_VECTOR : VELKAR_STATUS_POLAR_VECTOR;
    return VELKAR_STATUS_OK;
}

void starvectors(const cat_entry *star, double pos[3], double vel[3]) {
    const velkar::conversions::SpaceMotion<double> m = velkar::conversions::space_motion(
        star->ra, star->dec, star->pm_ra, star->pm_dec, star->parallax, star->radial_velocity);
    pos[0] = m.pos.x;
    pos[1] = m.pos.y;
    pos[2] = m.pos.z;
    vel[0] = m.vel.x;
    vel[1] = m.vel.y;
    vel[2] = m.vel.z;
}

void proper_motion(double tjd1, const double pos[3], const double vel[3], double tjd2,
                   double pos2[3]) {
    const double dt = tjd2 - tjd1;
    for (int i = 0; i < 3; ++i) pos2[i] = pos[i] + vel[i] * dt;
}

double julian_date(short year, short month, short day, double hour) {
    const int64_t y = year, m = month, d = day;
    const int64_t k = (m - 14) / 12;
    const int64_t n = d - 32075 + (1461 * (y + 4800 + k)) / 4 + (367 * (m - 2 - 12 * k)) / 12 -
                      (3 * ((y + 4900 + k) / 100)) / 4;
    return (static_cast<double>(n) - 0.5) + hour / 24.0;
}

void cal_date(double tjd, short *year, short *month, short *day, double *hour) {
    const double x = tjd + 0.5;
    // Truncation to a 32-bit integer and back; for |x| beyond its range the
    // whole part is taken with trunc so the conversion stays defined.
    const double w = (std::fabs(x) < 2147483647.0) ? static_cast<double>(static_cast<int32_t>(x))
                                                   : std::trunc(x);
    *hour = 24.0 * (x - w);

    // Dates beyond 1e15 days (far outside any 16-bit year) saturate below:
    // the integer steps would overflow.
    const int64_t j = (std::fabs(x) < 1e15) ? static_cast<int64_t>(x) : 0;
    int64_t l = j + 68569;
    const int64_t n = (4 * l) / 146097;
    l = l - (146097 * n + 3) / 4;
    const int64_t i = (4000 * (l + 1)) / 1461001;
    l = l - (1461 * i) / 4 + 31;
    const int64_t m = (80 * l) / 2447;
    const int64_t dd = l - (2447 * m) / 80;
    l = m / 11;
    const int64_t mm = m + 2 - 12 * l;
    const int64_t yy = 100 * (n - 49) + i + l;
    // A year that does not fit a short saturates to the first or last day
    // a short year can name.
    if (yy > SHRT_MAX || (!(std::fabs(x) < 1e15) && x > 0.0)) {
        *year = SHRT_MAX;
        *month = 12;
        *day = 31;
    } else if (yy < SHRT_MIN || (!(std::fabs(x) < 1e15) && x < 0.0)) {
        *year = SHRT_MIN;
        *month = 1;
        *day = 1;
    } else {
        *year = static_cast<short>(yy);
        *month = static_cast<short>(mm);
        *day = static_cast<short>(dd);
    }
}

}  // extern "C"
