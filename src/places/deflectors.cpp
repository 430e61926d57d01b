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
            const short s =
                velkar_places::position_and_motion(tdb, numbers[b], c.pos[b], c.vel[b], hint);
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
    double before_dates[4];
    for (int l = 0; l < 4; ++l) before_dates[l] = tdb[l] - VELOCITY_STEP_DAYS;
    for (int b = 0; b < 2; ++b) {
        velkar_jpl::DateHint hint[4] = {};
        double before[4][3], p[4][3];
        short status[4];
        velkar_jpl::body_positions4(before_dates, numbers[b], before, hint, status);
        for (int l = 0; l < 4; ++l)
            if (status[l] != VELKAR_STATUS_OK) return false;
        velkar_jpl::body_positions4(tdb, numbers[b], p, hint, status);
        for (int l = 0; l < 4; ++l) {
            if (status[l] != VELKAR_STATUS_OK) return false;
            for (int i = 0; i < 3; ++i) {
                pos[l][b][i] = p[l][i];
                vel[l][b][i] = (p[l][i] - before[l][i]) / VELOCITY_STEP_DAYS;
            }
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
