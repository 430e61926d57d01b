// Places of many comets and asteroids at one instant, and the search of a
// field for those inside it (see velkar_almanac.h).  The library places
// them (velkar_orbit_places_2part, over its worker threads); this file adds the
// light-time distances, the magnitudes and, for a field, a cheap first
// pass that leaves the exact places to a few.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "almanac_context.h"

using velkar::almanac::put_msg;

namespace {

constexpr double NOT_KNOWN = std::numeric_limits<double>::quiet_NaN();
constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;
constexpr double ARCSEC = DEG / 3600.0;
constexpr double C_AU_PER_DAY = 173.1446326846693;  // 299792.458 km/s in AU a day
constexpr double KM_PER_AU = 149597870.7;
constexpr double HALF_HOUR = 1.0 / 48.0;

struct Vec {
    double x, y, z;
};

double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(Vec a) { return std::sqrt(dot(a, a)); }

Vec unit_of(double ra_deg, double dec_deg) {
    const double a = ra_deg * DEG, d = dec_deg * DEG;
    return {std::cos(d) * std::cos(a), std::cos(d) * std::sin(a), std::sin(d)};
}

// The angle between two directions, radians (atan2 keeps small ones exact).
double angle_between(Vec a, Vec b) {
    const Vec c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    return std::atan2(norm(c), dot(a, b));
}

void clear_row(velkar_minor_row &r, size_t index) {
    r.index = index;
    r.status = 0;
    r.ra_hours = r.dec_degrees = r.distance_au = r.light_time_distance_au = NOT_KNOWN;
    r.look = velkar_minor_look{NOT_KNOWN, NOT_KNOWN, NOT_KNOWN, NOT_KNOWN};
    r.separation_degrees = r.motion_ra_arcsec_per_hour = r.motion_dec_arcsec_per_hour = NOT_KNOWN;
}

bool seen_from_site(int place) { return place == VELKAR_TOPOCENTRIC || place == VELKAR_LOCAL; }

// The library's places of the bodies listed in which (indices into
// bodies) at t.
struct Placed {
    std::vector<double> ra, dec, dis;
    std::vector<short> status;
};

Placed orbit_places(const velkar_instant &t, const velkar_minor_body *bodies,
                    const std::vector<size_t> &which, int place, const site_info *site,
                    int threads) {
    std::vector<velkar_orbit> orbits(which.size());
    for (size_t k = 0; k < which.size(); ++k) orbits[k] = bodies[which[k]].orbit;
    Placed p;
    p.ra.resize(which.size());
    p.dec.resize(which.size());
    p.dis.resize(which.size());
    p.status.resize(which.size());
    body earth;
    set_body(0, 3, "Earth", &earth);
    if (!which.empty())
        velkar_orbit_places_2part(place, t.jd_tt, velkar::almanac::tt_low(t), &earth, t.delta_t,
                                  site, which.size(), orbits.data(), p.ra.data(), p.dec.data(),
                                  p.dis.data(), p.status.data(), threads);
    return p;
}

// The instant dt days away (Delta T and the Earth's orientation held).
velkar_instant shifted(const velkar_instant &t, double dt) {
    velkar_instant u = t;
    u.jd_utc += dt;
    u.jd_tai += dt;
    u.jd_tt += dt;
    u.jd_tdb += dt;
    u.jd_ut1 += dt;
    return u;
}

// Readies the ephemeris and the Sun's astrometric place (for the looks).
int prepare(const velkar_instant &t, velkar_ephem *eph, JPLEphemType *image, velkar_place &sun,
            char *msg, size_t msg_size) {
    velkar_object o;
    velkar_almanac_object_by_name("Sun", &o, nullptr, 0);
    return velkar_almanac_place(&t, &o, VELKAR_ASTROMETRIC, nullptr, VELKAR_REFRACTION_NONE, eph,
                                image, &sun, msg, msg_size);
}

// The places of the listed bodies into rows (row k for which[k]), with
// their light-time distances and looks; the ephemeris readied.
void place_rows(const velkar_instant &t, const velkar_minor_body *bodies,
                const std::vector<size_t> &which, int place, const site_info *site, int threads,
                const velkar_place &sun, velkar_minor_row *rows) {
    const Placed p = orbit_places(t, bodies, which, place, site, threads);
    const Placed geo = place == VELKAR_ASTROMETRIC
                           ? p
                           : orbit_places(t, bodies, which, VELKAR_ASTROMETRIC, nullptr, threads);
    for (size_t k = 0; k < which.size(); ++k) {
        velkar_minor_row &r = rows[k];
        clear_row(r, which[k]);
        r.status = p.status[k] ? p.status[k] : geo.status[k];
        if (r.status) continue;
        const velkar_minor_body &b = bodies[which[k]];
        velkar_source source;
        velkar_orbit_source(&b.orbit, &source);
        double geo_ltd = 0, ltd = 0;
        if (velkar_almanac_source_light_time_distance(t.jd_tt, t.delta_t, &source, nullptr,
                                                      &geo_ltd) != 0 ||
            (seen_from_site(place) && velkar_almanac_source_light_time_distance(
                                          t.jd_tt, t.delta_t, &source, site, &ltd) != 0)) {
            r.status = VELKAR_STATUS_INNER + VELKAR_ORBIT_UNSOLVED;
            continue;
        }
        r.ra_hours = p.ra[k];
        r.dec_degrees = p.dec[k];
        r.distance_au = p.dis[k];
        r.light_time_distance_au = seen_from_site(place) ? ltd : geo_ltd;
        velkar_almanac_minor_look(&b, t.jd_tdb, geo.ra[k], geo.dec[k], geo_ltd, sun.ra_hours,
                                  sun.dec_degrees, sun.light_time_distance_au, &r.look);
    }
}

int check_request(const velkar_instant *t, const velkar_minor_body *bodies, size_t n, int place,
                  const site_info *site, char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!t || (n > 0 && !bodies)) {
        put_msg("velkar_almanac_minor_places: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (place < VELKAR_APPARENT || place > VELKAR_LOCAL) {
        put_msg("unknown kind of place", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (!site && seen_from_site(place)) {
        put_msg("topocentric and local places need a site (--site)", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    return 0;
}

// What the exact place of a body can differ from its geometric direction
// from the Earth's centre at the instant, radians, besides the body's own
// motion over the light time: aberration, deflection, the rotation to the
// axes of date, and the parallax scale (site distance from the geocentre,
// AU; divided by each body's distance).
struct Margin {
    double common;
    double site_au;
};

Margin margin_of(const velkar_instant &t, int place, const site_info *site, double earth_speed) {
    // Deflection by the Sun (1.75" at the limb, less for a body at a finite
    // distance) and the planets (Jupiter's 16 mas): 2" in all.
    Margin m{2.0 * ARCSEC, 0.0};
    if (place != VELKAR_ASTROMETRIC)
        m.common += (earth_speed + 0.5 / KM_PER_AU * 86400.0) / C_AU_PER_DAY;
    if (place == VELKAR_APPARENT || place == VELKAR_TOPOCENTRIC) {
        const double years = std::fabs(t.jd_tt - 2451545.0) / 365.25;
        m.common += (51.0 * years + 25.0) * ARCSEC;
    }
    if (site && seen_from_site(place))
        m.site_au = (6378.137 + std::max(0.0, site->height) / 1000.0 + 1.0) / KM_PER_AU;
    // Rounding, and the light-time, aberration and parallax bounds being
    // taken as first-order: one arcsecond more.
    m.common += 1.0 * ARCSEC;
    return m;
}

// The bodies whose geometric direction falls within the field widened by
// each one's margin.
int candidates(const velkar_instant &t, const velkar_minor_body *bodies, size_t n, int place,
               const site_info *site, Vec centre, double radius, std::vector<size_t> &out) {
    body earth;
    set_body(0, 3, "Earth", &earth);
    double tdb, eb[3], ebv[3], eh[3], ehv[3];
    if (get_earth(t.jd_tt, &earth, &tdb, eb, ebv, eh, ehv)) return VELKAR_ALMANAC_E_RANGE;
    const Margin m = margin_of(t, place, site, norm(Vec{ebv[0], ebv[1], ebv[2]}));
    for (size_t k = 0; k < n; ++k) {
        double pos[3], vel[3];
        if (velkar_orbit_state(&bodies[k].orbit, tdb, pos, vel) != 0) {
            out.push_back(k);  // the exact pass reports its failure
            continue;
        }
        const Vec d{pos[0] - eh[0], pos[1] - eh[1], pos[2] - eh[2]};
        const double dist = norm(d);
        const double speed = norm(Vec{vel[0], vel[1], vel[2]});
        const double margin = m.common + speed / C_AU_PER_DAY * 1.01 +
                              (m.site_au > 0.0 ? std::asin(std::min(1.0, m.site_au / dist)) : 0.0);
        if (angle_between(d, centre) <= radius + margin) out.push_back(k);
    }
    return 0;
}

double wrap_hours(double h) {
    while (h > 12.0) h -= 24.0;
    while (h < -12.0) h += 24.0;
    return h;
}

}  // namespace

extern "C" {

int velkar_almanac_minor_places(const velkar_instant *t, const velkar_minor_body *bodies, size_t n,
                                int place, const site_info *site, velkar_ephem *eph,
                                JPLEphemType *image, int threads, velkar_minor_row *rows, char *msg,
                                size_t msg_size) {
    if (int rc = check_request(t, bodies, n, place, site, msg, msg_size)) return rc;
    if (n > 0 && !rows) {
        put_msg("velkar_almanac_minor_places: null rows", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    velkar_place sun;
    if (int rc = prepare(*t, eph, image, sun, msg, msg_size)) return rc;
    std::vector<size_t> all(n);
    for (size_t k = 0; k < n; ++k) all[k] = k;
    place_rows(*t, bodies, all, place, site, threads, sun, rows);
    return 0;
}

int velkar_almanac_minor_field(const velkar_instant *t, const velkar_minor_body *bodies, size_t n,
                               int place, const site_info *site, double ra_deg, double dec_deg,
                               double radius_deg, velkar_ephem *eph, JPLEphemType *image,
                               int threads, velkar_minor_row *rows, size_t capacity, size_t *count,
                               char *msg, size_t msg_size) {
    if (int rc = check_request(t, bodies, n, place, site, msg, msg_size)) return rc;
    if (!count || (capacity > 0 && !rows) || !std::isfinite(ra_deg) ||
        !(std::fabs(dec_deg) <= 90.0) || !(radius_deg > 0.0 && radius_deg <= 180.0)) {
        put_msg(
            "a field needs a finite RA, a Dec from -90 to 90 and a radius above 0 and up to "
            "180 degrees",
            msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    *count = 0;
    velkar_place sun;
    if (int rc = prepare(*t, eph, image, sun, msg, msg_size)) return rc;
    const Vec centre = unit_of(ra_deg, dec_deg);
    std::vector<size_t> which;
    if (int rc = candidates(*t, bodies, n, place, site, centre, radius_deg * DEG, which)) {
        put_msg("the Earth's state is not to be had at this date", msg, msg_size);
        return rc;
    }
    std::vector<velkar_minor_row> found(which.size());
    place_rows(*t, bodies, which, place, site, threads, sun, found.data());
    std::vector<velkar_minor_row> inside;
    for (velkar_minor_row &r : found) {
        if (r.status) continue;
        r.separation_degrees =
            angle_between(unit_of(r.ra_hours * 15.0, r.dec_degrees), centre) / DEG;
        if (r.separation_degrees <= radius_deg) inside.push_back(r);
    }
    std::sort(inside.begin(), inside.end(), [](const auto &a, const auto &b) {
        return a.separation_degrees < b.separation_degrees ||
               (a.separation_degrees == b.separation_degrees && a.index < b.index);
    });
    // The motions: the places half an hour either side.
    std::vector<size_t> moving(inside.size());
    for (size_t k = 0; k < inside.size(); ++k) moving[k] = inside[k].index;
    const Placed before =
        orbit_places(shifted(*t, -HALF_HOUR), bodies, moving, place, site, threads);
    const Placed after = orbit_places(shifted(*t, HALF_HOUR), bodies, moving, place, site, threads);
    for (size_t k = 0; k < inside.size(); ++k) {
        if (before.status[k] || after.status[k]) continue;
        const double cosd = std::cos(inside[k].dec_degrees * DEG);
        inside[k].motion_ra_arcsec_per_hour =
            wrap_hours(after.ra[k] - before.ra[k]) * 15.0 * 3600.0 * cosd;
        inside[k].motion_dec_arcsec_per_hour = (after.dec[k] - before.dec[k]) * 3600.0;
    }
    *count = inside.size();
    std::copy_n(inside.begin(), std::min(capacity, inside.size()), rows);
    if (inside.size() > capacity) {
        put_msg("more bodies in the field than rows given", msg, msg_size);
        return VELKAR_ALMANAC_E_CAPACITY;
    }
    return 0;
}

}  // extern "C"
