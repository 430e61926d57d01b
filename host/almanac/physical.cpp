// The physical ephemeris: magnitudes, phase angles, elongations, apparent
// sizes and the Moon's age and phase, from the almanac's own places.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "almanac_context.h"

using velkar::almanac::put_msg;

namespace {

constexpr double NOT_KNOWN = std::numeric_limits<double>::quiet_NaN();
constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;
constexpr double KM_PER_AU = 149597870.7;
constexpr double MOON_MEAN_DISTANCE_AU = 384400.0 / KM_PER_AU;

enum : short {
    MERCURY = 1,
    VENUS,
    EARTH,
    MARS,
    JUPITER,
    SATURN,
    URANUS,
    NEPTUNE,
    PLUTO,
    SUN,
    MOON
};

// Equatorial radii (km) of the IAU Working Group on Cartographic
// Coordinates and Rotational Elements, 2015 report (Archinal et al. 2018),
// indexed by body number; the Sun's is the IAU 2015 nominal radius.
const double EQUATORIAL_RADIUS_KM[12] = {0.0,     2440.53, 6051.8,  6378.1366, 3396.19,  71492.0,
                                         60268.0, 25559.0, 24764.0, 1188.3,    695700.0, 1737.4};
constexpr double URANUS_POLAR_RADIUS_KM = 24973.0;

struct Vec {
    double x, y, z;
};

Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(Vec a) { return std::sqrt(dot(a, a)); }

Vec from_place(double ra_hours, double dec_degrees, double r) {
    const double a = ra_hours * 15.0 * DEG, d = dec_degrees * DEG;
    return {r * std::cos(d) * std::cos(a), r * std::cos(d) * std::sin(a), r * std::sin(d)};
}

// The angle between two vectors, degrees (atan2 keeps small angles exact).
double angle_between(Vec a, Vec b) {
    const Vec c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    return std::atan2(norm(c), dot(a, b)) / DEG;
}

// The direction of a planet's north pole (IAU 2015 rotational elements,
// ICRF), T Julian centuries of TDB from J2000.0.
Vec pole_of(short body, double T) {
    double ra = 0, dec = 90;
    if (body == SATURN) {
        ra = 40.589 - 0.036 * T;
        dec = 83.537 - 0.004 * T;
    } else if (body == URANUS) {
        ra = 257.311;
        dec = -15.175;
    }
    return from_place(ra / 15.0, dec, 1.0);
}

// Latitude (degrees, planetocentric) of the point under the direction u
// (from the planet's centre) over the planet's equator.
double sub_latitude(Vec pole, Vec u) { return std::asin(dot(pole, u) / norm(u)) / DEG; }

double planetographic(double planetocentric_deg, double flattening) {
    const double k = (1.0 - flattening) * (1.0 - flattening);
    return std::atan(std::tan(planetocentric_deg * DEG) / k) / DEG;
}

// The geometry a magnitude needs: distances from the Sun (r) and from the
// Earth (d) in AU, the phase angle (degrees), the planetocentric latitudes
// of the Earth and the Sun over the planet's equator (degrees), the year.
struct Geometry {
    double r, d, alpha, lat_earth, lat_sun, year;
};

// Mallama & Hilton (2018): the magnitude at unit distances, V(1, alpha).
double mercury_v1(double a) {
    if (a > 170.0) return NOT_KNOWN;
    return -0.613 +
           a * (6.3280e-02 +
                a * (-1.6336e-03 +
                     a * (3.3644e-05 + a * (-3.4265e-07 + a * (1.6893e-09 + a * -3.0334e-12)))));
}

double venus_v1(double a) {
    if (a > 179.0) return NOT_KNOWN;
    if (a <= 163.7)
        return -4.384 + a * (-1.044e-03 + a * (3.687e-04 + a * (-2.814e-06 + a * 8.938e-09)));
    return 236.05828 + a * (-2.81914 + a * 8.39034e-03);
}

double mars_v1(double a) {
    if (a <= 50.0) return -1.601 + a * (2.267e-02 - a * 1.302e-04);
    return -0.367 + a * (-0.02573 + a * 3.445e-04);
}

double jupiter_v1(double a) {
    if (a <= 12.0) return -9.395 + a * (-3.7e-04 + a * 6.16e-04);
    const double x = a / 180.0;
    return -9.428 -
           2.5 *
               std::log10(1.0 - x * (1.507 + x * (0.363 + x * (0.062 - x * (2.809 - x * 1.876)))));
}

double saturn_v1(const Geometry &g) {
    const double a = g.alpha;
    // sin B: the geometric mean of the sines of the Earth's and the Sun's
    // latitudes over the ring plane; 0 when the two are on opposite sides
    // (the Earth sees the unlit face).
    const double se = std::sin(g.lat_earth * DEG), ss = std::sin(g.lat_sun * DEG);
    if (a <= 6.5) {
        const double sin_b = se * ss > 0.0 ? std::sqrt(se * ss) : 0.0;
        return -8.914 - 1.825 * sin_b + 0.026 * a - 0.378 * sin_b * std::exp(-2.25 * a);
    }
    // Beyond the rings' fit (never from the Earth): the globe alone.
    return -8.94 + a * (2.446e-04 + a * (2.672e-04 + a * (-1.505e-06 + a * 4.767e-09)));
}

// Uranus and Neptune show no phase effect over the angles seen from the
// Earth (to 3.1 and 1.9 degrees); the paper's phase terms, fitted to
// spacecraft data, start beyond them.
double uranus_v1(const Geometry &g) {
    const double f = 1.0 - URANUS_POLAR_RADIUS_KM / EQUATORIAL_RADIUS_KM[URANUS];
    const double lat =
        0.5 * (std::fabs(planetographic(g.lat_earth, f)) + std::fabs(planetographic(g.lat_sun, f)));
    const double a = g.alpha;
    return -7.110 - 8.4e-04 * lat + (a > 3.1 ? a * (6.587e-03 + a * 1.045e-04) : 0.0);
}

double neptune_v1(const Geometry &g) {
    // Neptune brightened by about 0.1 magnitude from 1980 to 2000.
    double v0 = -7.00;
    if (g.year < 1980.0)
        v0 = -6.89;
    else if (g.year < 2000.0)
        v0 = -6.89 - 0.0054 * (g.year - 1980.0);
    const double a = g.alpha;
    return v0 + (a > 1.9 ? a * (7.944e-03 + a * 9.617e-05) : 0.0);
}

double moon_magnitude(const Geometry &g) {
    const double a = g.alpha;
    return -12.73 + 0.026 * a + 4e-9 * a * a * a * a +
           5.0 * std::log10(g.r * g.d / MOON_MEAN_DISTANCE_AU);
}

double body_magnitude(short body, const Geometry &g) {
    double v1 = NOT_KNOWN;
    switch (body) {
        case MERCURY:
            v1 = mercury_v1(g.alpha);
            break;
        case VENUS:
            v1 = venus_v1(g.alpha);
            break;
        case MARS:
            v1 = mars_v1(g.alpha);
            break;
        case JUPITER:
            v1 = jupiter_v1(g.alpha);
            break;
        case SATURN:
            v1 = saturn_v1(g);
            break;
        case URANUS:
            v1 = uranus_v1(g);
            break;
        case NEPTUNE:
            v1 = neptune_v1(g);
            break;
        case PLUTO:
            v1 = -1.01;
            break;
        case SUN:
            return -26.74 + 5.0 * std::log10(g.d);
        case MOON:
            return moon_magnitude(g);
        default:
            break;
    }
    return v1 + 5.0 * std::log10(g.r * g.d);
}

// The IAU H, G system (Bowell et al. 1989, in Asteroids II, p. 524): the
// reduced magnitude at phase angle alpha is H - 2.5 log10((1 - G) phi1 +
// G phi2), phi_i = exp(-A_i tan(alpha / 2)^B_i), the two-parameter fit
// valid to some 120 degrees of phase.
double hg_reduced(double h, double g, double alpha_deg) {
    constexpr double A1 = 3.33, A2 = 1.87, B1 = 0.63, B2 = 1.22;
    const double t = std::tan(0.5 * alpha_deg * DEG);
    const double phi1 = std::exp(-A1 * std::pow(t, B1));
    const double phi2 = std::exp(-A2 * std::pow(t, B2));
    return h - 2.5 * std::log10((1.0 - g) * phi1 + g * phi2);
}

// A place with the library's status turned into the almanac's.  Only the
// astrometric places, whose light-time distances give the geometry of the
// phase, iterate the light time: the other places serve for their
// directions or geometric distances alone.
struct Placer {
    const velkar_instant &t;
    velkar_ephem *eph;
    JPLEphemType *image;
    char *msg;
    size_t msg_size;

    int operator()(const velkar_instant &at, const velkar_object &obj, int kind,
                   const site_info *site, velkar_place &p) const {
        if (kind != VELKAR_ASTROMETRIC)
            return velkar::almanac::place_without_light_time(at, obj, kind, site, eph, image, p,
                                                             msg, msg_size);
        return velkar_almanac_place(&at, &obj, kind, site, VELKAR_REFRACTION_NONE, eph, image, &p,
                                    msg, msg_size);
    }
};

double wrap_180(double x) {
    x = std::fmod(x, 360.0);
    if (x > 180.0) x -= 360.0;
    if (x <= -180.0) x += 360.0;
    return x;
}

double ecliptic_longitude(const velkar_place &p, double jd_tdb) {
    return velkar::almanac::ecliptic_longitude(p.ra_hours, p.dec_degrees, jd_tdb);
}

struct Objects {
    velkar_object sun, moon;
};

// The new Moon the event search finds at or before an instant (one less
// than LOOK_AHEAD after it counts as at the instant), kept with the one
// after it, so that the dates of one lunation share one search: a date
// between the two (away from the ends by more than the root's tolerance,
// where a search from the date itself could find either) is dated from
// the first, to within the 1e-7 day the search refines its roots to.
class Lunations {
   public:
    // Days since the last new Moon at place.t; NaN when it cannot be found.
    double age(const Placer &place) {
        const double t = place.t.jd_tt;
        if (t >= new_ - LOOK_AHEAD + MARGIN && t < next_ - LOOK_AHEAD - MARGIN)
            return t - std::min(new_, t);
        double jd_new = 0;
        if (velkar::almanac::last_new_moon(place.t, place.eph, place.image, jd_new, place.msg,
                                           place.msg_size))
            return NOT_KNOWN;
        if (jd_new < t - LOOK_AHEAD) remember(place, jd_new);
        return t - jd_new;
    }

   private:
    static constexpr double LOOK_AHEAD = 1e-3, MARGIN = 1e-5;
    // A month and a day after a new Moon the last new Moon is the next
    // one (lunations last 29.3 to 29.9 days).
    static constexpr double PAST_NEXT = 31.0;
    double new_ = NOT_KNOWN, next_ = NOT_KNOWN;

    void remember(const Placer &place, double jd_new) {
        velkar_instant later = place.t;
        const double shift = jd_new + PAST_NEXT - place.t.jd_tt;
        later.jd_utc += shift;
        later.jd_tai += shift;
        later.jd_tt += shift;
        later.jd_tdb += shift;
        later.jd_ut1 += shift;
        double jd_next = 0;
        // Past the end of the ephemeris the next new Moon stays unknown and
        // each date has its own search.
        if (velkar::almanac::last_new_moon(later, place.eph, place.image, jd_next, nullptr, 0) ||
            !(jd_next > jd_new + 25.0)) {
            new_ = next_ = NOT_KNOWN;
            return;
        }
        new_ = jd_new;
        next_ = jd_next;
    }
};

const char *phase_name(double elongation_in_longitude) {
    constexpr double WINDOW = 6.0;  // degrees either side of a principal phase
    const double e =
        elongation_in_longitude < 0.0 ? elongation_in_longitude + 360.0 : elongation_in_longitude;
    static const char *const principal[] = {"new", "first_quarter", "full", "last_quarter", "new"};
    static const char *const between[] = {"waxing_crescent", "waxing_gibbous", "waning_gibbous",
                                          "waning_crescent"};
    const int q = static_cast<int>(std::floor((e + 45.0) / 90.0));  // nearest principal
    if (std::fabs(e - 90.0 * q) <= WINDOW) return principal[q];
    return between[std::min(3, static_cast<int>(e / 90.0))];
}

void clear(velkar_physical &out) {
    out.magnitude = out.phase_angle_degrees = out.illuminated_fraction = NOT_KNOWN;
    out.elongation_degrees = out.angular_diameter_arcsec = out.age_days = NOT_KNOWN;
    out.phase_name = nullptr;
}

// The elongation from the Sun, signed east positive.
int elongation(const Placer &place, const Objects &o, const velkar_object &obj,
               velkar_physical &out, double &in_longitude) {
    velkar_place p, s;
    if (int rc = place(place.t, obj, VELKAR_APPARENT, nullptr, p)) return rc;
    if (int rc = place(place.t, o.sun, VELKAR_APPARENT, nullptr, s)) return rc;
    in_longitude =
        wrap_180(ecliptic_longitude(p, place.t.jd_tdb) - ecliptic_longitude(s, place.t.jd_tdb));
    const double e = angle_between(from_place(p.ra_hours, p.dec_degrees, 1.0),
                                   from_place(s.ra_hours, s.dec_degrees, 1.0));
    out.elongation_degrees = in_longitude < 0.0 ? -e : e;
    return 0;
}

int body_physical(const Placer &place, const Objects &o, const velkar_object &obj,
                  const site_info *site, Lunations &lunations, velkar_physical &out,
                  double &light_time_au) {
    const short body = obj.body_number;
    velkar_place p, s;
    if (int rc = place(place.t, obj, VELKAR_ASTROMETRIC, nullptr, p)) return rc;
    light_time_au = p.light_time_distance_au;
    velkar_place seen = p;
    if (site)
        if (int rc = place(place.t, obj, VELKAR_TOPOCENTRIC, site, seen)) return rc;
    const double seen_distance = site ? seen.distance_au : p.distance_au;
    out.angular_diameter_arcsec =
        2.0 * std::asin(EQUATORIAL_RADIUS_KM[body] / KM_PER_AU / seen_distance) / DEG * 3600.0;
    Geometry g{0, p.light_time_distance_au, 0, 0, 0, 2000.0 + (place.t.jd_tt - 2451545.0) / 365.25};
    if (body == SUN) {
        out.magnitude = body_magnitude(body, g);
        return 0;
    }
    if (int rc = place(place.t, o.sun, VELKAR_ASTROMETRIC, nullptr, s)) return rc;
    const Vec planet = from_place(p.ra_hours, p.dec_degrees, p.light_time_distance_au);
    const Vec sun = from_place(s.ra_hours, s.dec_degrees, s.light_time_distance_au);
    const Vec to_sun = sun - planet, to_earth = Vec{0, 0, 0} - planet;
    g.r = norm(to_sun);
    g.alpha = angle_between(to_sun, to_earth);
    const Vec pole = pole_of(body, (place.t.jd_tdb - 2451545.0) / 36525.0);
    g.lat_earth = sub_latitude(pole, to_earth);
    g.lat_sun = sub_latitude(pole, to_sun);
    out.phase_angle_degrees = g.alpha;
    out.illuminated_fraction = 0.5 * (1.0 + std::cos(g.alpha * DEG));
    out.magnitude = body_magnitude(body, g);
    double in_longitude = 0;
    if (int rc = elongation(place, o, obj, out, in_longitude)) return rc;
    if (body == MOON) {
        out.phase_name = phase_name(in_longitude);
        out.age_days = lunations.age(place);
        // A new Moon before the ephemeris leaves the age unknown, not the
        // call failed: no message.
        if (std::isnan(out.age_days)) put_msg("", place.msg, place.msg_size);
    }
    return 0;
}

// A comet or asteroid: magnitude, phase and elongation from its
// astrometric place and the Sun's, each at its light-time distance.
int minor_physical(const Placer &place, const Objects &o, const velkar_object &obj,
                   velkar_physical &out) {
    velkar_place p, s;
    if (int rc = place(place.t, obj, VELKAR_ASTROMETRIC, nullptr, p)) return rc;
    if (int rc = place(place.t, o.sun, VELKAR_ASTROMETRIC, nullptr, s)) return rc;
    velkar_minor_look look;
    velkar_almanac_minor_look(&obj.minor, place.t.jd_tdb, p.ra_hours, p.dec_degrees,
                              p.light_time_distance_au, s.ra_hours, s.dec_degrees,
                              s.light_time_distance_au, &look);
    out.magnitude = look.magnitude;
    out.phase_angle_degrees = look.phase_angle_degrees;
    out.illuminated_fraction = 0.5 * (1.0 + std::cos(look.phase_angle_degrees * DEG));
    double in_longitude = 0;
    return elongation(place, o, obj, out, in_longitude);
}

// One row of velkar_almanac_physical, its arguments checked but for obj.
int physical_at(const velkar_instant &t, const velkar_object &obj, const site_info *site,
                double catalog_vmag, velkar_ephem *eph, JPLEphemType *image, Lunations &lunations,
                velkar_physical &out, double &light_time_au, char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    clear(out);
    light_time_au = NOT_KNOWN;
    Objects o;
    velkar_almanac_object_by_name("Sun", &o.sun, nullptr, 0);
    velkar_almanac_object_by_name("Moon", &o.moon, nullptr, 0);
    const Placer place{t, eph, image, msg, msg_size};
    int rc = 0;
    if (obj.type == VELKAR_OBJECT_STAR || obj.type == VELKAR_OBJECT_SOURCE) {
        // A body of a state file has no magnitude law: its magnitude stays
        // unknown.
        out.magnitude = obj.type == VELKAR_OBJECT_STAR ? catalog_vmag : NOT_KNOWN;
        double in_longitude = 0;
        rc = elongation(place, o, obj, out, in_longitude);
    } else if (obj.type == VELKAR_OBJECT_ORBIT) {
        rc = minor_physical(place, o, obj, out);
    } else if (obj.body_number >= MERCURY && obj.body_number <= MOON && obj.body_number != EARTH) {
        rc = body_physical(place, o, obj, site, lunations, out, light_time_au);
    } else {
        put_msg("velkar_almanac_physical: not a body of the ephemeris", msg, msg_size);
        rc = VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (rc) clear(out);
    return rc;
}

}  // namespace

extern "C" {

int velkar_almanac_physical(const velkar_instant *t, const velkar_object *obj,
                            const site_info *site, double catalog_vmag, velkar_ephem *eph,
                            JPLEphemType *image, velkar_physical *out, char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!t || !obj || !out) {
        if (out) clear(*out);
        put_msg("velkar_almanac_physical: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    Lunations lunations;
    double light_time_au = 0;
    return physical_at(*t, *obj, site, catalog_vmag, eph, image, lunations, *out, light_time_au,
                       msg, msg_size);
}

int velkar_almanac_physical_rows(size_t n, const velkar_instant *t, const velkar_object *obj,
                                 const site_info *site, double catalog_vmag, velkar_ephem *eph,
                                 JPLEphemType *image, velkar_physical *out, double *light_time_au,
                                 int *status, char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (n > 0 && (!t || !obj || !out)) {
        put_msg("velkar_almanac_physical_rows: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    Lunations lunations;
    int first = 0;
    char row_msg[512];
    for (size_t k = 0; k < n; ++k) {
        double lt = 0;
        const int rc = physical_at(t[k], *obj, site, catalog_vmag, eph, image, lunations, out[k],
                                   lt, row_msg, sizeof row_msg);
        if (light_time_au) light_time_au[k] = lt;
        if (status) status[k] = rc;
        if (rc && !first) {
            first = rc;
            put_msg(row_msg, msg, msg_size);
        }
    }
    return first;
}

double velkar_almanac_minor_magnitude(const velkar_minor_body *b, double r_au, double delta_au,
                                      double phase_angle_degrees) {
    if (!b || !(r_au > 0.0) || !(delta_au > 0.0)) return NOT_KNOWN;
    if (b->kind == VELKAR_MINOR_COMET) {
        if (std::isnan(b->m1)) return NOT_KNOWN;
        const double k1 = std::isnan(b->k1) ? 10.0 : b->k1;
        return b->m1 + 5.0 * std::log10(delta_au) + k1 * std::log10(r_au);
    }
    if (std::isnan(b->h) || !(phase_angle_degrees >= 0.0 && phase_angle_degrees < 180.0))
        return NOT_KNOWN;
    const double g = std::isnan(b->g) ? 0.15 : b->g;
    return hg_reduced(b->h, g, phase_angle_degrees) + 5.0 * std::log10(r_au * delta_au);
}

int velkar_almanac_minor_look(const velkar_minor_body *b, double jd_tdb, double ra_hours,
                              double dec_degrees, double distance_au, double sun_ra_hours,
                              double sun_dec_degrees, double sun_distance_au,
                              velkar_minor_look *out) {
    if (!out) return VELKAR_ALMANAC_E_ARGUMENT;
    out->magnitude = out->phase_angle_degrees = out->elongation_degrees = NOT_KNOWN;
    out->heliocentric_distance_au = NOT_KNOWN;
    if (!b || !(distance_au > 0.0) || !(sun_distance_au > 0.0) || !std::isfinite(ra_hours) ||
        !std::isfinite(dec_degrees) || !std::isfinite(sun_ra_hours) ||
        !std::isfinite(sun_dec_degrees))
        return VELKAR_ALMANAC_E_ARGUMENT;
    const Vec body = from_place(ra_hours, dec_degrees, distance_au);
    const Vec sun = from_place(sun_ra_hours, sun_dec_degrees, sun_distance_au);
    const Vec to_sun = sun - body, to_earth = Vec{0, 0, 0} - body;
    out->heliocentric_distance_au = norm(to_sun);
    out->phase_angle_degrees = angle_between(to_sun, to_earth);
    const double e = angle_between(body, sun);
    const double in_longitude =
        wrap_180(velkar::almanac::ecliptic_longitude(ra_hours, dec_degrees, jd_tdb) -
                 velkar::almanac::ecliptic_longitude(sun_ra_hours, sun_dec_degrees, jd_tdb));
    out->elongation_degrees = in_longitude < 0.0 ? -e : e;
    out->magnitude = velkar_almanac_minor_magnitude(b, out->heliocentric_distance_au, distance_au,
                                                    out->phase_angle_degrees);
    return VELKAR_ALMANAC_OK;
}

}  // extern "C"
