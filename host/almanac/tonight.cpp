// Tonight at a site: the Sun's setting, twilights and rising, the Moon,
// and the planets, named stars and any comets and asteroids given that are
// above the horizon at some moment of the dark, each with its rising,
// transit and setting.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "almanac_context.h"
#include "named_stars.h"

using velkar::almanac::put_msg;

namespace {

// Enough for a day of any object: a rising, two transits, a setting and
// the six twilights, with room to spare.
constexpr int EVENT_ROOM = 32;

struct Search {
    const velkar_almanac *alm;
    const site_info *site;
    double jd_from, jd_to;
    const velkar_eop_override *ov;
    velkar_ephem *eph;
    JPLEphemType *image;
    char *msg;
    size_t msg_size;
};

// The events of obj over the span; a status of velkar_almanac_events.
int events_of(const Search &q, const velkar_object &obj, unsigned kinds,
              std::vector<velkar_event> &out) {
    out.assign(EVENT_ROOM, velkar_event{});
    int count = 0;
    char why[600];
    const int rc =
        velkar_almanac_events_with(q.alm, &obj, q.site, q.jd_from, q.jd_to, kinds, q.ov, q.eph,
                                   q.image, out.data(), EVENT_ROOM, &count, why, sizeof why);
    if (rc) {
        put_msg(std::string(obj.name) + ": " + why, q.msg, q.msg_size);
        return rc;
    }
    out.resize(static_cast<size_t>(count));
    return 0;
}

// The first event of a kind at or after jd (NaN when none).
double first_of(const std::vector<velkar_event> &ev, int kind, double jd = -INFINITY) {
    for (const velkar_event &e : ev)
        if (e.event == kind && e.jd_utc >= jd) return e.jd_utc;
    return NAN;
}

bool has(const std::vector<velkar_event> &ev, int kind) {
    return std::any_of(ev.begin(), ev.end(),
                       [kind](const velkar_event &e) { return e.event == kind; });
}

// The night's times from the Sun's events.
void sun_times(const std::vector<velkar_event> &ev, const Search &q, velkar_tonight &n) {
    n.sunset = first_of(ev, VELKAR_EVENT_SET);
    const double after = std::isnan(n.sunset) ? -INFINITY : n.sunset;
    n.civil_dusk = first_of(ev, VELKAR_EVENT_CIVIL_DUSK, after);
    n.nautical_dusk = first_of(ev, VELKAR_EVENT_NAUTICAL_DUSK, after);
    n.astronomical_dusk = first_of(ev, VELKAR_EVENT_ASTRONOMICAL_DUSK, after);
    n.astronomical_dawn = first_of(ev, VELKAR_EVENT_ASTRONOMICAL_DAWN, after);
    n.nautical_dawn = first_of(ev, VELKAR_EVENT_NAUTICAL_DAWN, after);
    n.civil_dawn = first_of(ev, VELKAR_EVENT_CIVIL_DAWN, after);
    n.sunrise = first_of(ev, VELKAR_EVENT_RISE, after);
    if (has(ev, VELKAR_EVENT_NEVER_RISES)) {
        n.dark_from = q.jd_from;
        n.dark_to = q.jd_to;
    } else if (!std::isnan(n.sunset)) {
        n.dark_from = n.sunset;
        n.dark_to = std::isnan(n.sunrise) ? q.jd_to : n.sunrise;
    } else {
        n.dark_from = n.dark_to = NAN;
    }
    n.jd_middle =
        std::isnan(n.dark_from) ? 0.5 * (q.jd_from + q.jd_to) : 0.5 * (n.dark_from + n.dark_to);
}

// One time above the horizon: from a rising (or from before the search
// when the object is up at its start: -inf) to a setting (or +inf).
struct Pass {
    double from, to;
};

std::vector<Pass> passes(const std::vector<velkar_event> &ev) {
    std::vector<Pass> out;
    bool open = false;
    bool any = false;
    for (const velkar_event &e : ev) {
        if (e.event == VELKAR_EVENT_RISE) {
            out.push_back({e.jd_utc, INFINITY});
            open = true;
        } else if (e.event == VELKAR_EVENT_SET) {
            if (!open) out.push_back({-INFINITY, INFINITY});
            out.back().to = e.jd_utc;
            open = false;
        } else {
            continue;
        }
        any = true;
    }
    if (!any && has(ev, VELKAR_EVENT_ALWAYS_UP)) out.push_back({-INFINITY, INFINITY});
    return out;
}

double overlap(const Pass &p, const velkar_tonight &n) {
    return std::fmin(p.to, n.dark_to) - std::fmax(p.from, n.dark_from);
}

// The pass that holds most of the dark, with its transit (the one nearest
// the middle of the dark when it holds several, as a circumpolar star's
// does); false when the object is not up at any moment of the dark.
bool pass_in_dark(const std::vector<velkar_event> &ev, const velkar_tonight &n,
                  velkar_tonight_object &o) {
    if (std::isnan(n.dark_from)) return false;
    const std::vector<Pass> all = passes(ev);
    const Pass *best = nullptr;
    for (const Pass &p : all)
        if (overlap(p, n) > 0 && (!best || overlap(p, n) > overlap(*best, n))) best = &p;
    if (!best) return false;
    o.rise = std::isfinite(best->from) ? best->from : NAN;
    o.set = std::isfinite(best->to) ? best->to : NAN;
    o.transit = o.transit_altitude_degrees = NAN;
    const double middle =
        0.5 * (std::fmax(best->from, n.dark_from) + std::fmin(best->to, n.dark_to));
    for (const velkar_event &e : ev)
        if (e.event == VELKAR_EVENT_TRANSIT && e.jd_utc > best->from && e.jd_utc < best->to &&
            (std::isnan(o.transit) ||
             std::fabs(e.jd_utc - middle) < std::fabs(o.transit - middle))) {
            o.transit = e.jd_utc;
            o.transit_altitude_degrees = e.altitude_degrees;
        }
    return true;
}

// The instant of jd_middle; a status of velkar_almanac_instant.
int middle_instant(const Search &q, double jd, velkar_instant &t) {
    return velkar_almanac_instant(q.alm, VELKAR_SCALE_UTC, jd, q.ov, &t, nullptr, 0);
}

// The Moon's times, phase and brightness.
int moon_of(const Search &q, const velkar_instant &mid, velkar_tonight &n) {
    velkar_object moon;
    velkar_almanac_object_by_name("Moon", &moon, nullptr, 0);
    std::vector<velkar_event> ev;
    if (int rc = events_of(q, moon, 0u, ev)) return rc;
    n.moonrise = first_of(ev, VELKAR_EVENT_RISE);
    n.moonset = first_of(ev, VELKAR_EVENT_SET);
    velkar_physical ph;
    if (int rc = velkar_almanac_physical(&mid, &moon, q.site, NAN, q.eph, q.image, &ph, q.msg,
                                         q.msg_size))
        return rc;
    n.moon_illuminated_fraction = ph.illuminated_fraction;
    n.moon_magnitude = ph.magnitude;
    n.moon_phase_name = ph.phase_name;
    return 0;
}

// A planet's magnitude and constellation at the middle of the night.
int planet_values(const Search &q, const velkar_instant &mid, velkar_tonight_object &o) {
    velkar_physical ph;
    if (int rc = velkar_almanac_physical(&mid, &o.object, q.site, NAN, q.eph, q.image, &ph, q.msg,
                                         q.msg_size))
        return rc;
    o.magnitude = ph.magnitude;
    velkar_place p;
    if (int rc =
            velkar_almanac_place(&mid, &o.object, VELKAR_APPARENT, nullptr, VELKAR_REFRACTION_NONE,
                                 q.eph, q.image, &p, q.msg, q.msg_size))
        return rc;
    return velkar_almanac_place_constellation(VELKAR_APPARENT, p.ra_hours, p.dec_degrees, mid.jd_tt,
                                              o.constellation, q.msg, q.msg_size);
}

// The comets and asteroids given, with their magnitudes and
// constellations, those brighter than the limit (all without one).
int minor_candidates(const Search &q, const velkar_instant &mid, double mag_limit,
                     const velkar_minor_body *bodies, size_t n,
                     std::vector<velkar_tonight_object> &out) {
    for (size_t k = 0; k < n; ++k) {
        velkar_tonight_object o{};
        velkar_almanac_object_from_minor(&bodies[k], &o.object);
        o.kind = VELKAR_TONIGHT_MINOR;
        if (int rc = planet_values(q, mid, o)) {
            const std::string why = q.msg && q.msg_size ? q.msg : "";
            put_msg(std::string(o.object.name) + ": " + why, q.msg, q.msg_size);
            return rc;
        }
        if (std::isnan(mag_limit) || o.magnitude < mag_limit) out.push_back(o);
    }
    return 0;
}

// The candidates: the planets, then the named stars brighter than the
// limit, with their magnitudes and constellations.
int candidates(const Search &q, const velkar_instant &mid, double mag_limit,
               std::vector<velkar_tonight_object> &out) {
    static const char *const PLANETS[] = {"Mercury", "Venus",  "Mars",    "Jupiter",
                                          "Saturn",  "Uranus", "Neptune", "Pluto"};
    const bool limited = !std::isnan(mag_limit);
    for (const char *name : PLANETS) {
        velkar_tonight_object o{};
        velkar_almanac_object_by_name(name, &o.object, nullptr, 0);
        o.kind = VELKAR_TONIGHT_PLANET;
        if (int rc = planet_values(q, mid, o)) return rc;
        if (!limited || o.magnitude < mag_limit) out.push_back(o);
    }
    for (int i = 0; i < velkar::almanac::NAMED_STAR_COUNT; ++i) {
        const velkar::almanac::NamedStar &s = velkar::almanac::NAMED_STARS[i];
        if (limited && !(s.star.vmag < mag_limit)) break;  // brightest first
        velkar_tonight_object o{};
        velkar_almanac_object_by_name(s.star.star.name, &o.object, nullptr, 0);
        o.kind = VELKAR_TONIGHT_STAR;
        o.magnitude = s.star.vmag;
        std::memcpy(o.constellation, s.constellation, sizeof o.constellation);
        out.push_back(o);
    }
    return 0;
}

bool by_transit(const velkar_tonight_object &a, const velkar_tonight_object &b) {
    if (std::isnan(a.transit) || std::isnan(b.transit))
        return !std::isnan(a.transit) && std::isnan(b.transit);
    return a.transit < b.transit;
}

int tonight(const Search &q, double mag_limit, const velkar_minor_body *bodies, size_t n_bodies,
            velkar_tonight &n, std::vector<velkar_tonight_object> &up) {
    velkar_object sun;
    velkar_almanac_object_by_name("Sun", &sun, nullptr, 0);
    std::vector<velkar_event> ev;
    if (int rc = events_of(q, sun, VELKAR_EVENTS_TWILIGHT, ev)) return rc;
    sun_times(ev, q, n);
    velkar_instant mid;
    if (int rc = middle_instant(q, n.jd_middle, mid)) return rc;
    if (int rc = moon_of(q, mid, n)) return rc;
    std::vector<velkar_tonight_object> all;
    if (int rc = candidates(q, mid, mag_limit, all)) return rc;
    if (int rc = minor_candidates(q, mid, mag_limit, bodies, n_bodies, all)) return rc;
    // Half a day either side, so that every pass through the dark is
    // found whole.
    Search wide = q;
    wide.jd_from -= 0.5;
    wide.jd_to += 0.5;
    for (velkar_tonight_object &o : all) {
        if (int rc = events_of(wide, o.object, 0u, ev)) return rc;
        if (pass_in_dark(ev, n, o)) up.push_back(o);
    }
    std::stable_sort(up.begin(), up.end(), by_transit);
    return 0;
}

}  // namespace

extern "C" int velkar_almanac_tonight(const velkar_almanac *alm, const site_info *site,
                                      double jd_from, double jd_to, double mag_limit,
                                      const velkar_eop_override *ov, velkar_ephem *eph,
                                      JPLEphemType *image, velkar_tonight *night,
                                      velkar_tonight_object *objects, int capacity, int *count,
                                      char *msg, size_t msg_size) {
    return velkar_almanac_tonight_with(alm, site, jd_from, jd_to, mag_limit, nullptr, 0, ov, eph,
                                       image, night, objects, capacity, count, msg, msg_size);
}

extern "C" int velkar_almanac_tonight_with(const velkar_almanac *alm, const site_info *site,
                                           double jd_from, double jd_to, double mag_limit,
                                           const velkar_minor_body *bodies, size_t n_bodies,
                                           const velkar_eop_override *ov, velkar_ephem *eph,
                                           JPLEphemType *image, velkar_tonight *night,
                                           velkar_tonight_object *objects, int capacity, int *count,
                                           char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!alm || !site || !night || !count || (capacity > 0 && !objects) || capacity < 0 ||
        (n_bodies > 0 && !bodies)) {
        put_msg("velkar_almanac_tonight: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (!(jd_to > jd_from && jd_to - jd_from <= 2.0)) {
        put_msg("velkar_almanac_tonight: the span must run forwards, at most 2 days", msg,
                msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    const Search q{alm, site, jd_from, jd_to, ov, eph, image, msg, msg_size};
    velkar_tonight n{};
    std::vector<velkar_tonight_object> up;
    if (int rc = tonight(q, mag_limit, bodies, n_bodies, n, up)) return rc;
    *night = n;
    *count = static_cast<int>(up.size());
    std::copy_n(up.begin(), std::min(up.size(), static_cast<size_t>(capacity)), objects);
    return up.size() > static_cast<size_t>(capacity) ? VELKAR_ALMANAC_E_CAPACITY : 0;
}
