// The events of the year: the Moon's principal phases, the equinoxes and
// solstices, the Moon's perigees and apogees, the planets' events and the
// eclipses, found in the almanac's own
// apparent places under the model in force.
//
// Every kind is a zero of a smooth function of time: the Moon's apparent
// ecliptic longitude of date minus the Sun's less 0, 90, 180 or 270
// degrees; the Sun's longitude less the same; the rate of change of the
// Moon's geocentric distance.  The functions are sampled at a fixed step
// (1 day when a Moon event is asked for, 10 days for the seasons alone),
// far below half the shortest spacing of two events of a kind (quarters
// 6.5 days apart, an apogee 12.5 days after a perigee at the least,
// seasons 88 days), so that each interval holds at most one zero of each
// function and no event is missed; each bracketed zero is then refined by
// the Illinois form of regula falsi to 1e-7 day (under 0.01 s).  Eclipses
// are looked for at every new and full Moon so found (eclipses.cpp), so
// that none can be missed.  Comets and asteroids go through the planets'
// search with a step that shortens as they near the Earth.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "almanac_context.h"
#include "event_roots.h"

using velkar::almanac::put_msg;
using velkar::almanac::refine;

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;
constexpr double KM_PER_AU = 149597870.7;
constexpr double NOT_KNOWN = std::numeric_limits<double>::quiet_NaN();

constexpr double MOON_STEP_DAYS = 1.0;
constexpr double SUN_STEP_DAYS = 10.0;
// Half the span of the central difference that gives the rate of the
// Moon's distance: small enough that the cubic term of the distance shifts
// the zero by well under a millisecond, large enough that rounding in the
// distances does not matter.
constexpr double RATE_HALF_SPAN_DAYS = 1e-3;
constexpr double MAX_SPAN_DAYS = 200.0 * 365.25;

constexpr unsigned bit(int kind) { return 1u << kind; }
constexpr unsigned ALL_KINDS = VELKAR_SKY_PHASES | VELKAR_SKY_SEASONS | VELKAR_SKY_APSIDES |
                               VELKAR_SKY_PLANETS | VELKAR_SKY_LUNAR_ECLIPSES |
                               VELKAR_SKY_SOLAR_ECLIPSES | VELKAR_SKY_OCCULTATIONS |
                               VELKAR_SKY_MINOR;

struct Kind {
    const char *name;
    const char *object;
};
const Kind KINDS[VELKAR_SKY_EVENT_KINDS] = {{"new_moon", "Moon"},
                                            {"first_quarter", "Moon"},
                                            {"full_moon", "Moon"},
                                            {"last_quarter", "Moon"},
                                            {"march_equinox", "Sun"},
                                            {"june_solstice", "Sun"},
                                            {"september_equinox", "Sun"},
                                            {"december_solstice", "Sun"},
                                            {"perigee", "Moon"},
                                            {"apogee", "Moon"},
                                            {"opposition", "planet"},
                                            {"conjunction", "planet"},
                                            {"inferior_conjunction", "planet"},
                                            {"superior_conjunction", "planet"},
                                            {"greatest_elongation_east", "planet"},
                                            {"greatest_elongation_west", "planet"},
                                            {"stationary_retrograde", "planet"},
                                            {"stationary_direct", "planet"},
                                            {"lunar_eclipse", "Moon"},
                                            {"solar_eclipse", "Sun"},
                                            {"occultation_disappearance", "occulted"},
                                            {"occultation_reappearance", "occulted"},
                                            {"perihelion", "minor"},
                                            {"closest_approach", "minor"}};

const char *const INNER_PLANETS[] = {"Mercury", "Venus"};
const char *const OUTER_PLANETS[] = {"Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto"};
constexpr double PLANET_STEP_DAYS = 1.0;
// The rates of a planet's longitude and angle from the Sun change slowly
// (months), so a wider difference keeps rounding in the places out of the
// zeros while the cubic term still moves them by well under a second.
constexpr double PLANET_RATE_HALF_SPAN_DAYS = 1e-2;
// A comet or asteroid is sampled every day beyond MINOR_FAR_AU from the
// Earth, every d / MINOR_FAR_AU days nearer: its place against the Sun
// changes over some d / v days, v under 0.04 AU a day, so the step stays
// under a seventh of that.  Within MINOR_NEAREST_AU the events come hours
// apart and the body is refused.
constexpr double MINOR_FAR_AU = 0.3;
constexpr double MINOR_NEAREST_AU = 0.01;

struct Group {
    const char *name;
    unsigned mask;
};
const Group GROUPS[] = {{"phases", VELKAR_SKY_PHASES},
                        {"seasons", VELKAR_SKY_SEASONS},
                        {"apsides", VELKAR_SKY_APSIDES},
                        {"planets", VELKAR_SKY_PLANETS},
                        {"lunar_eclipses", VELKAR_SKY_LUNAR_ECLIPSES},
                        {"solar_eclipses", VELKAR_SKY_SOLAR_ECLIPSES},
                        {"eclipses", VELKAR_SKY_LUNAR_ECLIPSES | VELKAR_SKY_SOLAR_ECLIPSES},
                        {"occultations", VELKAR_SKY_OCCULTATIONS},
                        {"minor", VELKAR_SKY_MINOR},
                        {"all", ALL_KINDS}};

double wrap_360(double x) {
    x = std::fmod(x, 360.0);
    return x < 0.0 ? x + 360.0 : x;
}

double wrap_180(double x) {
    x = wrap_360(x);
    return x > 180.0 ? x - 360.0 : x;
}

// What the search reads of the sky at one TT date.
struct Sample {
    double t = 0;
    double moon_minus_sun = 0;  // degrees, [0, 360)
    double sun_longitude = 0;   // degrees, [0, 360)
    double moon_km = 0;         // geocentric distance
};

// The almanac's apparent geocentric places at TT dates: the instants come
// from the almanac's time data, or (alm NULL) from one instant shifted in
// every scale at once.
struct Sky {
    const velkar_almanac *alm;
    const velkar_eop_override *ov;
    const velkar_instant *base;
    velkar_ephem *eph;
    JPLEphemType *image;
    char *msg;
    size_t msg_size;
    velkar_object sun{}, moon{};
    const site_info *site = nullptr;  // for the local circumstances of eclipses

    int instant(double jd_tt, velkar_instant &t) const {
        if (alm) return velkar_almanac_instant(alm, VELKAR_SCALE_TT, jd_tt, ov, &t, msg, msg_size);
        const double dt = jd_tt - base->jd_tt;
        t = *base;
        t.jd_utc += dt;
        t.jd_tai += dt;
        t.jd_tt += dt;
        t.jd_tdb += dt;
        t.jd_ut1 += dt;
        return 0;
    }

    int place(const velkar_instant &t, const velkar_object &obj, velkar_place &p) const {
        return velkar_almanac_place(&t, &obj, VELKAR_APPARENT, nullptr, VELKAR_REFRACTION_NONE, eph,
                                    image, &p, msg, msg_size);
    }

    // The quantities at jd_tt; with_moon false leaves the Moon's out.
    int sample(double jd_tt, bool with_moon, Sample &s) const {
        velkar_instant t;
        velkar_place sp, mp;
        if (int rc = instant(jd_tt, t)) return rc;
        if (int rc = place(t, sun, sp)) return rc;
        s.t = jd_tt;
        s.sun_longitude =
            wrap_360(velkar::almanac::ecliptic_longitude(sp.ra_hours, sp.dec_degrees, t.jd_tdb));
        if (!with_moon) return 0;
        if (int rc = place(t, moon, mp)) return rc;
        const double moon_longitude =
            velkar::almanac::ecliptic_longitude(mp.ra_hours, mp.dec_degrees, t.jd_tdb);
        s.moon_minus_sun = wrap_360(moon_longitude - s.sun_longitude);
        s.moon_km = mp.distance_au * KM_PER_AU;
        return 0;
    }

    int moon_km(double jd_tt, double &km) const {
        velkar_instant t;
        velkar_place mp;
        if (int rc = instant(jd_tt, t)) return rc;
        if (int rc = place(t, moon, mp)) return rc;
        km = mp.distance_au * KM_PER_AU;
        return 0;
    }

    // The rate of the Moon's distance, km a day, by a central difference.
    int moon_rate(double jd_tt, double &rate) const {
        double before = 0, after = 0;
        if (int rc = moon_km(jd_tt - RATE_HALF_SPAN_DAYS, before)) return rc;
        if (int rc = moon_km(jd_tt + RATE_HALF_SPAN_DAYS, after)) return rc;
        rate = (after - before) / (2.0 * RATE_HALF_SPAN_DAYS);
        return 0;
    }
};

struct Found {
    int kind;
    double jd_tt;
    double km;
    const char *object = nullptr;
    double elongation = NOT_KNOWN;
    double au = NOT_KNOWN;  // a comet's or asteroid's distance
    bool has_eclipse = false;
    velkar_eclipse eclipse{};
    const velkar_occultation *occultation = nullptr;
};

constexpr unsigned ECLIPSES = VELKAR_SKY_LUNAR_ECLIPSES | VELKAR_SKY_SOLAR_ECLIPSES;

// The search over one span: samples at a fixed step, the events found in
// each interval kept until no later interval can put one before them.
class Search {
   public:
    Search(const Sky &sky, unsigned kinds, double from, double to)
        : sky_(sky), kinds_(kinds), from_(from), to_(to) {
        with_moon_ = (kinds & (VELKAR_SKY_PHASES | VELKAR_SKY_APSIDES | ECLIPSES)) != 0;
        step_ = with_moon_ ? MOON_STEP_DAYS : SUN_STEP_DAYS;
    }

    // Runs the search; each event in [from, to) goes to emit(Found) in
    // time order.  emit returns true to go on.
    template <class Emit>
    int run(const Emit &emit) {
        // One step before and after the span, so that an extremum of the
        // distance near either end is bracketed by three samples.
        const long n = static_cast<long>(std::ceil((to_ - from_) / step_)) + 2;
        Sample older, prev, cur;
        if (int rc = sky_.sample(from_ - step_, with_moon_, older)) return rc;
        if (int rc = sky_.sample(from_, with_moon_, prev)) return rc;
        if (int rc = interval(older, older, prev)) return rc;
        for (long i = 1; i <= n; ++i) {
            if (int rc = sky_.sample(from_ + static_cast<double>(i) * step_, with_moon_, cur))
                return rc;
            if (int rc = interval(older, prev, cur)) return rc;
            // An extremum is found up to two steps back: everything before
            // the older sample is final.
            if (!flush(older.t, emit)) return 0;
            older = prev;
            prev = cur;
        }
        flush(std::numeric_limits<double>::infinity(), emit);
        return 0;
    }

   private:
    const Sky &sky_;
    unsigned kinds_;
    double from_, to_, step_ = 1.0;
    bool with_moon_ = false;
    std::vector<Found> pending_;

    void keep(int kind, double t, double km) {
        if (t >= from_ && t < to_) pending_.push_back({kind, t, km, KINDS[kind].object});
    }

    template <class Emit>
    bool flush(double before, const Emit &emit) {
        std::sort(pending_.begin(), pending_.end(),
                  [](const Found &x, const Found &y) { return x.jd_tt < y.jd_tt; });
        size_t k = 0;
        bool go_on = true;
        for (; k < pending_.size() && pending_[k].jd_tt < before && go_on; ++k)
            go_on = emit(pending_[k]);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(k));
        return go_on;
    }

    int interval(const Sample &older, const Sample &prev, const Sample &cur) {
        if (prev.t == cur.t) return 0;
        if (with_moon_ && (kinds_ & (VELKAR_SKY_PHASES | ECLIPSES)))
            if (int rc = crossing(prev, cur, true)) return rc;
        if (kinds_ & VELKAR_SKY_SEASONS)
            if (int rc = crossing(prev, cur, false)) return rc;
        if (with_moon_ && (kinds_ & VELKAR_SKY_APSIDES) && older.t < prev.t)
            return extremum(older, prev, cur);
        return 0;
    }

    // A multiple of 90 degrees passed by the elongation (moon true) or the
    // Sun's longitude between two samples: both only ever increase, by less
    // than 90 degrees a step, so the quadrant changes at most once.
    int crossing(const Sample &a, const Sample &b, bool moon) {
        const double la = moon ? a.moon_minus_sun : a.sun_longitude;
        const double lb = moon ? b.moon_minus_sun : b.sun_longitude;
        const int qa = static_cast<int>(la / 90.0) % 4, qb = static_cast<int>(lb / 90.0) % 4;
        if (qa == qb) return 0;
        const int kind = (moon ? VELKAR_SKY_NEW_MOON : VELKAR_SKY_MARCH_EQUINOX) + qb;
        const int eclipse = !moon                          ? -1
                            : kind == VELKAR_SKY_NEW_MOON  ? VELKAR_SKY_SOLAR_ECLIPSE
                            : kind == VELKAR_SKY_FULL_MOON ? VELKAR_SKY_LUNAR_ECLIPSE
                                                           : -1;
        const bool want_eclipse = eclipse >= 0 && (kinds_ & bit(eclipse));
        if (!(kinds_ & bit(kind)) && !want_eclipse) return 0;
        const double target = 90.0 * qb;
        auto f = [&](double t, double &v) {
            Sample s;
            if (int rc = sky_.sample(t, moon, s)) return rc;
            v = wrap_180((moon ? s.moon_minus_sun : s.sun_longitude) - target);
            return 0;
        };
        double root = 0;
        if (int rc = refine(f, a.t, b.t, wrap_180(la - target), wrap_180(lb - target), root))
            return rc;
        if (kinds_ & bit(kind)) keep(kind, root, NOT_KNOWN);
        return want_eclipse ? eclipse_at(eclipse, root) : 0;
    }

    // The eclipse, if any, at the syzygy of TT date t.
    int eclipse_at(int kind, double t) {
        Found f{kind, NOT_KNOWN, NOT_KNOWN, KINDS[kind].object};
        const velkar::almanac::EclipseSky es{sky_.alm,   sky_.ov,  sky_.eph,
                                             sky_.image, sky_.msg, sky_.msg_size};
        bool found = false;
        const int rc =
            kind == VELKAR_SKY_LUNAR_ECLIPSE
                ? velkar::almanac::lunar_eclipse(es, t, f.eclipse, f.jd_tt, found)
                : velkar::almanac::solar_eclipse(es, t, sky_.site, f.eclipse, f.jd_tt, found);
        if (rc || !found || !(f.jd_tt >= from_ && f.jd_tt < to_)) return rc;
        f.has_eclipse = true;
        pending_.push_back(f);
        return 0;
    }

    // A perigee (the middle sample nearest) or apogee (farthest) among three
    // samples: the zero of the distance's rate between the outer two.
    int extremum(const Sample &a, const Sample &m, const Sample &b) {
        const bool perigee = m.moon_km < a.moon_km && m.moon_km <= b.moon_km;
        const bool apogee = m.moon_km > a.moon_km && m.moon_km >= b.moon_km;
        if (!perigee && !apogee) return 0;
        const int kind = perigee ? VELKAR_SKY_PERIGEE : VELKAR_SKY_APOGEE;
        if (!(kinds_ & bit(kind))) return 0;
        auto f = [&](double t, double &v) { return sky_.moon_rate(t, v); };
        double ra = 0, rb = 0, rm = 0, root = m.t;
        if (int rc = f(a.t, ra)) return rc;
        if (int rc = f(b.t, rb)) return rc;
        if (int rc = f(m.t, rm)) return rc;
        // The zero lies on the side of the middle sample whose rate has the
        // other sign.
        int rc = (ra < 0.0) != (rm < 0.0) ? refine(f, a.t, m.t, ra, rm, root)
                                          : refine(f, m.t, b.t, rm, rb, root);
        if (rc) return rc;
        double km = 0;
        if ((rc = sky_.moon_km(root, km))) return rc;
        keep(kind, root, km);
        return 0;
    }
};

// What the planets' search reads of one planet at a TT date.
struct PlanetSample {
    double t = 0;
    double minus_sun = 0;  // planet's longitude less the Sun's, (-180, 180]
    double longitude = 0;  // the planet's, unwrapped along the samples
    double from_sun = 0;   // angle between the two, degrees
    bool nearer = false;   // planet nearer than the Sun
    double au = 0;         // geocentric distance
};

double separation(const velkar_place &a, const velkar_place &b) {
    const double ra1 = a.ra_hours * 15.0 * DEG, d1 = a.dec_degrees * DEG;
    const double ra2 = b.ra_hours * 15.0 * DEG, d2 = b.dec_degrees * DEG;
    // The haversine form keeps small angles exact.
    const double h =
        std::sin(0.5 * (d2 - d1)) * std::sin(0.5 * (d2 - d1)) +
        std::cos(d1) * std::cos(d2) * std::sin(0.5 * (ra2 - ra1)) * std::sin(0.5 * (ra2 - ra1));
    return 2.0 * std::asin(std::sqrt(std::min(1.0, h))) / DEG;
}

// The events of one planet, comet or asteroid over [from, to):
// conjunctions and oppositions as zeros of its longitude less the Sun's
// (less 180 degrees), stations, greatest elongations and (a comet or
// asteroid) closest approaches as extrema among three samples, refined as
// zeros of the rates.  A planet is sampled every day; a comet or asteroid
// at a step that shortens as it nears the Earth (MINOR_FAR_AU).
class PlanetSearch {
   public:
    // name: the object's name in the events found (outlives them).
    PlanetSearch(const Sky &sky, unsigned kinds, const velkar_object &planet, const char *name,
                 bool inner, double from, double to)
        : sky_(sky),
          kinds_(kinds),
          name_(name),
          inner_(inner),
          minor_(planet.type == VELKAR_OBJECT_ORBIT),
          from_(from),
          to_(to),
          planet_(planet) {}

    int run(std::vector<Found> &out) {
        PlanetSample older, prev, cur;
        if (int rc = sample(from_ - PLANET_STEP_DAYS, nullptr, older)) return rc;
        if (int rc = sample(from_, &older, prev)) return rc;
        // The sampling ends at the first sample a day or more beyond to_
        // (a comet's or asteroid's shorter steps stop at that day).
        const double last = to_ + PLANET_STEP_DAYS;
        while (prev.t < last) {
            const double next = prev.t + step(prev);
            if (int rc = sample(minor_ ? std::min(next, last) : next, &prev, cur)) return rc;
            if (int rc = crossings(prev, cur, out)) return rc;
            if (int rc = extrema(older, prev, cur, out)) return rc;
            older = prev;
            prev = cur;
        }
        return 0;
    }

   private:
    const Sky &sky_;
    unsigned kinds_;
    const char *name_;
    bool inner_;
    bool minor_;
    double from_, to_;
    velkar_object planet_{};

    // The step after sample s: a day, or for a comet or asteroid nearer
    // than MINOR_FAR_AU its distance's share of a day.
    double step(const PlanetSample &s) const {
        if (!minor_) return PLANET_STEP_DAYS;
        return PLANET_STEP_DAYS * std::min(1.0, s.au / MINOR_FAR_AU);
    }

    // The half span of the rates' central differences: a tenth of the
    // step at the least.
    double half_span(double t) const {
        if (!minor_) return PLANET_RATE_HALF_SPAN_DAYS;
        PlanetSample s;
        s.au = MINOR_FAR_AU;
        if (sample(t, nullptr, s) != 0) return PLANET_RATE_HALF_SPAN_DAYS;
        return std::min(PLANET_RATE_HALF_SPAN_DAYS, 0.1 * step(s));
    }

    int sample(double jd_tt, const PlanetSample *before, PlanetSample &s) const {
        velkar_instant t;
        velkar_place sp, pp;
        if (int rc = sky_.instant(jd_tt, t)) return rc;
        if (int rc = sky_.place(t, sky_.sun, sp)) return rc;
        if (int rc = sky_.place(t, planet_, pp)) return rc;
        const double ls =
            velkar::almanac::ecliptic_longitude(sp.ra_hours, sp.dec_degrees, t.jd_tdb);
        const double lp =
            velkar::almanac::ecliptic_longitude(pp.ra_hours, pp.dec_degrees, t.jd_tdb);
        s.t = jd_tt;
        s.minus_sun = wrap_180(lp - ls);
        s.longitude = before ? before->longitude + wrap_180(lp - before->longitude) : lp;
        s.from_sun = separation(sp, pp);
        s.nearer = pp.distance_au < sp.distance_au;
        s.au = pp.distance_au;
        if (minor_ && s.au < MINOR_NEAREST_AU) {
            put_msg(std::string(name_) + ": comes within 0.01 AU of the Earth near TT JD " +
                        std::to_string(jd_tt) +
                        "; its events there come closer together than the search resolves",
                    sky_.msg, sky_.msg_size);
            return VELKAR_ALMANAC_E_COMPUTE;
        }
        return 0;
    }

    void keep(int kind, double t, std::vector<Found> &out, double elongation = NOT_KNOWN,
              double au = NOT_KNOWN) const {
        if (t >= from_ && t < to_ && (kinds_ & bit(kind))) {
            Found f{kind, t, NOT_KNOWN, name_, elongation};
            f.au = au;
            out.push_back(f);
        }
    }

    // A conjunction or opposition between two samples: the difference of
    // longitudes (shifted by 180 degrees for an opposition) changes sign
    // without wrapping.
    int crossings(const PlanetSample &a, const PlanetSample &b, std::vector<Found> &out) const {
        for (const double target : {0.0, 180.0}) {
            if (inner_ && target != 0.0) continue;
            const double fa = wrap_180(a.minus_sun - target), fb = wrap_180(b.minus_sun - target);
            if ((fa < 0.0) == (fb < 0.0) || std::fabs(fa - fb) > 90.0) continue;
            auto f = [&](double t, double &v) {
                PlanetSample s;
                if (int rc = sample(t, nullptr, s)) return rc;
                v = wrap_180(s.minus_sun - target);
                return 0;
            };
            double root = 0;
            if (int rc = refine(f, a.t, b.t, fa, fb, root)) return rc;
            int kind = target != 0.0 ? VELKAR_SKY_OPPOSITION : VELKAR_SKY_CONJUNCTION;
            if (inner_) {
                PlanetSample s;
                if (int rc = sample(root, nullptr, s)) return rc;
                kind = s.nearer ? VELKAR_SKY_INFERIOR_CONJUNCTION : VELKAR_SKY_SUPERIOR_CONJUNCTION;
            }
            keep(kind, root, out);
        }
        return 0;
    }

    // What a rate is taken of.
    enum class Of { longitude, from_sun, distance };

    // The rate, a day, of the longitude, the angle from the Sun or the
    // geocentric distance, by a central difference over h either side.
    int rate(double t, double h, Of of, double &v) const {
        PlanetSample a, b;
        if (int rc = sample(t - h, nullptr, a)) return rc;
        if (int rc = sample(t + h, &a, b)) return rc;
        const double d = of == Of::from_sun   ? b.from_sun - a.from_sun
                         : of == Of::distance ? b.au - a.au
                                              : b.longitude - a.longitude;
        v = d / (2.0 * h);
        return 0;
    }

    // The zero of the rate between a and b, the middle sample m the extreme.
    int extreme(const PlanetSample &a, const PlanetSample &m, const PlanetSample &b, Of of,
                double &root) const {
        const double h = half_span(m.t);
        auto f = [&](double t, double &v) { return rate(t, h, of, v); };
        double ra = 0, rm = 0, rb = 0;
        if (int rc = f(a.t, ra)) return rc;
        if (int rc = f(m.t, rm)) return rc;
        if (int rc = f(b.t, rb)) return rc;
        root = m.t;
        if ((ra < 0.0) != (rm < 0.0)) return refine(f, a.t, m.t, ra, rm, root);
        if ((rm < 0.0) != (rb < 0.0) || rb == 0.0) return refine(f, m.t, b.t, rm, rb, root);
        return 0;
    }

    int extrema(const PlanetSample &a, const PlanetSample &m, const PlanetSample &b,
                std::vector<Found> &out) const {
        const bool top = m.longitude > a.longitude && m.longitude >= b.longitude;
        const bool bottom = m.longitude < a.longitude && m.longitude <= b.longitude;
        double root = 0;
        if (top || bottom) {
            if (int rc = extreme(a, m, b, Of::longitude, root)) return rc;
            keep(top ? VELKAR_SKY_STATIONARY_RETROGRADE : VELKAR_SKY_STATIONARY_DIRECT, root, out);
        }
        if (minor_ && (kinds_ & bit(VELKAR_SKY_CLOSEST_APPROACH)) && m.au < a.au && m.au <= b.au) {
            if (int rc = extreme(a, m, b, Of::distance, root)) return rc;
            PlanetSample s;
            if (int rc = sample(root, nullptr, s)) return rc;
            keep(VELKAR_SKY_CLOSEST_APPROACH, root, out, NOT_KNOWN, s.au);
        }
        if (inner_ && m.from_sun > a.from_sun && m.from_sun >= b.from_sun) {
            if (int rc = extreme(a, m, b, Of::from_sun, root)) return rc;
            PlanetSample s;
            if (int rc = sample(root, nullptr, s)) return rc;
            keep(s.minus_sun > 0.0 ? VELKAR_SKY_GREATEST_ELONGATION_EAST
                                   : VELKAR_SKY_GREATEST_ELONGATION_WEST,
                 root, out, s.from_sun);
        }
        return 0;
    }
};

// The planets' events of the kinds asked for over [from, to), in time
// order.
int planet_events(const Sky &sky, unsigned kinds, double from, double to, std::vector<Found> &out) {
    velkar_object planet;
    for (const char *name : INNER_PLANETS) {
        if (velkar_almanac_object_by_name(name, &planet, sky.msg, sky.msg_size) != 0)
            return VELKAR_ALMANAC_E_COMPUTE;
        if (int rc = PlanetSearch(sky, kinds, planet, name, true, from, to).run(out)) return rc;
    }
    constexpr unsigned OUTER_KINDS = bit(VELKAR_SKY_OPPOSITION) | bit(VELKAR_SKY_CONJUNCTION) |
                                     bit(VELKAR_SKY_STATIONARY_RETROGRADE) |
                                     bit(VELKAR_SKY_STATIONARY_DIRECT);
    if (kinds & OUTER_KINDS)
        for (const char *name : OUTER_PLANETS) {
            if (velkar_almanac_object_by_name(name, &planet, sky.msg, sky.msg_size) != 0)
                return VELKAR_ALMANAC_E_COMPUTE;
            if (int rc = PlanetSearch(sky, kinds, planet, name, false, from, to).run(out))
                return rc;
        }
    std::stable_sort(out.begin(), out.end(),
                     [](const Found &x, const Found &y) { return x.jd_tt < y.jd_tt; });
    return 0;
}

// The perihelia of one comet or asteroid over [from, to): on its two-body
// orbit the elements' tp and, for an ellipse, tp plus whole periods.
void perihelia(const velkar_object &obj, unsigned kinds, double from, double to,
               std::vector<Found> &out) {
    constexpr double GAUSS_K = 0.01720209895;  // radians a day, AU^1.5
    if (!(kinds & bit(VELKAR_SKY_PERIHELION))) return;
    const velkar_orbit &o = obj.minor.orbit;
    if (!std::isfinite(o.tp) || !(o.q > 0.0)) return;
    Found f{VELKAR_SKY_PERIHELION, o.tp, NOT_KNOWN, obj.name};
    f.au = o.q;
    if (!(o.e < 1.0)) {
        if (o.tp >= from && o.tp < to) out.push_back(f);
        return;
    }
    const double a = o.q / (1.0 - o.e);
    const double period = 2.0 * PI * a * std::sqrt(a) / GAUSS_K;
    for (double k = std::ceil((from - o.tp) / period); o.tp + k * period < to; k += 1.0) {
        f.jd_tt = o.tp + k * period;
        if (f.jd_tt >= from) out.push_back(f);
    }
}

// The occultations seen from site over [from, to), merged into found
// (kept in time order); their details stay in occ.
int occultation_events(const Sky &sky, const site_info *site, double mag_limit, unsigned kinds,
                       double from, double to, velkar::almanac::Occultations &occ,
                       std::vector<Found> &found) {
    const velkar::almanac::OccultationQuery q{sky.alm,   sky.ov,  site,        mag_limit,
                                              from,      to,      kinds,       sky.eph,
                                              sky.image, sky.msg, sky.msg_size};
    if (int rc = velkar::almanac::find_occultations(q, occ)) return rc;
    for (const velkar::almanac::OccultationContact &c : occ.contacts) {
        Found f{c.kind, c.jd_tt, NOT_KNOWN, c.object};
        f.occultation = &c.detail;
        found.push_back(f);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Found &x, const Found &y) { return x.jd_tt < y.jd_tt; });
    return 0;
}

// VELKAR_ALMANAC_E_ARGUMENT, msg saying why, for a span of the event
// search that is not two finite dates in order at most 200 years apart.
int span_refused(double from, double to, char *msg, size_t msg_size) {
    if (!std::isfinite(from) || !std::isfinite(to) || to < from) {
        put_msg("the span of the event search is not two finite dates in order", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (to - from > MAX_SPAN_DAYS) {
        put_msg("the span of the event search is longer than 200 years", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    return 0;
}

bool fill_objects(Sky &sky) {
    return velkar_almanac_object_by_name("Sun", &sky.sun, nullptr, 0) == 0 &&
           velkar_almanac_object_by_name("Moon", &sky.moon, nullptr, 0) == 0;
}

}  // namespace

namespace velkar::almanac {

double ecliptic_longitude(double ra_hours, double dec_degrees, double jd_tdb) {
    double mean_obl = 0, true_obl = 0, eq_eq = 0, dpsi = 0, deps = 0;
    earthtilt(jd_tdb, &mean_obl, &true_obl, &eq_eq, &dpsi, &deps);
    const double e = true_obl * DEG, a = ra_hours * 15.0 * DEG, d = dec_degrees * DEG;
    const double x = std::cos(d) * std::cos(a), y = std::cos(d) * std::sin(a), z = std::sin(d);
    return std::atan2(y * std::cos(e) + z * std::sin(e), x) / DEG;
}

int last_new_moon(const velkar_instant &t, velkar_ephem *eph, JPLEphemType *image, double &jd_tt,
                  char *msg, size_t msg_size) {
    // A synodic month is at most 29.9 days; a new Moon in the last
    // 90 seconds after the instant (the rounding of published times) counts
    // as at the instant.
    constexpr double LOOK_BACK = 30.0, LOOK_AHEAD = 1e-3;
    Sky sky{nullptr, nullptr, &t, eph, image, msg, msg_size};
    jd_tt = NOT_KNOWN;
    if (!fill_objects(sky)) return VELKAR_ALMANAC_E_COMPUTE;
    Search search(sky, bit(VELKAR_SKY_NEW_MOON), t.jd_tt - LOOK_BACK, t.jd_tt + LOOK_AHEAD);
    return search.run([&](const Found &f) {
        jd_tt = std::min(f.jd_tt, t.jd_tt);
        return true;
    });
}

}  // namespace velkar::almanac

extern "C" {

const char *velkar_almanac_sky_event_name(int kind) {
    return kind >= 0 && kind < VELKAR_SKY_EVENT_KINDS ? KINDS[kind].name : nullptr;
}

const char *velkar_almanac_sky_event_object(int kind) {
    return kind >= 0 && kind < VELKAR_SKY_EVENT_KINDS ? KINDS[kind].object : nullptr;
}

unsigned velkar_almanac_sky_event_mask(const char *name) {
    if (!name) return 0;
    for (int k = 0; k < VELKAR_SKY_EVENT_KINDS; ++k)
        if (KINDS[k].name && std::strcmp(name, KINDS[k].name) == 0) return bit(k);
    for (const Group &g : GROUPS)
        if (std::strcmp(name, g.name) == 0) return g.mask;
    return 0;
}

int velkar_almanac_sky_kinds_for_site(unsigned kinds, const char *list, int with_site,
                                      unsigned *out) {
    if (!out) return VELKAR_ALMANAC_E_ARGUMENT;
    if (with_site || !(kinds & VELKAR_SKY_OCCULTATIONS)) {
        *out = kinds;
        return 0;
    }
    const std::string words = std::string(",") + (list ? list : "") + ",";
    for (const char *w : {"occultations", "occultation_disappearance", "occultation_reappearance"})
        if (words.find(std::string(",") + w + ",") != std::string::npos)
            return VELKAR_ALMANAC_E_ARGUMENT;
    *out = kinds & ~static_cast<unsigned>(VELKAR_SKY_OCCULTATIONS);
    return 0;
}

int velkar_almanac_sky_events(const velkar_almanac *alm, const velkar_eop_override *ov,
                              double jd_tt_from, double jd_tt_to, unsigned kinds, velkar_ephem *eph,
                              JPLEphemType *image, velkar_sky_event_fn fn, void *user, char *msg,
                              size_t msg_size) {
    return velkar_almanac_sky_events_at(alm, ov, nullptr, NOT_KNOWN, jd_tt_from, jd_tt_to, kinds,
                                        eph, image, fn, user, msg, msg_size);
}

int velkar_almanac_sky_events_at(const velkar_almanac *alm, const velkar_eop_override *ov,
                                 const site_info *site, double star_mag_limit, double jd_tt_from,
                                 double jd_tt_to, unsigned kinds, velkar_ephem *eph,
                                 JPLEphemType *image, velkar_sky_event_fn fn, void *user, char *msg,
                                 size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!alm || !fn) {
        put_msg("velkar_almanac_sky_events: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (int rc = span_refused(jd_tt_from, jd_tt_to, msg, msg_size)) return rc;
    if (kinds == 0 || (kinds & ~ALL_KINDS) != 0) {
        put_msg("no kind of event, or an unknown one, asked for", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if ((kinds & VELKAR_SKY_OCCULTATIONS) && !site) {
        put_msg("occultations need a site", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (site && !(std::isfinite(site->latitude) && std::fabs(site->latitude) <= 90.0 &&
                  std::isfinite(site->longitude) && std::fabs(site->longitude) <= 360.0 &&
                  std::isfinite(site->height) && std::fabs(site->height) < 1e5)) {
        put_msg("the site of the event search is not a latitude, longitude and height on the Earth",
                msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    // Perihelia and closest approaches belong to comets and asteroids
    // (velkar_almanac_minor_events): none here.
    kinds &= ~(bit(VELKAR_SKY_PERIHELION) | bit(VELKAR_SKY_CLOSEST_APPROACH));
    if (!kinds) return 0;
    Sky sky{alm, ov, nullptr, eph, image, msg, msg_size};
    sky.site = site;
    if (!fill_objects(sky)) return VELKAR_ALMANAC_E_COMPUTE;
    // The planets' events and the occultations of the whole span are found
    // first and merged into the stream of the others in time order.
    std::vector<Found> planets;
    if (kinds & VELKAR_SKY_PLANETS)
        if (int rc = planet_events(sky, kinds, jd_tt_from, jd_tt_to, planets)) return rc;
    velkar::almanac::Occultations occultations;
    if (kinds & VELKAR_SKY_OCCULTATIONS)
        if (int rc = occultation_events(sky, site, star_mag_limit, kinds, jd_tt_from, jd_tt_to,
                                        occultations, planets))
            return rc;
    size_t next_planet = 0;
    int failed = 0;
    bool stopped = false;
    auto pass = [&](const Found &f) {
        velkar_sky_event ev{f.kind,
                            f.jd_tt,
                            NOT_KNOWN,
                            f.km,
                            f.object,
                            f.elongation,
                            f.has_eclipse ? &f.eclipse : nullptr,
                            f.occultation,
                            f.au};
        velkar_instant t;
        if ((failed = sky.instant(f.jd_tt, t))) return false;
        ev.jd_utc = t.jd_utc;
        stopped = fn(&ev, user) != 0;
        return !stopped;
    };
    auto pass_planets_before = [&](double jd_tt) {
        for (; next_planet < planets.size() && planets[next_planet].jd_tt < jd_tt; ++next_planet)
            if (!pass(planets[next_planet])) return false;
        return true;
    };
    int rc = 0;
    constexpr unsigned FOUND_FIRST = VELKAR_SKY_PLANETS | VELKAR_SKY_OCCULTATIONS;
    if (kinds & ~FOUND_FIRST) {
        Search search(sky, kinds & ~FOUND_FIRST, jd_tt_from, jd_tt_to);
        rc = search.run([&](const Found &f) { return pass_planets_before(f.jd_tt) && pass(f); });
    }
    if (!rc && !failed && !stopped) pass_planets_before(std::numeric_limits<double>::infinity());
    if (rc || failed) return rc ? rc : failed;
    put_msg("", msg, msg_size);  // warnings of the instants are the caller's own
    return 0;
}

int velkar_almanac_minor_events(const velkar_almanac *alm, const velkar_eop_override *ov,
                                const velkar_minor_body *bodies, size_t n, double jd_tt_from,
                                double jd_tt_to, unsigned kinds, velkar_ephem *eph,
                                JPLEphemType *image, velkar_sky_event_fn fn, void *user, char *msg,
                                size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!alm || !bodies || !fn || n == 0) {
        put_msg("velkar_almanac_minor_events: null argument or no body", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (int rc = span_refused(jd_tt_from, jd_tt_to, msg, msg_size)) return rc;
    kinds &= VELKAR_SKY_MINOR;
    if (!kinds) {
        put_msg("no kind of event a comet or asteroid has asked for", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    Sky sky{alm, ov, nullptr, eph, image, msg, msg_size};
    if (!fill_objects(sky)) return VELKAR_ALMANAC_E_COMPUTE;
    // The objects hold the names the events point to.
    std::vector<velkar_object> objs(n);
    std::vector<Found> found;
    for (size_t k = 0; k < n; ++k) {
        velkar_almanac_object_from_minor(&bodies[k], &objs[k]);
        if (int rc = PlanetSearch(sky, kinds, objs[k], objs[k].name, false, jd_tt_from, jd_tt_to)
                         .run(found)) {
            const std::string why = msg && msg_size ? msg : "";
            if (why.rfind(objs[k].name, 0) != 0)
                put_msg(std::string(objs[k].name) + ": " + why, msg, msg_size);
            return rc;
        }
        perihelia(objs[k], kinds, jd_tt_from, jd_tt_to, found);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Found &x, const Found &y) { return x.jd_tt < y.jd_tt; });
    for (const Found &f : found) {
        velkar_instant t;
        if (int rc = sky.instant(f.jd_tt, t)) return rc;
        const velkar_sky_event ev{f.kind,       f.jd_tt, t.jd_utc, f.km, f.object,
                                  f.elongation, nullptr, nullptr,  f.au};
        if (fn(&ev, user) != 0) break;
    }
    put_msg("", msg, msg_size);
    return 0;
}

}  // extern "C"
