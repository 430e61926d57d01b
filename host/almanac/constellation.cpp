// The constellation of a place: the place precessed to the equinox of
// B1875.0, the equinox of the IAU boundaries, and looked up in Roman's
// table by his rule.
#include <cmath>
#include <cstring>
#include <string>

#include "almanac_context.h"
#include "constellation_table.h"
#include "velkar_almanac.h"

using velkar::almanac::CONSTELLATION_AREAS;
using velkar::almanac::CONSTELLATION_NAMES;
using velkar::almanac::put_msg;

namespace {

// B1875.0 as a Julian date: JD 2415020.31352 + (B - 1900) x 365.242198781
// (Lieske 1979, the Besselian epochs of the IAU 1976 system).
constexpr double JD_B1875 = 2415020.31352 - 25.0 * 365.242198781;
constexpr double JD_J2000 = 2451545.0;
constexpr double RAD_PER_DEG = 3.14159265358979323846 / 180.0;

// Roman's rule: the first line, from the north pole southwards, whose
// lower edge is at or below the point and whose RA span holds it.  The
// last line (Octans, the whole circle down to -90) holds every point left.
const char *lookup_b1875(double ra_hours, double dec_degrees) {
    for (const auto &a : CONSTELLATION_AREAS)
        if (dec_degrees >= a.dec_low && ra_hours >= a.ra_low && ra_hours < a.ra_high)
            return CONSTELLATION_NAMES[a.name];
    return CONSTELLATION_NAMES[CONSTELLATION_AREAS[0].name];  // not reached
}

void unit_vector(double ra_hours, double dec_degrees, double v[3]) {
    const double ra = ra_hours * 15.0 * RAD_PER_DEG;
    const double dec = dec_degrees * RAD_PER_DEG;
    v[0] = std::cos(dec) * std::cos(ra);
    v[1] = std::cos(dec) * std::sin(ra);
    v[2] = std::sin(dec);
}

// The angles of v: right ascension in [0, 24) hours, declination degrees.
void angles(const double v[3], double *ra_hours, double *dec_degrees) {
    double ra = std::atan2(v[1], v[0]) / (15.0 * RAD_PER_DEG);
    if (ra < 0.0) ra += 24.0;
    *ra_hours = ra >= 24.0 ? 0.0 : ra;
    *dec_degrees = std::atan2(v[2], std::hypot(v[0], v[1])) / RAD_PER_DEG;
}

int refuse(const char *what, char *abbr, char *msg, size_t msg_size) {
    if (abbr != nullptr) abbr[0] = '\0';
    put_msg(std::string("velkar_almanac_constellation: ") + what, msg, msg_size);
    return VELKAR_ALMANAC_E_ARGUMENT;
}

}  // namespace

extern "C" int velkar_almanac_constellation(double ra_hours, double dec_degrees, double jd_tt,
                                            char abbr[4], char *msg, size_t msg_size) {
    if (abbr == nullptr) return refuse("no output for the abbreviation", abbr, msg, msg_size);
    if (!std::isfinite(ra_hours))
        return refuse("the right ascension is not a number", abbr, msg, msg_size);
    if (!(dec_degrees >= -90.0 && dec_degrees <= 90.0))
        return refuse("the declination must be from -90 to 90 degrees", abbr, msg, msg_size);
    if (!std::isfinite(jd_tt)) return refuse("the date is not a number", abbr, msg, msg_size);
    double pos[3], p[3];
    unit_vector(ra_hours, dec_degrees, pos);
    // The library's IAU 1976 precession stands in for Newcomb's, with which
    // the boundaries were drawn: it precesses about 1.1" a century more
    // (Fricke's correction to the constant), some 1.4" from 1875 to 2000,
    // as fine as the table's own rounding to 0.0001 h and 0.0001 deg.
    precession(jd_tt, pos, JD_B1875, p);
    double ra75, dec75;
    angles(p, &ra75, &dec75);
    std::memcpy(abbr, lookup_b1875(ra75, dec75), 4);
    put_msg("", msg, msg_size);
    return VELKAR_ALMANAC_OK;
}

extern "C" int velkar_almanac_place_constellation(int place, double ra_hours, double dec_degrees,
                                                  double jd_tt, char abbr[4], char *msg,
                                                  size_t msg_size) {
    if (velkar_almanac_place_name(place) == nullptr)
        return refuse("unknown kind of place", abbr, msg, msg_size);
    if (place == VELKAR_ASTROMETRIC || place == VELKAR_VIRTUAL || place == VELKAR_LOCAL)
        return velkar_almanac_constellation(ra_hours, dec_degrees, JD_J2000, abbr, msg, msg_size);
    if (!(std::isfinite(ra_hours) && dec_degrees >= -90.0 && dec_degrees <= 90.0 &&
          std::isfinite(jd_tt)))
        return velkar_almanac_constellation(ra_hours, dec_degrees, jd_tt, abbr, msg, msg_size);
    // A place of date is on the true equator and equinox: back to the mean
    // ones (the IAU 1980 nutation; the 2000A one differs by milliarcseconds).
    double pos[3], m[3], mra, mdec;
    unit_vector(ra_hours, dec_degrees, pos);
    nutate(jd_tt, FN1, pos, m);
    angles(m, &mra, &mdec);
    return velkar_almanac_constellation(mra, mdec, jd_tt, abbr, msg, msg_size);
}
