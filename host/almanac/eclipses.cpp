// Eclipses of the Moon and the Sun, from the almanac's apparent places of
// the two bodies (velkar_almanac_place) under the model in force.
//
// Lunar eclipses: the Earth's shadow is a pair of cones on the axis from
// the Sun through the Earth's centre.  Seen from the Earth's centre, the
// Moon's centre at angle d from the point opposite the Sun is in the umbra
// when d is less than the umbra's angular radius there, p' + p_sun - s_sun,
// and in the penumbra within p' + p_sun + s_sun (p' the Moon's parallax of
// the Earth's radius enlarged for the atmosphere, Danjon's rule; p_sun and
// s_sun the Sun's parallax and semidiameter).  Greatest eclipse is the
// least d; the contacts are where d equals the radius of a shadow plus or
// minus the Moon's semidiameter.
//
// Solar eclipses: the axis of the Moon's shadow is the line from the Sun
// through the Moon.  Its distance from the Earth's centre (gamma, in
// equatorial Earth radii) is least at greatest eclipse; where it meets the
// Earth (the ellipsoid of EARTHRAD and F, made a sphere by stretching the
// polar axis by 1 / (1 - F)) lies the place of greatest eclipse, or for an
// axis that misses the Earth the point of the limb nearest it.  What is
// seen there, and at an observer's site, comes from the topocentric
// places: the separation of the centres against the sum and difference of
// the apparent radii.
//
// Each instant is a zero of a smooth function bracketed in a window about
// the new or full Moon the phase search found (at most a few hours from
// greatest eclipse), refined by the Illinois method to 1e-7 day; an extremum
// is the zero of the rate of a squared distance, the rate a central
// difference.
#include <algorithm>
#include <cmath>
#include <limits>

#include "almanac_context.h"
#include "event_roots.h"

using velkar::almanac::EclipseSky;
using velkar::almanac::refine;

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;
constexpr double NOT_KNOWN = std::numeric_limits<double>::quiet_NaN();

// The Moon's radius in Earth equatorial radii: the mean limb for the
// penumbral contacts, the partial phases and lunar eclipses, and the IAU
// value for the total and annular phases.
constexpr double K_PENUMBRAL = 0.2724880;
constexpr double K_UMBRAL = 0.2725076;
// The Sun's semidiameter at 1 AU, radians.
constexpr double SUN_SEMIDIAMETER_1AU = 959.63 / 3600.0 * DEG;
// Danjon's enlargement of the Earth's radius for its atmosphere.
constexpr double DANJON = 1.0 + 1.0 / 85.0;
// A syzygy with the Moon's centre farther than this from the Sun's (or the
// point opposite) has no eclipse: the limits are 1.58 degrees (solar) and
// 1.6 (penumbral), and the least distance is within 1 % of the one at the
// syzygy.
constexpr double SYZYGY_LIMIT = 2.0 * DEG;
// Greatest eclipse lies within a fraction of an hour of the syzygy, the
// contacts within 3.5 hours of greatest eclipse: the windows leave room.
constexpr double GREATEST_WINDOW_DAYS = 0.3;
constexpr double CONTACT_WINDOW_DAYS = 0.3;
// A site sees its maximum within 3.3 hours of greatest eclipse.
constexpr double LOCAL_WINDOW_DAYS = 0.2;
// Half the span of the central differences: the cubic terms of the squared
// distances move the zeros by well under a millisecond.
constexpr double RATE_HALF_SPAN_DAYS = 1e-3;
constexpr double VISIBILITY_STEP_DAYS = 10.0 / 1440.0;

struct Vec {
    double x = 0, y = 0, z = 0;
};
Vec operator-(const Vec &a, const Vec &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(const Vec &a, const Vec &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double s, const Vec &a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(const Vec &a, const Vec &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(const Vec &a) { return std::sqrt(dot(a, a)); }
Vec unit(const Vec &a) { return (1.0 / norm(a)) * a; }

// The angle between two directions by the chord, exact for small angles.
double angle(const Vec &a, const Vec &b) {
    return 2.0 * std::asin(std::min(1.0, 0.5 * norm(unit(a) - unit(b))));
}

Vec place_vector(const velkar_place &p) {
    const double ra = p.ra_hours * 15.0 * DEG, dec = p.dec_degrees * DEG;
    const double r = p.distance_au * KMAU;
    return {r * std::cos(dec) * std::cos(ra), r * std::cos(dec) * std::sin(ra), r * std::sin(dec)};
}

// The Sun and the Moon at one instant: km on the true equator and equinox
// of date, from the Earth's centre or from the site.
struct Bodies {
    velkar_instant t{};
    Vec sun, moon;
    double sun_altitude = NOT_KNOWN;  // degrees, with a site
};

// What an observer sees of the two disks: radians.
struct Disks {
    double separation = 0;
    double sun = 0;          // the Sun's semidiameter
    double moon = 0;         // the Moon's, mean limb
    double moon_umbral = 0;  // the Moon's, IAU radius
    double altitude = NOT_KNOWN;
};

class EclipseSearch {
   public:
    explicit EclipseSearch(const EclipseSky &sky) : sky_(sky) {
        ok_ = velkar_almanac_object_by_name("Sun", &sun_, nullptr, 0) == 0 &&
              velkar_almanac_object_by_name("Moon", &moon_, nullptr, 0) == 0;
    }
    bool ok() const { return ok_; }

    int bodies(double jd_tt, const site_info *site, Bodies &b) const {
        if (int rc = velkar_almanac_instant(sky_.alm, VELKAR_SCALE_TT, jd_tt, sky_.ov, &b.t,
                                            sky_.msg, sky_.msg_size))
            return rc;
        const int kind = site ? VELKAR_TOPOCENTRIC : VELKAR_APPARENT;
        velkar_place sp, mp;
        if (int rc = velkar_almanac_place(&b.t, &sun_, kind, site, VELKAR_REFRACTION_NONE, sky_.eph,
                                          sky_.image, &sp, sky_.msg, sky_.msg_size))
            return rc;
        if (int rc = velkar_almanac_place(&b.t, &moon_, kind, site, VELKAR_REFRACTION_NONE,
                                          sky_.eph, sky_.image, &mp, sky_.msg, sky_.msg_size))
            return rc;
        b.sun = place_vector(sp);
        b.moon = place_vector(mp);
        if (site) b.sun_altitude = sp.altitude_degrees;
        return 0;
    }

    int utc(double jd_tt, double &jd_utc) const {
        velkar_instant t;
        if (int rc = velkar_almanac_instant(sky_.alm, VELKAR_SCALE_TT, jd_tt, sky_.ov, &t, sky_.msg,
                                            sky_.msg_size))
            return rc;
        jd_utc = t.jd_utc;
        return 0;
    }

    int disks(double jd_tt, const site_info &site, Disks &d) const {
        Bodies b;
        if (int rc = bodies(jd_tt, &site, b)) return rc;
        d = disks_of(b);
        return 0;
    }

    static Disks disks_of(const Bodies &b) {
        Disks d;
        const double ds = norm(b.sun), dm = norm(b.moon);
        d.separation = angle(b.sun, b.moon);
        d.sun = std::asin(std::sin(SUN_SEMIDIAMETER_1AU) * KMAU / ds);
        d.moon = std::asin(K_PENUMBRAL * EARTHRAD / dm);
        d.moon_umbral = std::asin(K_UMBRAL * EARTHRAD / dm);
        d.altitude = b.sun_altitude;
        return d;
    }

    // The zero of the rate of q (a squared distance, q(t, v)) in
    // [t0 - w, t0 + w]; false when the rate does not change sign there.
    template <class Q>
    int least(const Q &q, double t0, double w, double &root, bool &found) const {
        auto rate = [&](double t, double &v) {
            double a = 0, b = 0;
            if (int rc = q(t - RATE_HALF_SPAN_DAYS, a)) return rc;
            if (int rc = q(t + RATE_HALF_SPAN_DAYS, b)) return rc;
            v = (b - a) / (2.0 * RATE_HALF_SPAN_DAYS);
            return 0;
        };
        double ra = 0, rb = 0;
        if (int rc = rate(t0 - w, ra)) return rc;
        if (int rc = rate(t0 + w, rb)) return rc;
        found = ra < 0.0 && rb > 0.0;
        if (!found) return 0;
        return refine(rate, t0 - w, t0 + w, ra, rb, root);
    }

    // The zero of h (h(t, v)) between t_inner, where h < 0, and t_outer
    // (before or after it); NaN when h does not change sign there.
    template <class H>
    int contact(const H &h, double t_inner, double t_outer, double &jd_tt) const {
        double hi = 0, ho = 0;
        jd_tt = NOT_KNOWN;
        if (int rc = h(t_inner, hi)) return rc;
        if (int rc = h(t_outer, ho)) return rc;
        if (!(hi < 0.0 && ho > 0.0)) return 0;
        return t_inner < t_outer ? refine(h, t_inner, t_outer, hi, ho, jd_tt)
                                 : refine(h, t_outer, t_inner, ho, hi, jd_tt);
    }

    // The pair of contacts on either side of t_mid where h(t) = 0, as UTC.
    template <class H>
    int contact_pair(const H &h, double t_mid, double w, double &first_utc,
                     double &last_utc) const {
        double a = 0, b = 0;
        if (int rc = contact(h, t_mid, t_mid - w, a)) return rc;
        if (int rc = contact(h, t_mid, t_mid + w, b)) return rc;
        first_utc = last_utc = NOT_KNOWN;
        if (!std::isnan(a))
            if (int rc = utc(a, first_utc)) return rc;
        if (!std::isnan(b))
            if (int rc = utc(b, last_utc)) return rc;
        return 0;
    }

   private:
    const EclipseSky &sky_;
    velkar_object sun_{}, moon_{};
    bool ok_ = false;
};

// ---- lunar ----

// The Earth's shadow at the Moon, seen from the Earth's centre: radians.
struct Shadow {
    double distance = 0;  // the Moon's centre from the shadow's axis
    double moon = 0;      // the Moon's semidiameter
    double umbra = 0;
    double penumbra = 0;
    double gamma = 0;  // distance in Earth radii at the Moon, signed
};

Shadow shadow_of(const Bodies &b) {
    Shadow s;
    const double ds = norm(b.sun), dm = norm(b.moon);
    const Vec anti = -1.0 * unit(b.sun);
    const double r_shadow = DANJON * EARTHRAD * (1.0 - 0.5 * F);
    const double parallax = std::asin(r_shadow / dm) + std::asin(r_shadow / ds);
    const double sun = std::asin(std::sin(SUN_SEMIDIAMETER_1AU) * KMAU / ds);
    s.distance = angle(b.moon, anti);
    s.moon = std::asin(K_PENUMBRAL * EARTHRAD / dm);
    s.umbra = parallax - sun;
    s.penumbra = parallax + sun;
    // North at the point opposite the Sun: the pole less its part along it.
    const Vec north = unit(Vec{0, 0, 1} - anti.z * anti);
    const double side = dot(unit(b.moon), north) < 0.0 ? -1.0 : 1.0;
    s.gamma = side * std::sin(s.distance) * dm / EARTHRAD;
    return s;
}

const char *lunar_kind(double umbral, double penumbral) {
    if (penumbral <= 0.0) return nullptr;
    if (umbral >= 1.0) return "total";
    return umbral > 0.0 ? "partial" : "penumbral";
}

// ---- solar ----

// The Moon's shadow axis against the Earth, at one geocentric instant.
struct Axis {
    double gamma = 0;         // unstretched, equatorial Earth radii, signed
    double gamma_sphere = 0;  // in the stretched frame where the Earth is a sphere
    Vec point;                // where it meets the Earth, or the limb point nearest
};

Vec stretch(const Vec &v) { return {v.x, v.y, v.z / (1.0 - F)}; }
Vec unstretch(const Vec &v) { return {v.x, v.y, v.z * (1.0 - F)}; }

// The part of m perpendicular to the unit vector g.
Vec across(const Vec &m, const Vec &g) { return m - dot(m, g) * g; }

Axis axis_of(const Bodies &b) {
    Axis a;
    const Vec sun = (1.0 / EARTHRAD) * b.sun, moon = (1.0 / EARTHRAD) * b.moon;
    const Vec g = unit(sun - moon);
    const Vec c = across(moon, g);
    a.gamma = (c.z - dot(c, g) * g.z) < 0.0 ? -norm(c) : norm(c);
    const Vec gs = unit(stretch(sun) - stretch(moon));
    const Vec cs = across(stretch(moon), gs);
    a.gamma_sphere = norm(cs);
    // The axis meets the sphere on the side facing the Sun.
    const Vec p = a.gamma_sphere < 1.0 ? cs + std::sqrt(1.0 - a.gamma_sphere * a.gamma_sphere) * gs
                                       : (1.0 / a.gamma_sphere) * cs;
    a.point = unstretch(p);
    return a;
}

// The geodetic site under a point of the ellipsoid (Earth radii, true
// equator and equinox of date) at instant t.
site_info site_under(const Vec &p, const velkar_instant &t) {
    const double gast = velkar::almanac::apparent_sidereal_hours(t.jd_ut1, t.jd_tt, t.jd_tdb);
    double lon = std::atan2(p.y, p.x) / DEG - 15.0 * gast;
    lon = std::fmod(lon, 360.0);
    if (lon <= -180.0) lon += 360.0;
    if (lon > 180.0) lon -= 360.0;
    const double lat = std::atan2(p.z, (1.0 - F) * (1.0 - F) * std::hypot(p.x, p.y)) / DEG;
    return site_info{lat, lon, 0.0, 10.0, 1010.0};
}

bool central(const Disks &d) { return d.separation < std::fabs(d.moon_umbral - d.sun); }

// The magnitude as the canons give it: in a total or annular phase the
// ratio of the diameters, else the fraction of the Sun's diameter covered.
double magnitude_of(const Disks &d) {
    if (central(d)) return d.moon_umbral / d.sun;
    return std::max(0.0, (d.sun + d.moon - d.separation) / (2.0 * d.sun));
}

// The fraction of the Sun's disk area the Moon's covers: the lens where
// two circles overlap.
double obscuration_of(const Disks &d) {
    const double r1 = d.sun, r2 = central(d) ? d.moon_umbral : d.moon, s = d.separation;
    if (s >= r1 + r2) return 0.0;
    if (s <= std::fabs(r1 - r2)) return std::min(1.0, (r2 * r2) / (r1 * r1));
    const double a1 =
        std::acos(std::clamp((s * s + r1 * r1 - r2 * r2) / (2.0 * s * r1), -1.0, 1.0));
    const double a2 =
        std::acos(std::clamp((s * s + r2 * r2 - r1 * r1) / (2.0 * s * r2), -1.0, 1.0));
    const double k = (-s + r1 + r2) * (s + r1 - r2) * (s - r1 + r2) * (s + r1 + r2);
    const double area = r1 * r1 * a1 + r2 * r2 * a2 - 0.5 * std::sqrt(std::max(0.0, k));
    return area / (PI * r1 * r1);
}

class SolarEclipse {
   public:
    SolarEclipse(const EclipseSearch &search, velkar_eclipse &out) : s_(search), out_(out) {}

    int greatest(double t0, double &tg, bool &found) const {
        auto q = [&](double t, double &v) {
            Bodies b;
            if (int rc = s_.bodies(t, nullptr, b)) return rc;
            const Axis a = axis_of(b);
            v = a.gamma * a.gamma;
            return 0;
        };
        return s_.least(q, t0, GREATEST_WINDOW_DAYS, tg, found);
    }

    // The kind, magnitude and place at greatest eclipse tg.
    int describe(double tg, bool &found) const {
        Bodies b;
        if (int rc = s_.bodies(tg, nullptr, b)) return rc;
        const Axis a = axis_of(b);
        const site_info at = site_under(a.point, b.t);
        Disks d;
        if (int rc = s_.disks(tg, at, d)) return rc;
        found = d.separation < d.sun + d.moon;
        if (!found) return 0;
        out_.gamma = a.gamma;
        out_.latitude_degrees = at.latitude;
        out_.longitude_degrees = at.longitude;
        out_.sun_altitude_degrees = d.altitude;
        out_.magnitude = magnitude_of(d);
        if (!central(d)) {
            out_.kind = "partial";
            return 0;
        }
        out_.kind = d.moon_umbral > d.sun ? "total" : "annular";
        if (a.gamma_sphere < 1.0 && d.moon_umbral > d.sun) return hybrid_check(tg);
        return 0;
    }

   private:
    const EclipseSearch &s_;
    velkar_eclipse &out_;

    // A total eclipse whose umbra falls short of the Earth where the
    // central line begins or ends (the axis grazing the limb) is hybrid.
    int hybrid_check(double tg) const {
        auto off = [&](double t, double &v) {
            Bodies b;
            if (int rc = s_.bodies(t, nullptr, b)) return rc;
            v = axis_of(b).gamma_sphere - 1.0;
            return 0;
        };
        for (const double end : {tg - CONTACT_WINDOW_DAYS, tg + CONTACT_WINDOW_DAYS}) {
            double t = 0;
            if (int rc = s_.contact(off, tg, end, t)) return rc;
            if (std::isnan(t)) continue;
            Bodies b;
            if (int rc = s_.bodies(t, nullptr, b)) return rc;
            Disks d;
            if (int rc = s_.disks(t, site_under(axis_of(b).point, b.t), d)) return rc;
            if (d.moon_umbral < d.sun) {
                out_.kind = "hybrid";
                return 0;
            }
        }
        return 0;
    }
};

class LocalCircumstances {
   public:
    LocalCircumstances(const EclipseSearch &search, const site_info &site,
                       velkar_eclipse_local &out)
        : s_(search), site_(site), out_(out) {}

    int run(double tg) {
        out_ = velkar_eclipse_local{};
        out_.kind = nullptr;
        for (double &c : out_.contacts_utc) c = NOT_KNOWN;
        for (double &c : out_.contact_altitudes_degrees) c = NOT_KNOWN;
        out_.maximum_utc = out_.maximum_altitude_degrees = NOT_KNOWN;
        auto q = [&](double t, double &v) {
            Bodies b;
            if (int rc = s_.bodies(t, &site_, b)) return rc;
            const double c = norm(unit(b.sun) - unit(b.moon));
            v = c * c;
            return 0;
        };
        double tm = 0;
        bool found = false;
        if (int rc = s_.least(q, tg, LOCAL_WINDOW_DAYS, tm, found)) return rc;
        if (!found) return 0;
        Disks d;
        if (int rc = s_.disks(tm, site_, d)) return rc;
        if (d.separation >= d.sun + d.moon) return 0;
        out_.eclipsed = 1;
        out_.magnitude = magnitude_of(d);
        out_.obscuration = obscuration_of(d);
        out_.maximum_altitude_degrees = d.altitude;
        out_.kind = !central(d) ? "partial" : d.moon_umbral > d.sun ? "total" : "annular";
        if (int rc = s_.utc(tm, out_.maximum_utc)) return rc;
        if (int rc = contacts(tm, central(d))) return rc;
        return visibility(d.altitude);
    }

   private:
    const EclipseSearch &s_;
    const site_info &site_;
    velkar_eclipse_local &out_;
    double tt_[4] = {NOT_KNOWN, NOT_KNOWN, NOT_KNOWN, NOT_KNOWN};

    int contacts(double tm, bool inner) {
        auto outer = [&](double t, double &v) {
            Disks d;
            if (int rc = s_.disks(t, site_, d)) return rc;
            v = d.separation - (d.sun + d.moon);
            return 0;
        };
        auto inner_f = [&](double t, double &v) {
            Disks d;
            if (int rc = s_.disks(t, site_, d)) return rc;
            v = d.separation - std::fabs(d.moon_umbral - d.sun);
            return 0;
        };
        if (int rc = s_.contact(outer, tm, tm - LOCAL_WINDOW_DAYS, tt_[0])) return rc;
        if (int rc = s_.contact(outer, tm, tm + LOCAL_WINDOW_DAYS, tt_[3])) return rc;
        if (inner) {
            if (int rc = s_.contact(inner_f, tm, tm - LOCAL_WINDOW_DAYS, tt_[1])) return rc;
            if (int rc = s_.contact(inner_f, tm, tm + LOCAL_WINDOW_DAYS, tt_[2])) return rc;
        }
        for (int i = 0; i < 4; ++i) {
            if (std::isnan(tt_[i])) continue;
            Disks d;
            if (int rc = s_.disks(tt_[i], site_, d)) return rc;
            out_.contact_altitudes_degrees[i] = d.altitude;
            if (int rc = s_.utc(tt_[i], out_.contacts_utc[i])) return rc;
        }
        return 0;
    }

    // Above the horizon at some instant from C1 to C4: at the maximum, a
    // contact, or a sample every 10 minutes between.
    int visibility(double max_altitude) {
        bool up = max_altitude > 0.0;
        for (const double a : out_.contact_altitudes_degrees) up = up || a > 0.0;
        if (!up && !std::isnan(tt_[0]) && !std::isnan(tt_[3])) {
            for (double t = tt_[0] + VISIBILITY_STEP_DAYS; t < tt_[3] && !up;
                 t += VISIBILITY_STEP_DAYS) {
                Bodies b;
                if (int rc = s_.bodies(t, &site_, b)) return rc;
                up = b.sun_altitude > 0.0;
            }
        }
        out_.visible = up ? 1 : 0;
        return 0;
    }
};

void clear(velkar_eclipse &e) {
    e = velkar_eclipse{};
    e.kind = nullptr;
    e.magnitude = e.umbral_magnitude = e.penumbral_magnitude = e.gamma = NOT_KNOWN;
    for (double &c : e.contacts_utc) c = NOT_KNOWN;
    e.latitude_degrees = e.longitude_degrees = e.sun_altitude_degrees = NOT_KNOWN;
    e.has_local = 0;
}

// The start of both searches: out cleared, and near true when the Moon's
// centre at the syzygy is close enough to the Sun's (solar) or to the
// point opposite (lunar) for an eclipse.
int near_node(const EclipseSearch &s, double t0, bool lunar, velkar_eclipse &out, bool &near) {
    clear(out);
    near = false;
    if (!s.ok()) return VELKAR_ALMANAC_E_COMPUTE;
    Bodies b;
    if (int rc = s.bodies(t0, nullptr, b)) return rc;
    near = angle(b.moon, lunar ? -1.0 * b.sun : b.sun) <= SYZYGY_LIMIT;
    return 0;
}

}  // namespace

namespace velkar::almanac {

int lunar_eclipse(const EclipseSky &sky, double jd_tt_syzygy, velkar_eclipse &out, double &jd_tt,
                  bool &found) {
    found = false;
    EclipseSearch s(sky);
    bool near = false;
    if (int rc = near_node(s, jd_tt_syzygy, true, out, near); rc || !near) return rc;
    auto q = [&](double t, double &v) {
        Bodies b;
        if (int rc = s.bodies(t, nullptr, b)) return rc;
        const double c = norm(unit(b.moon) + unit(b.sun));
        v = c * c;
        return 0;
    };
    bool bracketed = false;
    if (int rc = s.least(q, jd_tt_syzygy, GREATEST_WINDOW_DAYS, jd_tt, bracketed)) return rc;
    if (!bracketed) return 0;
    Bodies b;
    if (int rc = s.bodies(jd_tt, nullptr, b)) return rc;
    const Shadow g = shadow_of(b);
    out.umbral_magnitude = (g.umbra + g.moon - g.distance) / (2.0 * g.moon);
    out.penumbral_magnitude = (g.penumbra + g.moon - g.distance) / (2.0 * g.moon);
    out.kind = lunar_kind(out.umbral_magnitude, out.penumbral_magnitude);
    if (!out.kind) return 0;
    found = true;
    out.magnitude = out.umbral_magnitude;
    out.gamma = g.gamma;
    // P1/P4, U1/U4, U2/U3: the distance less the penumbra's radius plus the
    // Moon's, the umbra's plus it, the umbra's less it.
    const int pairs[3][2] = {{0, 5}, {1, 4}, {2, 3}};
    for (int k = 0; k < 3; ++k) {
        auto h = [&](double t, double &v) {
            Bodies x;
            if (int rc = s.bodies(t, nullptr, x)) return rc;
            const Shadow sh = shadow_of(x);
            v = sh.distance - (k == 0   ? sh.penumbra + sh.moon
                               : k == 1 ? sh.umbra + sh.moon
                                        : sh.umbra - sh.moon);
            return 0;
        };
        if (int rc = s.contact_pair(h, jd_tt, CONTACT_WINDOW_DAYS, out.contacts_utc[pairs[k][0]],
                                    out.contacts_utc[pairs[k][1]]))
            return rc;
    }
    return 0;
}

int solar_eclipse(const EclipseSky &sky, double jd_tt_syzygy, const site_info *site,
                  velkar_eclipse &out, double &jd_tt, bool &found) {
    found = false;
    EclipseSearch s(sky);
    bool near = false;
    if (int rc = near_node(s, jd_tt_syzygy, false, out, near); rc || !near) return rc;
    SolarEclipse e(s, out);
    bool bracketed = false;
    if (int rc = e.greatest(jd_tt_syzygy, jd_tt, bracketed)) return rc;
    if (!bracketed) return 0;
    if (int rc = e.describe(jd_tt, found)) return rc;
    if (!found) {
        clear(out);
        return 0;
    }
    if (!site) return 0;
    out.has_local = 1;
    return LocalCircumstances(s, *site, out.local).run(jd_tt);
}

}  // namespace velkar::almanac
