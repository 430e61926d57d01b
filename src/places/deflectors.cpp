// The barycentric states of the deflecting giant planets at the date of
// the last place, one set per thread, so that a run of places at one date
// (a star catalogue, the topocentric and apparent places of one body) reads
// them from the ephemeris once.
#include "ephemeris/ephemeris.h"
#include "places/modern_path.h"
#include "support/thread_cache.h"

namespace {

// Filled for one TDB date (exactly) and one registration of the image; a
// date that is not a number never matches.
struct GiantStates {
    bool filled = false;
    unsigned long generation = 0;
    double tdb = 0.0;
    double pos[2][3] = {};
    double vel[2][3] = {};
};
VELKAR_THREAD_CACHE(GiantStates, giant_states)

}  // namespace

namespace velkar_places {

short giant_planet_states(double tdb, double pos[2][3], double vel[2][3]) {
    GiantStates &c = giant_states();
    const unsigned long generation = velkar_jpl::image_generation();
    if (!(c.filled && tdb == c.tdb && generation == c.generation)) {
        c.filled = false;
        const short numbers[2] = {JUPITER_DEFLECTS.number, SATURN_DEFLECTS.number};
        for (int b = 0; b < 2; ++b) {
            velkar_jpl::DateHint hint{};
            const short s = velkar_jpl::body_state(tdb, numbers[b], c.pos[b], c.vel[b], hint);
            if (s != VELKAR_STATUS_OK) return s;
        }
        c.tdb = tdb;
        c.generation = generation;
        c.filled = true;
    }
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 3; ++i) {
            pos[b][i] = c.pos[b][i];
            vel[b][i] = c.vel[b][i];
        }
    return VELKAR_STATUS_OK;
}

bool giant_planet_states4(const double tdb[4], double pos[4][2][3], double vel[4][2][3]) {
    const short numbers[2] = {JUPITER_DEFLECTS.number, SATURN_DEFLECTS.number};
    for (int b = 0; b < 2; ++b) {
        velkar_jpl::DateHint hint[4] = {};
        double p[4][3], v[4][3];
        if (!velkar_jpl::body_states4(tdb, numbers[b], p, v, hint)) return false;
        for (int l = 0; l < 4; ++l)
            for (int i = 0; i < 3; ++i) {
                pos[l][b][i] = p[l][i];
                vel[l][b][i] = v[l][i];
            }
    }
    GiantStates &c = giant_states();
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 3; ++i) {
            c.pos[b][i] = pos[3][b][i];
            c.vel[b][i] = vel[3][b][i];
        }
    c.tdb = tdb[3];
    c.generation = velkar_jpl::image_generation();
    c.filled = true;
    return true;
}

}  // namespace velkar_places
