// Spherical to rectangular coordinates and back, catalog entries to space
// motion vectors, linear motion, and the calendar.
#include "velkar.h"

#include <cmath>
#include <cstdint>

#include "records/trig.h"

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
    const double p = std::sqrt(pos[0] * pos[0] + pos[1] * pos[1]);
    if (p == 0.0) {
        *ra = 0.0;
        if (pos[2] == 0.0) {
            *dec = 0.0;
            return 1;
        }
        *dec = (pos[2] < 0.0) ? -90.0 : 90.0;
        return 2;
    }
    *ra = std::atan2(pos[1], pos[0]) * RAD2SEC / 54000.0;
    *dec = std::atan2(pos[2], p) * RAD2SEC / 3600.0;
    if (*ra < 0.0) *ra += 24.0;
    return 0;
}

void starvectors(const cat_entry *star, double pos[3], double vel[3]) {
    double parallax = star->parallax;
    double f;
    if (parallax <= 0.0) {
        parallax = 1e-7;
        f = 0.0036525;
    } else {
        f = 36525.0 * parallax;
    }
    const double r = RAD2SEC / parallax;
    const double a = (15.0 * star->ra) * DEG2RAD;
    const double d = DEG2RAD * star->dec;
    const velkar_detail::SinCos2 ad = velkar_detail::sincos2(a, d);
    const double ca = ad.cos0, sa = ad.sin0;
    const double cd = ad.cos1, sd = ad.sin1;

    pos[0] = r * cd * ca;
    pos[1] = r * cd * sa;
    pos[2] = r * sd;

    const double pmr = (15.0 * star->pm_ra) * cd / f;
    const double pmd = star->pm_dec / f;
    const double rvl = 86400.0 * star->radial_velocity / KMAU;
    vel[0] = -pmr * sa - pmd * sd * ca + rvl * cd * ca;
    vel[1] = pmr * ca - pmd * sd * sa + rvl * cd * sa;
    vel[2] = pmd * cd + rvl * sd;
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

    // Dates beyond 1e15 days (far outside any 16-bit year) are not given a
    // calendar: the integer steps below would overflow.
    const int64_t j = (std::fabs(x) < 1e15) ? static_cast<int64_t>(x) : 0;
    int64_t l = j + 68569;
    const int64_t n = (4 * l) / 146097;
    l = l - (146097 * n + 3) / 4;
    const int64_t i = (4000 * (l + 1)) / 1461001;
    l = l - (1461 * i) / 4 + 31;
    const short m = static_cast<short>((80 * l) / 2447);
    *day = static_cast<short>(l - (2447 * static_cast<int64_t>(m)) / 80);
    l = m / 11;
    *month = static_cast<short>(m + 2 - 12 * l);
    *year = static_cast<short>(100 * (n - 49) + i + l);
}

}  // extern "C"
