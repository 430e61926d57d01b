// The Earth's barycentric and heliocentric state for a TT date, held in a
// one-date process-wide cache so that a run of places at one date costs one
// pair of ephemeris evaluations.
#include "places/earth_state.h"

#include <cmath>

#include "jplint/ephemeris_internal.h"

namespace {

// The cache.  FILLED says whether the statics hold a valid answer; an empty
// cache never answers, whatever the date asked (0.0 included).  TJD_LAST is
// kept at 0.0 while the cache is empty.
bool FILLED = false;
double TJD_LAST = 0.0;
double TIME1 = 0.0;
double PEB[3] = {0.0, 0.0, 0.0};
double VEB[3] = {0.0, 0.0, 0.0};
double PES[3] = {0.0, 0.0, 0.0};
double VES[3] = {0.0, 0.0, 0.0};

// Reuse window of the cache, days.
constexpr double REUSE_DAYS = 1e-6;

void empty_cache() {
    FILLED = false;
    TJD_LAST = 0.0;
}

}  // namespace

namespace velkar_places {

short earth_state(double tjd, const body *earth, double *tdb, double earth_bary_pos[3],
                  double earth_bary_vel[3], double earth_helio_pos[3],
                  double earth_helio_vel[3]) {
    // Written as "not within the window" so that a date that is not a
    // number never counts as a hit: it refreshes, and the ephemeris then
    // refuses it.
    if (!FILLED || !(std::fabs(tjd - TJD_LAST) <= REUSE_DAYS)) {
        double tt_jd = 0.0, tdb_minus_tt = 0.0;
        tdb2tdt(tjd, &tt_jd, &tdb_minus_tt);
        TIME1 = tjd + tdb_minus_tt / 86400.0;

        // The barycentric and the heliocentric state, as two ephemeris
        // requests would give them, from one evaluation.
        const short s = velkar_jpl::body_states(TIME1, earth->number, PEB, VEB, PES, VES);
        if (s != 0) {
            empty_cache();
            return s;
        }
        TJD_LAST = tjd;
        FILLED = true;
    }
    *tdb = TIME1;
    for (int i = 0; i < 3; ++i) {
        earth_bary_pos[i] = PEB[i];
        earth_bary_vel[i] = VEB[i];
        earth_helio_pos[i] = PES[i];
        earth_helio_vel[i] = VES[i];
    }
    return 0;
}

}  // namespace velkar_places

extern "C" short get_earth(double tjd, const body *earth, double *tdb, double earth_bary_pos[3],
                           double earth_bary_vel[3], double earth_helio_pos[3],
                           double earth_helio_vel[3]) {
    return velkar_places::earth_state(tjd, earth, tdb, earth_bary_pos, earth_bary_vel,
                                      earth_helio_pos, earth_helio_vel);
}
