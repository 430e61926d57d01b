// The light path under the modern models, as the IERS Conventions 2010
// (chapter 7) and the IAU 2006/2000A pipeline have it: the light time
// converged to the nanosecond with the retarded date carried as the date
// and an offset, light deflection by the Sun, Jupiter, Saturn and (for an
// observer on its surface) the Earth, each taken where the light passed
// it, and the units of the ephemeris file itself.  The classic models keep
// light_time.h's loop and light_path.h's deflection by the Sun alone.
//
// The deflection is a template in T, a double for one object or Lanes<N>
// (math/lanes.h) for one object in each lane, as in light_path.h: the
// one-object places and the batch rows go through the same operations.
// Internal to the library.
#ifndef VELKAR_PLACES_MODERN_PATH_H
#define VELKAR_PLACES_MODERN_PATH_H

#include <cmath>

#include "ephemeris/ephemeris.h"
#include "ephemeris/registry.h"
#include "math/lanes.h"
#include "places/light_path.h"
#include "velkar.h"

namespace velkar_places {

// Kilometres per AU of the registered ephemeris (the file's own constant),
// or the library's KMAU where no image is registered.
inline double ephemeris_km_per_au() {
    const JPLEphemType *img = velkar::ephemeris::registered_image();
    return img != nullptr && img->kmPerAU > 0.0 ? img->kmPerAU : KMAU;
}

// The speed of light (299792.458 km/s, exact) in the ephemeris's AU: days
// of light time per AU.
// (Always inlined: the units built for an instruction set of their own
// take it, and must not leave a copy for the linker to share.)
VELKAR_ALWAYS_INLINE double light_days_per_au(double km_per_au) {
    return km_per_au / (299792.458 * 86400.0);
}

// The deflecting bodies: their body numbers, masses as fractions of the
// Sun's (IAU 2009 system of constants: Jupiter and Saturn with their
// satellites, the Earth without the Moon) and equatorial radii (km).
struct DeflectingBody {
    short number;
    double mass;
    double radius_km;
};
constexpr DeflectingBody SUN_DEFLECTS{10, 1.0, 696000.0};
constexpr DeflectingBody JUPITER_DEFLECTS{5, 1.0 / 1047.348644, 71492.0};
constexpr DeflectingBody SATURN_DEFLECTS{6, 1.0 / 3497.9018, 60268.0};
constexpr DeflectingBody EARTH_DEFLECTS{3, 1.0 / 332946.0487, 6378.137};

// One deflecting body at the date of the place.
struct Deflector {
    double v[3];      // the observer relative to the body, AU
    double vel[3];    // the body's barycentric velocity, AU/day
    double strength;  // its Schwarzschild radius, AU
    double radius;    // its radius, AU
};

// The bodies that deflect the light of one place.
struct Deflectors {
    int n;
    double days_per_au;  // light time per AU
    Deflector d[4];
};

// One deflecting body with its vectors in lanes (a date in each lane, as
// the batch places have them); the strength and the radius are the same in
// every lane.
template <typename T>
struct DeflectorOf {
    math::Vec3<T> v, vel;
    double strength, radius;
};

// The deflecting bodies of one place in each lane: the same bodies in
// every lane, each lane with its own vectors.
template <typename T>
struct DeflectorsOf {
    int n;
    double days_per_au;
    DeflectorOf<T> d[4];
};

// Deflection of the direction p (unit vector from the observer) by body b.
// The body is moved back along its velocity to where it was when the light
// passed it (the time since then from the projection of the body-to-
// observer vector on the line of sight; none for a body behind the
// observer).  With FINITE the object is at g (relative to the observer,
// AU) and the direction q from the body to it is taken as it is; otherwise
// the object is at infinity and q = p.  The deflection (IERS Conventions
// 2010, eq. 7.65 with 7.64 for the finite distance)
//   p' = p + (2GM/c^2 / |e|) (p x (e x q)) / (1 + q.e),
// e the unit vector from the body to the observer, grows without bound
// toward the body's centre: 1 + q.e is held at its value at the body's limb,
// (R/|e|)^2 / 2, for light that would pass within the body.
template <bool FINITE, typename T>
VELKAR_ALWAYS_INLINE math::Vec3<T> deflect_by(const math::Vec3<T> &p, const math::Vec3<T> &g,
                                              const DeflectorOf<T> &b, double days_per_au) {
    using math::splat;
    const math::Vec3<T> &v = b.v;
    T dt = ((p.x * v.x + p.y * v.y) + p.z * v.z) * splat<T>(days_per_au);
    dt = math::pick(dt > splat<T>(0.0), splat<T>(0.0), dt);
    const math::Vec3<T> ev{v.x - dt * b.vel.x, v.y - dt * b.vel.y, v.z - dt * b.vel.z};
    // One division for the inverse distance, which every term then takes.
    const T inv_em = splat<T>(1.0) / math::norm(ev);
    const math::Vec3<T> e{ev.x * inv_em, ev.y * inv_em, ev.z * inv_em};
    math::Vec3<T> q = p;
    if constexpr (FINITE) {
        const math::Vec3<T> s{g.x + ev.x, g.y + ev.y, g.z + ev.z};
        const T inv_sm = splat<T>(1.0) / math::norm(s);
        q = math::Vec3<T>{s.x * inv_sm, s.y * inv_sm, s.z * inv_sm};
    }
    const T limb = splat<T>(b.radius) * inv_em;
    const T qe = math::larger(splat<T>(1.0) + ((q.x * e.x + q.y * e.y) + q.z * e.z),
                              splat<T>(0.5) * (limb * limb));
    const T w = (splat<T>(b.strength) * inv_em) / qe;
    // p x (e x q) = e (p.q) - q (p.e)
    const T pq = (p.x * q.x + p.y * q.y) + p.z * q.z;
    const T pe = (p.x * e.x + p.y * e.y) + p.z * e.z;
    return math::Vec3<T>{p.x + w * (e.x * pq - q.x * pe), p.y + w * (e.y * pq - q.y * pe),
                         p.z + w * (e.z * pq - q.z * pe)};
}

// The same for a body given in doubles: for one object, or in lanes the
// same body for every lane (the stars of one date).
template <bool FINITE, typename T>
VELKAR_ALWAYS_INLINE math::Vec3<T> deflect_by(const math::Vec3<T> &p, const math::Vec3<T> &g,
                                              const Deflector &b, double days_per_au) {
    return deflect_by<FINITE>(
        p, g, DeflectorOf<T>{math::vec3_of<T>(b.v), math::vec3_of<T>(b.vel), b.strength, b.radius},
        days_per_au);
}

// The object at g (relative to the observer, AU) deflected by every body
// of the set (Deflectors, or DeflectorsOf<T>) in turn, at its own distance.
template <bool FINITE, typename T, typename Set>
VELKAR_ALWAYS_INLINE math::Vec3<T> deflect_all(const math::Vec3<T> &g, const Set &set) {
    const T mag = math::norm(g);
    const T inv_mag = math::splat<T>(1.0) / mag;
    math::Vec3<T> p{g.x * inv_mag, g.y * inv_mag, g.z * inv_mag};
    for (int i = 0; i < set.n; ++i) p = deflect_by<FINITE>(p, g, set.d[i], set.days_per_au);
    return math::Vec3<T>{p.x * mag, p.y * mag, p.z * mag};
}

// Adds body b (barycentric position pos and velocity vel at the date) to
// the set seen from the observer at observer_pos.
template <typename T>
VELKAR_ALWAYS_INLINE void add_deflector(DeflectorsOf<T> &set, const DeflectingBody &b,
                                        const math::Vec3<T> &pos, const math::Vec3<T> &vel,
                                        const math::Vec3<T> &observer_pos, double km_per_au) {
    DeflectorOf<T> &d = set.d[set.n++];
    d.v = math::Vec3<T>{observer_pos.x - pos.x, observer_pos.y - pos.y, observer_pos.z - pos.z};
    d.vel = vel;
    // 2GM/c^2 from the heliocentric gravitational constant GS, AU.
    d.strength = b.mass * (2.0 * GS / (299792458.0 * 299792458.0)) / (km_per_au * 1000.0);
    d.radius = b.radius_km / km_per_au;
}

// The barycentric positions of Jupiter and Saturn (pos[0], pos[1]) at TDB
// date tdb and their velocities (vel[0], vel[1]; from the derivative of
// the same Chebyshev series, one evaluation each),
// kept for the last date of the calling thread.  Status 0 or the
// ephemeris's.
short giant_planet_states(double tdb, double pos[2][3], double vel[2][3]);

// The same at four TDB dates side by side: pos[l], vel[l] what
// giant_planet_states(tdb[l]) gives, the cache left as the last date
// leaves it; false (outputs unspecified) where the ephemeris cannot serve
// one of them.
bool giant_planet_states4(const double tdb[4], double pos[4][2][3], double vel[4][2][3]);

// The deflecting bodies of a place: the Sun, Jupiter and Saturn, and the
// Earth when the observer at observer_pos (barycentric, AU) is at a site on
// it.  The Sun's and the Earth's states come from the Earth's barycentric
// (e_pos, e_vel) and heliocentric (e_helio, e_hvel) states, Jupiter's and
// Saturn's are giant_pos, giant_vel (giant_planet_states); the body
// numbered source, whose light it is, is left out; km_per_au the AU of
// the ephemeris (ephemeris_km_per_au).  In lanes, each lane with the
// vectors of its own place.
template <typename T>
VELKAR_ALWAYS_INLINE void deflectors_of(const math::Vec3<T> &e_pos, const math::Vec3<T> &e_vel,
                                        const math::Vec3<T> &e_helio, const math::Vec3<T> &e_hvel,
                                        const math::Vec3<T> giant_pos[2],
                                        const math::Vec3<T> giant_vel[2],
                                        const math::Vec3<T> &observer_pos, bool at_site,
                                        short source, double km_per_au, DeflectorsOf<T> &set) {
    set.n = 0;
    set.days_per_au = light_days_per_au(km_per_au);
    if (source != SUN_DEFLECTS.number) {
        const math::Vec3<T> sun_pos{e_pos.x - e_helio.x, e_pos.y - e_helio.y, e_pos.z - e_helio.z};
        const math::Vec3<T> sun_vel{e_vel.x - e_hvel.x, e_vel.y - e_hvel.y, e_vel.z - e_hvel.z};
        add_deflector(set, SUN_DEFLECTS, sun_pos, sun_vel, observer_pos, km_per_au);
    }
    const DeflectingBody giants[2] = {JUPITER_DEFLECTS, SATURN_DEFLECTS};
    for (int b = 0; b < 2; ++b)
        if (source != giants[b].number)
            add_deflector(set, giants[b], giant_pos[b], giant_vel[b], observer_pos, km_per_au);
    if (at_site) add_deflector(set, EARTH_DEFLECTS, e_pos, e_vel, observer_pos, km_per_au);
}

// The same for one place, with vectors of doubles (and by default the AU
// of the registered ephemeris).
inline void deflectors_of(const double e_pos[3], const double e_vel[3], const double e_helio[3],
                          const double e_hvel[3], const double giant_pos[2][3],
                          const double giant_vel[2][3], const double observer_pos[3], bool at_site,
                          short source, Deflectors &set, double km_per_au = ephemeris_km_per_au()) {
    using V = math::Vec3<double>;
    const V pos[2] = {math::vec3_of<double>(giant_pos[0]), math::vec3_of<double>(giant_pos[1])};
    const V vel[2] = {math::vec3_of<double>(giant_vel[0]), math::vec3_of<double>(giant_vel[1])};
    DeflectorsOf<double> s;
    deflectors_of(math::vec3_of<double>(e_pos), math::vec3_of<double>(e_vel),
                  math::vec3_of<double>(e_helio), math::vec3_of<double>(e_hvel), pos, vel,
                  math::vec3_of<double>(observer_pos), at_site, source, km_per_au, s);
    set.n = s.n;
    set.days_per_au = s.days_per_au;
    for (int i = 0; i < s.n; ++i) {
        const DeflectorOf<double> &from = s.d[i];
        Deflector &to = set.d[i];
        to = Deflector{{from.v.x, from.v.y, from.v.z},
                       {from.vel.x, from.vel.y, from.vel.z},
                       from.strength,
                       from.radius};
    }
}

// The same at TDB date tdb, Jupiter and Saturn from the ephemeris.  Status
// 0, or the ephemeris's status for Jupiter or Saturn.
inline short deflectors_2006(double tdb, const double e_pos[3], const double e_vel[3],
                             const double e_helio[3], const double e_hvel[3],
                             const double observer_pos[3], bool at_site, short source,
                             Deflectors &set) {
    double pos[2][3], vel[2][3];
    const short s = giant_planet_states(tdb, pos, vel);
    if (s != VELKAR_STATUS_OK) return s;
    deflectors_of(e_pos, e_vel, e_helio, e_hvel, pos, vel, observer_pos, at_site, source, set);
    return VELKAR_STATUS_OK;
}

// The position of a star relative to the observer at obs (barycentric, AU)
// from its catalog vectors pos1, vel1 (AU, AU/day at T0): the space motion
// over interval days (the date less T0) plus the light time of the
// observer's offset from the barycentre along the line of sight (the
// Roemer delay, as the IERS/ERFA pipeline has it), then the shift of
// origin.
template <typename T>
VELKAR_ALWAYS_INLINE math::Vec3<T> star_from_observer_2006(const math::Vec3<T> &pos1,
                                                           const math::Vec3<T> &vel1,
                                                           double interval, const double obs[3],
                                                           double days_per_au) {
    using math::splat;
    const math::Vec3<T> o = math::vec3_of<T>(obs);
    const T roemer =
        (((pos1.x * o.x + pos1.y * o.y) + pos1.z * o.z) / math::norm(pos1)) * splat<T>(days_per_au);
    return star_from_observer(pos1, vel1, splat<T>(interval) + roemer, obs);
}

// A two-part date tt1 + tt2 (days, any split, as ERFA takes dates) as the
// double nearest it, returned, and what that double drops, *low (exact:
// the two sum to tt1 + tt2).  One double of a Julian date resolves 40
// microseconds, which the Earth's rotation at a site turns into up to
// 0.3 mas of hour angle: the places take the date as the double and carry
// low to the rotation and, by the velocities, to the positions.
inline double split_date(double tt1, double tt2, double *low) {
    const double t = tt1 + tt2;
    const double b = t - tt1;
    *low = (tt1 - (t - b)) + (tt2 - b);
    return t;
}

// The Earth's barycentric (pos) and heliocentric (helio) positions moved
// by their velocities vel, hvel over low days (the part of a two-part date
// that one double drops): over 20 microseconds the Earth's acceleration
// moves it by 1e-12 m, so the first order holds the positions to far
// below a micrometre; left untouched for low = 0, the one-double date.
inline void advance_earth(double low, double pos[3], const double vel[3], double helio[3],
                          const double hvel[3]) {
    if (low == 0.0) return;
    for (int i = 0; i < 3; ++i) {
        pos[i] = pos[i] + vel[i] * low;
        helio[i] = helio[i] + hvel[i] * low;
    }
}

// The light time under the modern models is converged to this many days
// (about 9 ns: the Moon's retarded place then moves by less than a
// millimetre).  Each pass of the iteration multiplies the error of the
// light time by the body's barycentric radial speed over c, below 2e-4 for
// every body of the ephemeris (Mercury's 59 km/s at most) and taken as
// 1e-3: two successive light times that agree to LIGHT_TIME_STEP_2006 days
// leave the later one within 1e-3 of that, LIGHT_TIME_TOLERANCE_2006, and
// the iteration ends there, a pass sooner than a test on the tolerance
// itself would end it.
constexpr double LIGHT_TIME_TOLERANCE_2006 = 1e-13;
constexpr double LIGHT_TIME_STEP_2006 = 1e3 * LIGHT_TIME_TOLERANCE_2006;

// What one light-time iteration holds between its passes: the light time
// tau (days), the date of the next request r = tdb - tau, the body at the
// date tdb (geometric), at the first retarded date and at the last date
// asked (last).
struct LightTimeState {
    double tau, r, last;
    double geometric[3], first[3], p[3];
    double span;  // tdb less the first retarded date, days
};

// Starts the iteration from the body's position p at tdb seen from obs_pos:
// g the body relative to the observer; returns the geometric distance (AU).
inline double light_time_begin(LightTimeState &st, const double p[3], double tdb,
                               const double obs_pos[3], double days_per_au, double g[3]) {
    for (int i = 0; i < 3; ++i) {
        st.geometric[i] = p[i];
        g[i] = p[i] - obs_pos[i];
    }
    const double dis = norm3(g);
    st.tau = dis * days_per_au;
    st.r = tdb - st.tau;
    st.span = 0.0;
    return dis;
}

// One pass with the body's position p at st.r (pass counted from 0): the
// next light time; true when the iteration has converged.  Written so that
// a light time that is not a number goes on to the next pass, where the
// ephemeris refuses it.
inline bool light_time_step(LightTimeState &st, const double p[3], int pass, double tdb,
                            const double obs_pos[3], double days_per_au) {
    double g[3];
    for (int i = 0; i < 3; ++i) {
        st.p[i] = p[i];
        if (pass == 0) st.first[i] = p[i];
        g[i] = p[i] - obs_pos[i];
    }
    if (pass == 0) st.span = tdb - st.r;
    const double next = norm3(g) * days_per_au;
    const bool converged = std::fabs(next - st.tau) <= LIGHT_TIME_STEP_2006;
    st.tau = next;
    st.last = st.r;
    st.r = tdb - st.tau;
    return converged;
}

// Component i of the body's mean velocity between the first retarded date
// and tdb, AU/day; 0 for a body whose light time rounds to nothing.
inline double mean_velocity(const LightTimeState &st, int i) {
    return st.span > 0.0 ? (st.geometric[i] - st.first[i]) / st.span : 0.0;
}

// The end of the iteration: g the body relative to the observer at the
// retarded date tdb - tau, moved from the last position asked by the
// body's mean velocity between the first retarded date and tdb (over
// what separates the two dates, a few nanoseconds of the last step and the
// up to 20 microseconds that holding the date as one double drops: under
// 0.3 m for any body, known to far better than 1e-4 of itself); returns
// the light time of that place, days.  A body whose light time rounds to
// nothing stands still.  low: the date of the place is tdb + low (the part
// of a two-part date that one double drops, or 0), the body moved over it
// as well.
inline double light_time_end(const LightTimeState &st, double tdb, const double obs_pos[3],
                             double days_per_au, double g[3], double low = 0.0) {
    // tdb - last is exact (the two dates are within a factor of two).
    double moved = (tdb - st.last) - st.tau;
    if (low != 0.0) moved = moved + low;
    for (int i = 0; i < 3; ++i) g[i] = (st.p[i] + mean_velocity(st, i) * moved) - obs_pos[i];
    return norm3(g) * days_per_au;
}

// The geometric distance (AU) from the observer at obs_pos at the date
// tdb + low: the body at tdb moved over low by its mean velocity.
inline double geometric_distance(const LightTimeState &st, double low, const double obs_pos[3]) {
    double g[3];
    for (int i = 0; i < 3; ++i) g[i] = (st.geometric[i] + mean_velocity(st, i) * low) - obs_pos[i];
    return norm3(g);
}

// The body whose barycentric positions body gives (a provider as in
// body_path.h) seen from the observer at obs_pos (barycentric, AU) at TDB
// date tdb, its light time converged: g the body relative to the observer
// at the retarded date, *light_time in days, *dis the geometric distance
// (AU).  The retarded date is carried as tdb and the light time, the body
// moved to it from the last date asked (light_time_end; the date of the
// place tdb + low, as there).  Status 0, the provider's status, or
// VELKAR_STATUS_NO_LIGHT_TIME after max_passes passes without converging;
// *first_failed tells whether the first, geometric request failed (*dis
// is written only after it succeeds).
template <class Positions>
short light_time_2006(double tdb, Positions &body, const double obs_pos[3], int max_passes,
                      double g[3], double *light_time, double *dis, bool *first_failed,
                      double low = 0.0) {
    const double days_per_au = light_days_per_au(ephemeris_km_per_au());
    double p[3];
    short s = body(tdb, p);
    *first_failed = s != VELKAR_STATUS_OK;
    if (s != VELKAR_STATUS_OK) return s;
    LightTimeState st;
    *dis = light_time_begin(st, p, tdb, obs_pos, days_per_au, g);
    for (int pass = 0;; ++pass) {
        if (pass == max_passes) return VELKAR_STATUS_NO_LIGHT_TIME;
        s = body(st.r, p);
        if (s != VELKAR_STATUS_OK) return s;
        if (light_time_step(st, p, pass, tdb, obs_pos, days_per_au)) break;
    }
    *light_time = light_time_end(st, tdb, obs_pos, days_per_au, g, low);
    // The observer stands at the date tdb + low: so does the body of the
    // geometric distance.
    if (low != 0.0) *dis = geometric_distance(st, low, obs_pos);
    return VELKAR_STATUS_OK;
}

}  // namespace velkar_places

#endif
