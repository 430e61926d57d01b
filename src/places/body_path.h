// The place of a body at a finite distance, whatever gives its positions:
// a body of the ephemeris by number (the planet places) or a state the
// caller or the two-body motion supplies (the small-body places).  One
// light path for all of them: the positions come from a provider, a
// callable `short (double tdb, double pos[3])` giving the body's
// barycentric position at a TDB date (0, or a status with pos
// untouched).  Internal to the library.
#ifndef VELKAR_PLACES_BODY_PATH_H
#define VELKAR_PLACES_BODY_PATH_H

#include "earth_orientation/rotation.h"
#include "ephemeris/ephemeris.h"
#include "modern/modern.h"
#include "places/earth_state.h"
#include "places/light_time.h"
#include "places/modern_path.h"
#include "places/place_path.h"
#include "places/rotations.h"
#include "places/site.h"
#include "velkar.h"

namespace velkar_places {

// Which of ra, dec, dis a place zeroes on a failure at each stage (ra and
// dec are always zeroed).
struct ZeroDis {
    bool earth_state;  // the Earth state failed
    bool first;        // the body is refused, or its first position failed
    bool iteration;    // a later position failed or the iteration did not converge
};

// The planet places' rules, by kind of place (VELKAR_APPARENT ..
// VELKAR_LOCAL).
inline ZeroDis zero_of_place(int place) {
    constexpr ZeroDis RULES[5] = {{false, true, true},
                                  {false, false, false},
                                  {false, true, true},
                                  {true, true, true},
                                  {false, true, false}};
    return RULES[place];
}

inline Reach reach_of(int place) {
    constexpr Reach REACHES[5] = {APPARENT, VIRTUAL, ASTROMETRIC, APPARENT, VIRTUAL};
    return REACHES[place];
}

inline short fail_place(short status, bool zero_dis, double *ra, double *dec, double *dis) {
    *ra = 0.0;
    *dec = 0.0;
    if (zero_dis) *dis = 0.0;
    return status;
}

// Positions of the ephemeris body numbered number, placed through one hint
// over a place's requests.
struct EphemerisBody {
    short number;
    velkar_jpl::DateHint hint{};
    short operator()(double tdb, double pos[3]) {
        return velkar_jpl::body_position(tdb, number, pos, hint);
    }
};

// What the date of a place gives every body: fetched by the calling
// thread before the rows of a batch, so that the rows read no setting
// and no cache of their own.
struct DatePieces {
    short bodies_status;  // of the deflecting bodies (modern, not astrometric)
    Deflectors bodies;    // none of them left out
    velkar_orient::Rotation bpn, prec, nut;
};

// The date of a place: the Earth's states and the observer's.
struct BodyDate {
    bool modern, at_site;
    Reach reach;
    double tdb;
    // The part of a two-part date that the double tdb drops (0 for a date
    // of one double); read by the modern models alone, the Earth and the
    // observer already moved over it.
    double low;
    double e_pos[3], e_vel[3], e_helio[3], e_hvel[3];
    double obs_pos[3], obs_vel[3], obs_helio[3];
    // Null: the deflecting bodies and rotations are fetched once the light
    // time is had, as the one-date places do.
    const DatePieces *pieces;
};

// Fills d for TT date tjd (+ low, read by the modern models alone) as the
// planet places find it: the Earth state through get_earth's cache for a
// site, the geocentric places' own otherwise, then the observer.  The
// model choice is read here once.  Status 0 or the Earth state's.
inline short body_date(double tjd, const body *earth, bool at_site, double delta_t,
                       const site_info *location, Reach reach, BodyDate &d, double low = 0.0) {
    d.modern = velkar_modern::modern_model();
    d.at_site = at_site;
    d.reach = reach;
    d.pieces = nullptr;
    d.low = d.modern ? low : 0.0;
    const short es = at_site
                         ? get_earth(tjd, earth, &d.tdb, d.e_pos, d.e_vel, d.e_helio, d.e_hvel)
                         : earth_state(tjd, earth, &d.tdb, d.e_pos, d.e_vel, d.e_helio, d.e_hvel);
    if (es != VELKAR_STATUS_OK) return es;
    if (d.modern) advance_earth(d.low, d.e_pos, d.e_vel, d.e_helio, d.e_hvel);
    observer_of(d.modern, at_site, tjd, d.tdb, delta_t, location, d.e_pos, d.e_vel, d.e_helio,
                d.obs_pos, d.obs_vel, d.obs_helio, d.low);
    return VELKAR_STATUS_OK;
}

// The pieces of d's date, from the calling thread's caches, as the
// one-date place fetches them; the deflecting bodies leave none out.
inline void fetch_pieces(const BodyDate &d, DatePieces &p) {
    p.bodies_status = VELKAR_STATUS_OK;
    p.bodies = Deflectors{};
    if (d.modern && d.reach != ASTROMETRIC)
        p.bodies_status = deflectors_2006(d.tdb, d.e_pos, d.e_vel, d.e_helio, d.e_hvel, d.obs_pos,
                                          d.at_site, 0, p.bodies);
    if (d.reach == APPARENT) {
        if (d.modern) {
            p.bpn = velkar_modern::bpn_rotation(d.tdb);
        } else {
            p.prec = precession_from_t0(d.tdb);
            p.nut = nutation_to_true(d.tdb);
        }
    }
}

// The classic light time: the body at the retarded date seen from the
// observer at tdb, iterated until two retarded dates agree to
// LIGHT_TIME_TOLERANCE.  g, *light_time as light_time_2006, *dis the
// geometric distance; status 0, the provider's, or
// VELKAR_STATUS_NO_LIGHT_TIME; *first_failed as for light_time_2006.
template <class Positions>
short light_time_classic(double tdb, Positions &body, const double obs_pos[3], double g[3],
                         double *light_time, double *dis, bool *first_failed) {
    // Only the body's barycentric position is needed, never its velocity.
    double p[3];
    short s = body(tdb, p);
    *first_failed = s != VELKAR_STATUS_OK;
    if (s != VELKAR_STATUS_OK) return s;
    double r = light_time_start(p, obs_pos, tdb, g, light_time);
    *dis = C * *light_time;
    for (int pass = 0;; ++pass) {
        if (pass == LIGHT_TIME_MAX_PASSES) return VELKAR_STATUS_NO_LIGHT_TIME;
        s = body(r, p);
        if (s != VELKAR_STATUS_OK) return s;
        if (light_time_pass(p, obs_pos, tdb, &r, g, light_time)) return VELKAR_STATUS_OK;
    }
}

// The place of the body whose positions body gives, at d's date, under
// d's model: ra, dec and dis (and the statuses and zeroing of zero) as
// the planet places.  own_number is the body's number in the ephemeris,
// left out of the deflecting bodies (0: none).
template <class Positions>
short body_place(const BodyDate &d, Positions &body, short own_number, ZeroDis zero, double *ra,
                 double *dec, double *dis) {
    double g[3], t;
    bool first_failed = false;
    const short s = d.modern
                        ? light_time_2006(d.tdb, body, d.obs_pos, LIGHT_TIME_MAX_PASSES, g, &t, dis,
                                          &first_failed, d.low)
                        : light_time_classic(d.tdb, body, d.obs_pos, g, &t, dis, &first_failed);
    if (s == VELKAR_STATUS_NO_LIGHT_TIME)
        return fail_place(VELKAR_STATUS_NO_LIGHT_TIME, zero.iteration, ra, dec, dis);
    if (s != VELKAR_STATUS_OK)
        return fail_place(static_cast<short>(s + VELKAR_STATUS_INNER),
                          first_failed ? zero.first : zero.iteration, ra, dec, dis);
    if (!d.modern) {
        if (d.pieces == nullptr) {
            finish_place(g, d.obs_helio, d.obs_vel, t, d.tdb, d.reach, ra, dec);
        } else {
            finish_place_rotated(g, d.obs_helio, d.obs_vel, t, d.reach, &d.pieces->prec,
                                 &d.pieces->nut, nullptr, ra, dec);
        }
        return VELKAR_STATUS_OK;
    }
    Deflectors own{};
    const Deflectors *bodies = &own;
    if (d.reach != ASTROMETRIC) {
        short ds;
        if (d.pieces != nullptr) {
            ds = d.pieces->bodies_status;
            bodies = &d.pieces->bodies;
        } else {
            ds = deflectors_2006(d.tdb, d.e_pos, d.e_vel, d.e_helio, d.e_hvel, d.obs_pos, d.at_site,
                                 own_number, own);
        }
        if (ds != VELKAR_STATUS_OK)
            return fail_place(static_cast<short>(ds + VELKAR_STATUS_INNER), zero.iteration, ra, dec,
                              dis);
    }
    const velkar_orient::Rotation *bpn = nullptr;
    if (d.reach == APPARENT)
        bpn = d.pieces != nullptr ? &d.pieces->bpn : &velkar_modern::bpn_rotation(d.tdb);
    finish_place_2006(g, true, *bodies, d.obs_vel, t, d.reach, bpn, ra, dec);
    return VELKAR_STATUS_OK;
}

}  // namespace velkar_places

#endif
