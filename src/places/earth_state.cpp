// The Earth's barycentric and heliocentric state for a TT date, held in a
// one-date cache (one per thread) so that a run of places at one date costs
// one pair of ephemeris evaluations.
#include "places/earth_state.h"

#include <cmath>

#include "ephemeris/ephemeris.h"
#include "support/thread_cache.h"

namespace {

// The cache.  It answers only for what it was filled from: a date within
// the reuse window of TJD_LAST, the same observer body (kind and number)
// and the same registration of the image.  FILLED says whether it holds a
// valid answer; an empty cache never answers, whatever the date asked (0.0
// included).  tjd_last is kept at 0.0 while the cache is empty.
struct EarthCache {
    bool filled = false;
    short kind = 0;
    short number = 0;
    unsigned long generation = 0;
    double tjd_last = 0.0;
    double time1 = 0.0;
    double peb[3] = {0.0, 0.0, 0.0};
    double veb[3] = {0.0, 0.0, 0.0};
    double pes[3] = {0.0, 0.0, 0.0};
    double ves[3] = {0.0, 0.0, 0.0};
};
VELKAR_THREAD_CACHE(EarthCache, earth_cache)

constexpr double REUSE_DAYS = velkar_places::EARTH_STATE_REUSE_DAYS;

// Whether the cache answers for tjd and earth now.  Written as "within
// the window" so that a date that is not a number never counts as a hit:
// it refreshes, and the ephemeris then refuses it.
inline bool answers(const EarthCache &c, double tjd, const body *earth, unsigned long generation) {
    return c.filled && std::fabs(tjd - c.tjd_last) <= REUSE_DAYS && earth->kind == c.kind &&
           earth->number == c.number && generation == c.generation;
}

}  // namespace

namespace velkar_places {

short earth_state(double tjd, const body *earth, double *tdb, double earth_bary_pos[3],
                  double earth_bary_vel[3], double earth_helio_pos[3], double earth_helio_vel[3]) {
    EarthCache &c = earth_cache();
    const unsigned long generation = velkar_jpl::image_generation();
    if (!answers(c, tjd, earth, generation)) {
        double tt_jd = 0.0, tdb_minus_tt = 0.0;
        tdb2tdt(tjd, &tt_jd, &tdb_minus_tt);
        c.time1 = tjd + tdb_minus_tt / 86400.0;

        // The barycentric and the heliocentric state, as two ephemeris
        // requests would give them, from one evaluation.
        const short s = velkar_jpl::body_states(c.time1, earth->number, c.peb, c.veb, c.pes, c.ves);
        if (s != 0) {
            c.filled = false;
            c.tjd_last = 0.0;
            return s;
        }
        c.tjd_last = tjd;
        c.kind = earth->kind;
        c.number = earth->number;
        c.generation = generation;
        c.filled = true;
    }
    *tdb = c.time1;
    for (int i = 0; i < 3; ++i) {
        earth_bary_pos[i] = c.peb[i];
        earth_bary_vel[i] = c.veb[i];
        earth_helio_pos[i] = c.pes[i];
        earth_helio_vel[i] = c.ves[i];
    }
    return 0;
}

bool earth_state_kept_for(double tjd, const body *earth) {
    return answers(earth_cache(), tjd, earth, velkar_jpl::image_generation());
}

void keep_earth_state(double tjd, const body *earth, double tdb, const double earth_bary_pos[3],
                      const double earth_bary_vel[3], const double earth_helio_pos[3],
                      const double earth_helio_vel[3]) {
    EarthCache &c = earth_cache();
    c.time1 = tdb;
    for (int i = 0; i < 3; ++i) {
        c.peb[i] = earth_bary_pos[i];
        c.veb[i] = earth_bary_vel[i];
        c.pes[i] = earth_helio_pos[i];
        c.ves[i] = earth_helio_vel[i];
    }
    c.tjd_last = tjd;
    c.kind = earth->kind;
    c.number = earth->number;
    c.generation = velkar_jpl::image_generation();
    c.filled = true;
}

void forget_earth_state() {
    earth_cache().filled = false;
    earth_cache().tjd_last = 0.0;
}

}  // namespace velkar_places

extern "C" short get_earth(double tjd, const body *earth, double *tdb, double earth_bary_pos[3],
                           double earth_bary_vel[3], double earth_helio_pos[3],
                           double earth_helio_vel[3]) {
    return velkar_places::earth_state(tjd, earth, tdb, earth_bary_pos, earth_bary_vel,
                                      earth_helio_pos, earth_helio_vel);
}
