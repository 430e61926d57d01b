// Objects and their places: the bright-star list, catalog units, places
// with horizon coordinates, and risings, settings, transits and twilights.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "almanac_context.h"
#include "named_stars.h"

using velkar::almanac::put_msg;
using velkar::almanac::tt_low;

namespace velkar::almanac {

double tt_low(const velkar_instant &t) {
    return velkar_model() == VELKAR_MODEL_IAU2006 ? t.jd_tt_low : 0.0;
}

}  // namespace velkar::almanac

namespace {

using velkar::almanac::NAMED_STAR_COUNT;
using velkar::almanac::NAMED_STARS;
using velkar::almanac::NamedStar;
constexpr int STAR_COUNT = NAMED_STAR_COUNT;

const char *const BODY_NAMES[] = {"",       "Mercury", "Venus",   "Earth", "Mars", "Jupiter",
                                  "Saturn", "Uranus",  "Neptune", "Pluto", "Sun",  "Moon"};

std::string squash(const char *s) { return velkar::almanac::fold_name(s); }

// The Hipparcos number of "HIP 11767", "hip11767" (folded), or 0.
int hip_number(const std::string &folded) {
    if (folded.size() < 4 || folded.size() > 9 || folded.compare(0, 3, "hip") != 0) return 0;
    int n = 0;
    for (size_t i = 3; i < folded.size(); ++i) {
        if (folded[i] < '0' || folded[i] > '9') return 0;
        n = n * 10 + (folded[i] - '0');
    }
    return n;
}

constexpr double SUN_SEMIDIAMETER_ARCSEC = 959.63;  // at 1 AU
constexpr double MOON_RADIUS_KM = 1737.4;
constexpr double HORIZON_REFRACTION_DEG = 34.0 / 60.0;

// Why a place cannot be asked for, or nullptr.
const char *request_fault(const velkar_object &obj, int place, const site_info *site) {
    if (place < VELKAR_APPARENT || place > VELKAR_LOCAL) return "unknown kind of place";
    if (!site && (place == VELKAR_TOPOCENTRIC || place == VELKAR_LOCAL))
        return "topocentric and local places need a site (--site)";
    if (obj.type == VELKAR_OBJECT_BODY &&
        (obj.body_number < 1 || obj.body_number > 11 || obj.body_number == 3))
        return "body number must be 1..11 other than 3 (the Earth)";
    return nullptr;
}

// The library's place of a body (seen from the Earth) at the instant t.
short body_place(const velkar_instant &t, short number, int place, const site_info *site,
                 double &ra, double &dec, double &dis) {
    body earth, b;
    set_body(0, 3, "Earth", &earth);
    set_body(0, number, BODY_NAMES[number], &b);
    return velkar_planet_place_2part(place, t.jd_tt, tt_low(t), &b, &earth, t.delta_t, site, &ra,
                                     &dec, &dis);
}

// The library's place of a catalog star at the instant t.
short star_place(const velkar_instant &t, const cat_entry &star, int place, const site_info *site,
                 double &ra, double &dec) {
    body earth;
    set_body(0, 3, "Earth", &earth);
    return velkar_star_place_2part(place, t.jd_tt, tt_low(t), &earth, t.delta_t, site, &star, &ra,
                                   &dec);
}

// The place of obj (dis left as it is for a star); the library's status.
short library_place(const velkar_instant &t, const velkar_object &obj, int place,
                    const site_info *site, double &ra, double &dec, double &dis) {
    if (obj.type == VELKAR_OBJECT_BODY)
        return body_place(t, obj.body_number, place, site, ra, dec, dis);
    if (obj.type == VELKAR_OBJECT_SOURCE || obj.type == VELKAR_OBJECT_ORBIT) {
        // Elements are good to far less than what one double of the date
        // drops, but a site turns it into hour angle: the instant's two
        // parts go in, as for the planets.
        body earth;
        set_body(0, 3, "Earth", &earth);
        if (obj.type == VELKAR_OBJECT_SOURCE)
            return velkar_source_place_2part(place, t.jd_tt, tt_low(t), &obj.source, &earth,
                                             t.delta_t, site, &ra, &dec, &dis);
        return velkar_orbit_place_2part(place, t.jd_tt, tt_low(t), &obj.minor.orbit, &earth,
                                        t.delta_t, site, &ra, &dec, &dis);
    }
    return star_place(t, obj.star, place, site, ra, dec);
}

// The horizon fields of out from the topocentric place (tra hours, tdec
// degrees); false when refraction did not settle.
bool horizon_place(const velkar_instant &t, const site_info &site, int refraction, double tra,
                   double tdec, velkar_place &out) {
    double zd, az, rar, decr;
    velkar_equ2hor_2part(t.jd_tt, tt_low(t), t.delta_t, t.pole_x, t.pole_y, &site, tra, tdec,
                         static_cast<short>(refraction), &zd, &az, &rar, &decr);
    if (!std::isfinite(zd)) return false;
    out.has_site = 1;
    out.topo_ra_hours = tra;
    out.topo_dec_degrees = tdec;
    out.zenith_distance_degrees = zd;
    out.azimuth_degrees = az;
    out.altitude_degrees = 90.0 - zd;
    out.ra_refracted_hours = rar;
    out.dec_refracted_degrees = decr;
    out.above_horizon = out.altitude_degrees > 0.0 ? 1 : 0;
    return true;
}

// Greenwich apparent sidereal time (hours) under the library's model.
double gast_hours(double jd_ut1, double jd_tt, double jd_tdb) {
    if (velkar_model() == VELKAR_MODEL_IAU2006) return velkar_gast_2006(jd_ut1, jd_tt);
    double mobl, tobl, eqeq, dpsi, deps, gast;
    earthtilt(jd_tdb, &mobl, &tobl, &eqeq, &dpsi, &deps);
    sidereal_time(jd_ut1, 0.0, eqeq, &gast);
    return gast;
}

// The site's geocentric position (AU) on the axes of the ephemeris: the
// GCRS under IAU 2006, the mean equator and equinox of J2000.0 under IAU
// 1980.  Polar motion is left out: it moves the site by under 15 m.
void site_position(const site_info &site, double tjd, double delta_t, double tdb, double out[3]) {
    double pos[3], vel[3];
    terra(&site, gast_hours(tjd - delta_t / 86400.0, tjd, tdb), pos, vel);
    if (velkar_model() == VELKAR_MODEL_IAU2006) {
        double r[3][3];
        velkar_bpn_2006(tjd, r);  // GCRS to date; its transpose goes back
        for (int i = 0; i < 3; ++i) out[i] = r[0][i] * pos[0] + r[1][i] * pos[1] + r[2][i] * pos[2];
        return;
    }
    double mean[3];
    nutate(tdb, FN1, pos, mean);
    precession(tdb, mean, T0, out);
}

// The instant jd_utc outside the ephemeris, in words, with the span the
// file covers; with object, the instant inside but so near the start that
// the object's light seen then left it before the file begins.
std::string outside_text(const velkar_ephem *eph, double jd_utc, const char *object) {
    char span[400];
    if (velkar_ephem_span_text(eph, span, sizeof span)) return "";
    // The loader's text begins "date outside the ephemeris: it covers ...".
    const char *covers = std::strstr(span, ": ");
    covers = covers ? covers + 2 : span;
    std::string when = "the date";
    if (std::isfinite(jd_utc) && std::fabs(jd_utc) < 1e9) {
        short y, mo, d;
        double h;
        cal_date(jd_utc, &y, &mo, &d, &h);
        const int minutes = static_cast<int>(std::floor(h * 60.0 + 1e-6));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d UTC", y, mo, d, minutes / 60,
                      minutes % 60);
        when = buf;
    }
    velkar_ephem_info info;
    std::string file = "the ephemeris";
    if (velkar_ephem_get_info(eph, &info) == 0 && info.de_number > 0)
        file += " (DE" + std::to_string(info.de_number) + ")";
    if (!object) return when + " is outside " + file + ": " + covers;
    return when + " is too near the start of " + file + " for " + object +
           ": the light seen then left it before the file begins; " + covers;
}

// A place that came out as a NaN or an infinity from finite numbers: a
// star's motion, parallax or radial velocity too large to follow to the
// date.
std::string not_finite_text(const velkar_object &obj) {
    const std::string what = obj.type == VELKAR_OBJECT_STAR ? "the star" : obj.name;
    return "the place of " + what +
           " is not a finite number (a motion, parallax or radial velocity too large to follow "
           "to the date)";
}

// The message for a place the library refused with status st: the date
// outside the ephemeris in words, or the status's meaning.
std::string place_failure(const velkar_instant &t, const velkar_object &obj, short st,
                          const velkar_ephem *eph, bool &outside) {
    const bool body = obj.type != VELKAR_OBJECT_STAR;
    outside = false;
    // A body of a state file fails where its file does not reach the date
    // its light left it, or the planetary ephemeris its centre's.
    if (obj.type == VELKAR_OBJECT_SOURCE && st > VELKAR_STATUS_INNER) {
        char when[64];
        std::snprintf(when, sizeof when, "TT JD %.6f", t.jd_tt);
        return std::string("the place of ") + obj.name + " at " + when +
               " could not be computed: its states (the file that gives them, or the ephemeris "
               "for its centre) do not cover the date its light left it (status " +
               std::to_string(st) + ")";
    }
    // The date itself is inside the file (checked before); a body then
    // fails on the ephemeris only when the light seen at t left it before
    // the file begins.
    outside = eph && body && st == VELKAR_STATUS_INNER + VELKAR_STATUS_NO_EPHEMERIS;
    if (outside) return outside_text(eph, t.jd_utc, obj.name);
    const char *why =
        body ? velkar_almanac_planet_status_text(st) : velkar_almanac_star_status_text(st);
    return std::string("the place of ") + obj.name +
           " could not be computed: " + (why ? why : "status " + std::to_string(st));
}

// The light-time distance of a body whose barycentric position state(tdb,
// p, v) gives (0 on success), seen at TT date tjd from the Earth's centre
// or from site: c tau, tau solving c tau = |B(tdb - tau) - O(tdb)|.
template <typename State>
int light_time_distance(double tjd, double delta_t, const site_info *site, double &distance_au,
                        State state) {
    if (!std::isfinite(tjd) || (site && !std::isfinite(delta_t))) return VELKAR_ALMANAC_E_ARGUMENT;
    body earth;
    set_body(0, 3, "Earth", &earth);
    double tdb, obs[3], ev[3], eh[3], ehv[3];
    if (get_earth(tjd, &earth, &tdb, obs, ev, eh, ehv)) return VELKAR_ALMANAC_E_RANGE;
    if (site) {
        double s[3];
        site_position(*site, tjd, delta_t, tdb, s);
        for (int i = 0; i < 3; ++i) obs[i] += s[i];
    }
    // c tau = |B(tdb - tau) - O(tdb)|, by iteration from tau = 0: each pass
    // shrinks the error by the body's speed over c (1e-4 at most), so a
    // few passes reach 1e-14 day (3 mm).
    double tau = 0.0, last_change = HUGE_VAL;
    for (int pass = 0; pass < 100; ++pass) {
        double p[3], v[3];
        if (state(tdb - tau, p, v)) return VELKAR_ALMANAC_E_RANGE;
        const double d =
            std::sqrt((p[0] - obs[0]) * (p[0] - obs[0]) + (p[1] - obs[1]) * (p[1] - obs[1]) +
                      (p[2] - obs[2]) * (p[2] - obs[2]));
        const double next = d / C;
        // Where the light's departure falls on a seam of the file's
        // polynomials the positions on either side differ by up to a metre
        // and no exact fixed point exists: the passes then alternate
        // between two values some 1e-14 day apart, and their mean is taken.
        const double change = std::fabs(next - tau);
        const bool settled = change < 1e-14 || (pass > 8 && change >= last_change);
        tau = settled && change >= 1e-14 ? 0.5 * (tau + next) : next;
        last_change = change;
        if (settled) {
            distance_au = tau * C;
            return 0;
        }
    }
    return VELKAR_ALMANAC_E_COMPUTE;
}

}  // namespace

namespace velkar::almanac {

double apparent_sidereal_hours(double jd_ut1, double jd_tt, double jd_tdb) {
    return gast_hours(jd_ut1, jd_tt, jd_tdb);
}

}  // namespace velkar::almanac

extern "C" {

int velkar_almanac_light_time_distance(double tjd, double delta_t, short body_number,
                                       const site_info *site, double *distance_au) {
    if (!distance_au) return VELKAR_ALMANAC_E_ARGUMENT;
    *distance_au = 0.0;
    if (body_number < 1 || body_number > 11 || body_number == 3) return VELKAR_ALMANAC_E_ARGUMENT;
    return light_time_distance(tjd, delta_t, site, *distance_au,
                               [body_number](double tdb, double p[3], double v[3]) {
                                   return solarsystem(tdb, body_number, 0, p, v);
                               });
}

int velkar_almanac_source_light_time_distance(double tjd, double delta_t,
                                              const velkar_source *source, const site_info *site,
                                              double *distance_au) {
    if (!distance_au) return VELKAR_ALMANAC_E_ARGUMENT;
    *distance_au = 0.0;
    if (!source || !source->state) return VELKAR_ALMANAC_E_ARGUMENT;
    return light_time_distance(tjd, delta_t, site, *distance_au,
                               [source](double tdb, double p[3], double v[3]) {
                                   return source->state(source->context, tdb, p, v);
                               });
}

int velkar_almanac_ephemeris_span_text(const velkar_ephem *eph, double jd_utc, char *msg,
                                       size_t msg_size) {
    put_msg(outside_text(eph, jd_utc, nullptr), msg, msg_size);
    return eph ? 0 : VELKAR_ALMANAC_E_ARGUMENT;
}

int velkar_almanac_catalog_to_entry(const velkar_catalog_star *in, cat_entry *out, char *msg,
                                    size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!in || !out) {
        put_msg("velkar_almanac_catalog_to_entry: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    auto bad = [&](const std::string &m) {
        put_msg(m, msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    };
    if (!std::isfinite(in->ra_deg) || in->ra_deg < 0.0 || in->ra_deg > 360.0)
        return bad("right ascension must be a number from 0 to 360 degrees");
    if (!std::isfinite(in->dec_deg) || std::fabs(in->dec_deg) > 90.0)
        return bad("declination must be a number from -90 to +90 degrees");
    if (!std::isfinite(in->pmra_mas) || !std::isfinite(in->pmdec_mas))
        return bad("proper motion must be a finite number (mas/yr)");
    if (!std::isfinite(in->parallax_mas)) return bad("parallax must be a finite number (mas)");
    if (!std::isfinite(in->rv_kms)) return bad("radial velocity must be a finite number (km/s)");
    if (!std::isfinite(in->epoch) || in->epoch < -10000.0 || in->epoch > 10000.0)
        return bad("epoch must be a Julian year such as 2000.0 or 2016.0");
    cat_entry e;
    velkar_catalog_entry(in->ra_deg, in->dec_deg, in->pmra_mas, in->pmdec_mas, in->parallax_mas,
                         in->rv_kms, in->epoch, &e);
    make_cat_entry("CAT", in->name, 0, e.ra, e.dec, e.pm_ra, e.pm_dec, e.parallax,
                   e.radial_velocity, &e);
    *out = e;
    return 0;
}

int velkar_almanac_bright_star_count(void) { return STAR_COUNT; }

int velkar_almanac_bright_star(int i, velkar_bright_star *out) {
    if (!out || i < 0 || i >= STAR_COUNT) return VELKAR_ALMANAC_E_ARGUMENT;
    *out = NAMED_STARS[i].star;
    return 0;
}

int velkar_almanac_bright_star_catalog(int i, int *hip, char constellation[4]) {
    if (i < 0 || i >= STAR_COUNT) return VELKAR_ALMANAC_E_ARGUMENT;
    if (hip) *hip = NAMED_STARS[i].hip;
    if (constellation) std::memcpy(constellation, NAMED_STARS[i].constellation, 4);
    return 0;
}

int velkar_almanac_find_bright_star(const char *name) {
    if (!name) return -1;
    const std::string k = squash(name);
    if (k.empty()) return -1;
    const int hip = hip_number(k);
    for (int i = 0; i < STAR_COUNT; ++i) {
        const NamedStar &s = NAMED_STARS[i];
        if (hip ? s.hip == hip : squash(s.star.star.name) == k || squash(s.star.designation) == k)
            return i;
    }
    return -1;
}

const char *velkar_almanac_bright_star_source(void) {
    return "the stars with IAU names (IAU Working Group on Star Names, as in Stellarium's western "
           "sky culture); SIMBAD astrometry (Hipparcos, 2007 reduction), ICRS at epoch J2000.0, "
           "as compiled in the Swiss Ephemeris fixed-star file sefstars.txt (2018)";
}

int velkar_almanac_object_from_minor(const velkar_minor_body *b, velkar_object *obj) {
    if (!b || !obj) return VELKAR_ALMANAC_E_ARGUMENT;
    std::memset(obj, 0, sizeof *obj);
    obj->type = VELKAR_OBJECT_ORBIT;
    obj->minor = *b;
    const char *name = b->name[0] ? b->name : b->designation[0] ? b->designation : b->full_name;
    const size_t len = std::min(std::strlen(name), sizeof obj->name - 1);
    std::memcpy(obj->name, name, len);
    obj->name[len] = '\0';
    return 0;
}

int velkar_almanac_object_by_name(const char *name, velkar_object *obj, char *msg,
                                  size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!name || !obj) {
        put_msg("velkar_almanac_object_by_name: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    std::memset(obj, 0, sizeof *obj);
    std::string k = squash(name);
    for (int n = 1; n <= 11; ++n) {
        if (n == 3) continue;
        if (squash(BODY_NAMES[n]) == k) {
            obj->type = VELKAR_OBJECT_BODY;
            obj->body_number = static_cast<short>(n);
            std::snprintf(obj->name, sizeof obj->name, "%s", BODY_NAMES[n]);
            return 0;
        }
    }
    int i = velkar_almanac_find_bright_star(name);
    if (i < 0) {
        put_msg(
            std::string("unknown object '") + name +
                "'; accepted: Sun, Moon, Mercury, Venus, Mars, Jupiter, Saturn, Uranus, "
                "Neptune, Pluto, or a star with an IAU name or its HIP number (velkar star --list)",
            msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    obj->type = VELKAR_OBJECT_STAR;
    velkar_almanac_catalog_to_entry(&NAMED_STARS[i].star.star, &obj->star, nullptr, 0);
    std::snprintf(obj->name, sizeof obj->name, "%s", NAMED_STARS[i].star.star.name);
    return 0;
}

}  // extern "C"

namespace {

// The light-time distance of a body of the ephemeris or of a comet or
// asteroid (by the library's two-body motion), from the Earth's centre or
// the site.
int object_light_time_distance(const velkar_instant &t, const velkar_object &obj,
                               const site_info *site, double &distance_au) {
    if (obj.type == VELKAR_OBJECT_BODY)
        return velkar_almanac_light_time_distance(t.jd_tt, t.delta_t, obj.body_number, site,
                                                  &distance_au);
    velkar_source source = obj.source;
    if (obj.type == VELKAR_OBJECT_ORBIT) velkar_orbit_source(&obj.minor.orbit, &source);
    return velkar_almanac_source_light_time_distance(t.jd_tt, t.delta_t, &source, site,
                                                     &distance_au);
}

// velkar_almanac_place, with the light-time distance left at 0 unless
// light_time_distance: the rise-set search, which places the object some
// hundreds of times a day, has no use for it.
int place_with(const velkar_instant *t, const velkar_object *obj, int place, const site_info *site,
               int refraction, velkar_ephem *eph, JPLEphemType *image, velkar_place *out, char *msg,
               size_t msg_size, bool light_time_distance) {
    put_msg("", msg, msg_size);
    if (!t || !obj || !out) {
        put_msg("velkar_almanac_place: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (const char *fault = request_fault(*obj, place, site)) {
        put_msg(fault, msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    std::memset(out, 0, sizeof *out);
    if (eph) {
        char m[512];
        int rc = velkar_ephem_use_date(eph, t->jd_tdb, image, m, sizeof m);
        if (rc) {
            if (rc == VELKAR_EPHEM_E_RANGE)
                velkar_almanac_ephemeris_span_text(eph, t->jd_utc, m, sizeof m);
            put_msg(m, msg, msg_size);
            return rc == VELKAR_EPHEM_E_RANGE ? VELKAR_ALMANAC_E_RANGE : VELKAR_ALMANAC_E_COMPUTE;
        }
    }
    if (velkar_model() == VELKAR_MODEL_IAU2006) {
        velkar_cel_pole_2006(t->cel_pole_dx, t->cel_pole_dy);
        velkar_polar_motion_2006(t->pole_x, t->pole_y);
    }
    double ra = 0, dec = 0, dis = 0;
    bool outside = false;
    if (short st = library_place(*t, *obj, place, site, ra, dec, dis)) {
        put_msg(place_failure(*t, *obj, st, eph, outside), msg, msg_size);
        return outside ? VELKAR_ALMANAC_E_RANGE : VELKAR_ALMANAC_E_COMPUTE;
    }
    out->ra_hours = ra;
    out->dec_degrees = dec;
    out->distance_au = dis;
    if (light_time_distance && obj->type != VELKAR_OBJECT_STAR) {
        // From where distance_au is measured: the site for the places seen
        // from it, else the Earth's centre.
        const bool from_site = place == VELKAR_TOPOCENTRIC || place == VELKAR_LOCAL;
        const int rc = object_light_time_distance(*t, *obj, from_site ? site : nullptr,
                                                  out->light_time_distance_au);
        if (rc) {
            put_msg(
                std::string("the light-time distance of ") + obj->name + " could not be computed",
                msg, msg_size);
            return rc;
        }
    }
    if (!site) return 0;
    double tra = ra, tdec = dec, tdis = dis;
    if (place != VELKAR_TOPOCENTRIC) {
        if (short st = library_place(*t, *obj, VELKAR_TOPOCENTRIC, site, tra, tdec, tdis)) {
            put_msg(place_failure(*t, *obj, st, eph, outside), msg, msg_size);
            return outside ? VELKAR_ALMANAC_E_RANGE : VELKAR_ALMANAC_E_COMPUTE;
        }
    }
    // Without a site a place that is not a number is the caller's to judge;
    // the horizon needs a number.
    if (!std::isfinite(tra) || !std::isfinite(tdec)) {
        put_msg(not_finite_text(*obj), msg, msg_size);
        return VELKAR_ALMANAC_E_COMPUTE;
    }
    if (!horizon_place(*t, *site, refraction, tra, tdec, *out)) {
        put_msg("refraction did not settle for this site's temperature and pressure", msg,
                msg_size);
        return VELKAR_ALMANAC_E_COMPUTE;
    }
    return 0;
}

}  // namespace

namespace velkar::almanac {

int place_without_light_time(const velkar_instant &t, const velkar_object &obj, int place,
                             const site_info *site, velkar_ephem *eph, JPLEphemType *image,
                             velkar_place &out, char *msg, size_t msg_size) {
    return place_with(&t, &obj, place, site, VELKAR_REFRACTION_NONE, eph, image, &out, msg,
                      msg_size, false);
}

}  // namespace velkar::almanac

extern "C" {

int velkar_almanac_place(const velkar_instant *t, const velkar_object *obj, int place,
                         const site_info *site, int refraction, velkar_ephem *eph,
                         JPLEphemType *image, velkar_place *out, char *msg, size_t msg_size) {
    return place_with(t, obj, place, site, refraction, eph, image, out, msg, msg_size, true);
}

const char *velkar_almanac_event_name(int event) {
    static const char *const names[VELKAR_EVENT_KINDS] = {
        "rise",          "transit",           "set",
        "civil_dawn",    "civil_dusk",        "nautical_dawn",
        "nautical_dusk", "astronomical_dawn", "astronomical_dusk",
        "always_up",     "never_rises",       "lower_transit"};
    return event >= 0 && event < VELKAR_EVENT_KINDS ? names[event] : "unknown";
}

}  // extern "C"

namespace {

// One evaluation of an object seen from a site: the geometric altitude of
// its centre, its azimuth, hour angle and the altitude of the horizon
// crossing that counts as rising (upper limb with refraction).
struct Look {
    double alt = 0, az = 0, ha = 0, h0 = 0;
};

int look_at(const velkar_almanac &a, const velkar_object &obj, const site_info &site, double jd_utc,
            const velkar_eop_override *ov, velkar_ephem *eph, JPLEphemType *image, Look &out,
            std::string &err) {
    velkar_instant t;
    char m[512];
    if (velkar_almanac_instant(&a, VELKAR_SCALE_UTC, jd_utc, ov, &t, m, sizeof m) != 0) {
        err = m;
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    velkar_place p;
    int rc = place_with(&t, &obj, VELKAR_PLACE_TOPOCENTRIC, &site, VELKAR_REFRACTION_NONE, eph,
                        image, &p, m, sizeof m, false);
    if (rc) {
        err = m;
        return rc;
    }
    out.alt = p.altitude_degrees;
    out.az = p.azimuth_degrees;
    // The sidereal time of the model the place was computed with (the
    // topocentric right ascension is on the true equinox of that model),
    // under IAU 2006 at the instant's two parts as the place is: one
    // double of the date drops up to 20 microseconds, 0.3 mas of hour
    // angle.
    const double gast = velkar_model() == VELKAR_MODEL_IAU2006
                            ? velkar_gast_2006_2part(t.jd_ut1, t.jd_ut1_low, t.jd_tt, t.jd_tt_low)
                            : gast_hours(t.jd_ut1, t.jd_tt, t.jd_tdb);
    double ha = std::fmod(gast + site.longitude / 15.0 - p.topo_ra_hours, 24.0);
    if (ha < -12.0) ha += 24.0;
    if (ha >= 12.0) ha -= 24.0;
    out.ha = ha;
    out.h0 = 0.0;
    if (obj.type == VELKAR_OBJECT_BODY && obj.body_number == 10)
        out.h0 = -HORIZON_REFRACTION_DEG - SUN_SEMIDIAMETER_ARCSEC / p.distance_au / 3600.0;
    else if (obj.type == VELKAR_OBJECT_BODY && obj.body_number == 11)
        out.h0 =
            -HORIZON_REFRACTION_DEG - std::asin(MOON_RADIUS_KM / (p.distance_au * KMAU)) * RAD2DEG;
    else
        out.h0 = -HORIZON_REFRACTION_DEG;
    return 0;
}

// The twilight altitudes of the Sun's centre: civil, nautical,
// astronomical (degrees).
constexpr double TWILIGHT_ALTITUDES[3] = {-6.0, -12.0, -18.0};
constexpr double SAMPLE_STEP_DAYS = 10.0 / 1440.0;  // 10 minutes
constexpr double BISECTION_SECONDS = 0.1;

// A quantity whose change of sign marks an event: the altitude above the
// rising altitude, above a twilight altitude, or the hour angle.
struct Crossing {
    enum Kind { HORIZON, TWILIGHT, HOUR_ANGLE, LOWER_HOUR_ANGLE } kind;
    int twilight;  // index into TWILIGHT_ALTITUDES
    double of(const Look &l) const {
        switch (kind) {
            case HORIZON:
                return l.alt - l.h0;
            case TWILIGHT:
                return l.alt - TWILIGHT_ALTITUDES[twilight];
            case LOWER_HOUR_ANGLE:
                // The hour angle counted from 12 hours: it goes from
                // negative to positive at the lower transit.
                return (l.ha < 0 ? l.ha + 24.0 : l.ha) - 12.0;
            default:
                return l.ha;
        }
    }
};

// The object seen from the site, for the search and its window.
struct Observer {
    const velkar_almanac &a;
    const velkar_object &obj;
    const site_info &site;
    const velkar_eop_override *ov;
    velkar_ephem *eph;
    JPLEphemType *image;
    int look(double jd, Look &l, std::string &err) const {
        return look_at(a, obj, site, jd, ov, eph, image, l, err);
    }
};

// The events of one object at one site over a range of dates: samples the
// place every 10 minutes, brackets each change of sign of a crossing
// between two samples and bisects it to 0.1 second.  The first failure of
// a place stops the search; its status and message are kept.
class EventSearch {
   public:
    EventSearch(const Observer &o, bool twilight, bool lower, velkar_event *events, int capacity)
        : o_(o), twilight_(twilight), lower_(lower), events_(events), capacity_(capacity) {}

    // Searches jd_from..jd_to, the days counted from day0 (jd_from, or a
    // moment before it when the search starts late); 0, or the status of
    // the place that failed.
    int run(double jd_from, double jd_to, double day0) {
        Look prev, cur;
        if (!sample(jd_from, prev)) return failed_;
        day_start_ = day0;
        day_first_ = prev;
        double t0 = jd_from;
        while (t0 < jd_to && !failed_) {
            const double t1 = std::min(t0 + SAMPLE_STEP_DAYS, jd_to);
            if (!sample(t1, cur)) break;
            find_crossings(t0, t1, prev, cur);
            prev = cur;
            t0 = t1;
            if (t0 >= day_start_ + 1.0 - 1e-9 || t0 >= jd_to) end_day(t0, cur);
        }
        return failed_;
    }

    // Events found (also those beyond the capacity, which are not stored).
    int count() const { return n_; }
    const std::string &error() const { return err_; }

   private:
    // The object seen at jd; false (l untouched) once a place has failed.
    bool sample(double jd, Look &l) {
        if (failed_) return false;
        failed_ = o_.look(jd, l, err_);
        return failed_ == 0;
    }

    // c changes sign between lo and hi: bisects to BISECTION_SECONDS and
    // returns the midpoint of the last bracket, with the object there in at.
    double bisect(double lo, double hi, Crossing c, Look &at) {
        Look l;
        sample(lo, l);
        double flo = c.of(l);
        while ((hi - lo) * 86400.0 > BISECTION_SECONDS && !failed_) {
            const double mid = 0.5 * (lo + hi);
            sample(mid, l);
            const double fm = c.of(l);
            if ((fm < 0) == (flo < 0)) {
                lo = mid;
                flo = fm;
            } else {
                hi = mid;
            }
        }
        const double t = 0.5 * (lo + hi);
        sample(t, at);
        return t;
    }

    void record(int event, double jd, const Look &l) {
        if (n_ < capacity_) events_[n_] = {event, jd, l.az, l.alt};
        ++n_;
    }

    // Records the crossing of c between the samples prev (t0) and cur (t1)
    // when its sign changes; the event is rising (or dawn) when c goes up.
    bool record_crossing(double t0, double t1, const Look &prev, const Look &cur, Crossing c,
                         int upward, int downward) {
        const double v0 = c.of(prev), v1 = c.of(cur);
        if ((v0 < 0) == (v1 < 0)) return false;
        Look at;
        const double t = bisect(t0, t1, c, at);
        record(v0 < 0 ? upward : downward, t, at);
        return true;
    }

    // The events between two samples: rising or setting, upper transit
    // (the hour angle going from negative to positive, not its wrap at 12
    // hours), lower transit when asked for (that wrap, from +12 to -12
    // hours), and the Sun's twilights.
    void find_crossings(double t0, double t1, const Look &prev, const Look &cur) {
        if (record_crossing(t0, t1, prev, cur, {Crossing::HORIZON, 0}, VELKAR_EVENT_RISE,
                            VELKAR_EVENT_SET))
            crossed_ = true;
        if (prev.ha < 0 && cur.ha >= 0 && cur.ha - prev.ha < 6.0) {
            Look at;
            const double t = bisect(t0, t1, {Crossing::HOUR_ANGLE, 0}, at);
            record(VELKAR_EVENT_TRANSIT, t, at);
        }
        if (lower_ && prev.ha > 0 && cur.ha < 0 && prev.ha - cur.ha > 18.0) {
            Look at;
            const double t = bisect(t0, t1, {Crossing::LOWER_HOUR_ANGLE, 0}, at);
            record(VELKAR_EVENT_LOWER_TRANSIT, t, at);
        }
        if (!twilight_) return;
        for (int w = 0; w < 3; ++w) {
            const int dawn = VELKAR_EVENT_CIVIL_DAWN + 2 * w;
            record_crossing(t0, t1, prev, cur, {Crossing::TWILIGHT, w}, dawn, dawn + 1);
        }
    }

    // Closes the day that ends at t0 (cur is the object there): a day
    // without a rising or setting is always up or never rises, by the
    // object at its start.
    void end_day(double t0, const Look &cur) {
        if (!crossed_ && !failed_) {
            const bool up = Crossing{Crossing::HORIZON, 0}.of(day_first_) > 0;
            record(up ? VELKAR_EVENT_ALWAYS_UP : VELKAR_EVENT_NEVER_RISES, day_start_, day_first_);
        }
        day_start_ = t0;
        day_first_ = cur;
        crossed_ = false;
    }

    const Observer &o_;
    const bool twilight_;
    const bool lower_;
    velkar_event *events_;
    const int capacity_;

    int failed_ = 0;
    std::string err_;
    int n_ = 0;
    double day_start_ = 0.0;  // the day being searched, and the object at its start
    Look day_first_;
    bool crossed_ = false;  // a rising or setting in it
};

// Narrows from..to to the part in which the object can be placed when one
// end lies beyond the ephemeris (the end of the file, or its first minutes
// for a body whose light then left it before the file begins): the new end
// is found by bisection to a second.  0, or the status of the place that
// failed with its message in err when neither end can be placed.
int placeable_window(const Observer &o, double &from, double &to, std::string &err) {
    Look l;
    std::string err_to;
    const int rc_from = o.look(from, l, err);
    const int rc_to = o.look(to, l, err_to);
    if (rc_from == 0 && rc_to == 0) return 0;
    if (rc_from != 0 && (rc_from != VELKAR_ALMANAC_E_RANGE || rc_to != 0)) return rc_from;
    if (rc_to != 0 && rc_to != VELKAR_ALMANAC_E_RANGE) {
        err = err_to;
        return rc_to;
    }
    double good = rc_from ? to : from, bad = rc_from ? from : to;
    std::string ignored;
    while (std::fabs(good - bad) * 86400.0 > 1.0) {
        const double mid = 0.5 * (good + bad);
        (o.look(mid, l, ignored) == 0 ? good : bad) = mid;
    }
    (rc_from ? from : to) = good;
    err = rc_from ? err : err_to;
    return 0;
}

// Whether an event could fall within gap_days of the moment the object is
// seen as l from latitude lat, by how fast its quantities can change: an
// altitude changes by omega cos(lat) |sin(azimuth)|, omega the Earth's
// rotation (15.04 degrees an hour), plus the object's own motion in
// declination (the Moon's, the fastest, under 0.3 degrees an hour); an
// hour angle by at most 1.003 hours an hour.
bool event_may_lie_within(const Look &l, double lat, double gap_days, bool twilight, bool lower) {
    const double hours = gap_days * 24.0;
    const double reach = (15.05 * std::cos(lat * DEG2RAD) + 0.3) * hours;
    if (std::fabs(l.alt - l.h0) <= reach || std::fabs(l.ha) <= 1.01 * hours) return true;
    if (lower && 12.0 - std::fabs(l.ha) <= 1.01 * hours) return true;
    if (twilight)
        for (double h : TWILIGHT_ALTITUDES)
            if (std::fabs(l.alt - h) <= reach) return true;
    return false;
}

}  // namespace

extern "C" int velkar_almanac_events(const velkar_almanac *a, const velkar_object *obj,
                                     const site_info *site, double jd_from, double jd_to,
                                     int include_twilight, const velkar_eop_override *ov,
                                     velkar_ephem *eph, JPLEphemType *image, velkar_event *events,
                                     int capacity, int *count, char *msg, size_t msg_size) {
    return velkar_almanac_events_with(a, obj, site, jd_from, jd_to,
                                      include_twilight ? unsigned(VELKAR_EVENTS_TWILIGHT) : 0u, ov,
                                      eph, image, events, capacity, count, msg, msg_size);
}

extern "C" int velkar_almanac_events_with(const velkar_almanac *a, const velkar_object *obj,
                                          const site_info *site, double jd_from, double jd_to,
                                          unsigned kinds, const velkar_eop_override *ov,
                                          velkar_ephem *eph, JPLEphemType *image,
                                          velkar_event *events, int capacity, int *count, char *msg,
                                          size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!a || !obj || !site || !count || (capacity > 0 && !events)) {
        put_msg("velkar_almanac_events: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (kinds & ~unsigned(VELKAR_EVENTS_TWILIGHT | VELKAR_EVENTS_LOWER_TRANSIT)) {
        put_msg("velkar_almanac_events: unknown kinds of event", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    *count = 0;
    if (!std::isfinite(jd_from) || !std::isfinite(jd_to) || !(jd_to > jd_from) ||
        jd_to - jd_from > 36600.0) {
        put_msg("the range of dates must be finite, increasing and at most a century", msg,
                msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    const bool lower = (kinds & VELKAR_EVENTS_LOWER_TRANSIT) != 0;
    const bool twilight = (kinds & VELKAR_EVENTS_TWILIGHT) && obj->type == VELKAR_OBJECT_BODY &&
                          obj->body_number == 10;  // the Sun's
    // Near the ends of the ephemeris the search covers what can be placed,
    // and refuses only when an event could lie in the part left out.
    const Observer o{*a, *obj, *site, ov, eph, image};
    double from = jd_from, to = jd_to;
    std::string outside;
    if (int rc = placeable_window(o, from, to, outside)) {
        put_msg(outside, msg, msg_size);
        return rc;
    }
    // Each end searched, and the days it leaves out there.
    const double edges[2][2] = {{from, from - jd_from}, {to, jd_to - to}};
    for (const auto &edge : edges) {
        Look l;
        std::string err;
        if (edge[1] > 0.0 && (o.look(edge[0], l, err) != 0 ||
                              event_may_lie_within(l, site->latitude, edge[1], twilight, lower))) {
            put_msg("an event of the days asked for may lie beyond the ephemeris: " + outside, msg,
                    msg_size);
            return VELKAR_ALMANAC_E_RANGE;
        }
    }
    EventSearch search(o, twilight, lower, events, capacity);
    if (int rc = search.run(from, to, jd_from)) {
        put_msg(search.error(), msg, msg_size);
        return rc;
    }
    const int n = search.count();
    if (n <= capacity && n > 1)
        std::stable_sort(events, events + n, [](const velkar_event &x, const velkar_event &y) {
            return x.jd_utc < y.jd_utc;
        });
    *count = n;
    if (n > capacity) {
        put_msg("more events than the output holds", msg, msg_size);
        return VELKAR_ALMANAC_E_CAPACITY;
    }
    return 0;
}
