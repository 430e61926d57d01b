// The ephemeris fast paths of ephemeris.h: their baseline build, and the
// entry points, each calling the build of this processor (chosen once).
#include "ephemeris/ephemeris.h"
#include "ephemeris/fast_path_builds.h"
#include "ephemeris/fast_path_kernels.h"
#include "support/dispatch.h"

// Instantiates the shared kernel bodies as the baseline functions, then forwards each public call
// through a pointer kept in a function-local static. An entry point picks its build on its own
// first call, under the language's thread-safe initialisation, and later calls reuse it.
// Arguments, hints and statuses pass through unchanged, so range checks and failure handling stay
// in the kernels.
VELKAR_FAST_PATH_BUILDS(base)

namespace velkar_jpl {

short body_position(double tdb, short body_number, double pos[3], DateHint &hint) {
    static const auto build =
        velkar::support::choose_build(isa::body_position_base, isa::body_position_avx2);
    return build(tdb, body_number, pos, hint);
}

short body_position(double tdb, short body_number, double pos[3]) {
    // A null image matches no registered one, so the date gets the full placing; the hint filled
    // on the way is discarded.
    DateHint none{};
    return body_position(tdb, body_number, pos, none);
}

short body_states(double tdb, short body_number, double bary_pos[3], double bary_vel[3],
                  double helio_pos[3], double helio_vel[3]) {
    static const auto build =
        velkar::support::choose_build(isa::body_states_base, isa::body_states_avx2);
    // For body 10 the barycentric outputs are already written when the failure status comes back.
    return build(tdb, body_number, bary_pos, bary_vel, helio_pos, helio_vel);
}

void body_positions4(const double tdb[4], short body_number, double pos[4][3], DateHint hint[4],
                     short status[4]) {
    static const auto build =
        velkar::support::choose_build(isa::body_positions4_base, isa::body_positions4_avx2);
    build(tdb, body_number, pos, hint, status);
}

bool earth_states4(const double tdb[4], double bary_pos[4][3], double bary_vel[4][3],
                   double helio_pos[4][3], double helio_vel[4][3]) {
    static const auto build =
        velkar::support::choose_build(isa::earth_states4_base, isa::earth_states4_avx2);
    return build(tdb, bary_pos, bary_vel, helio_pos, helio_vel);
}

short body_state(double tdb, short body_number, double pos[3], double vel[3], DateHint &hint) {
    static const auto build =
        velkar::support::choose_build(isa::body_state_base, isa::body_state_avx2);
    // Bodies 3 and 11 are refused before the image is consulted, since their states combine two
    // rows.
    return build(tdb, body_number, pos, vel, hint);
}

bool body_states4(const double tdb[4], short body_number, double pos[4][3], double vel[4][3],
                  DateHint hint[4]) {
    static const auto build =
        velkar::support::choose_build(isa::body_states4_base, isa::body_states4_avx2);
    // Dates are placed in order up to the first failure: if tdb[2] is not served, hint[0] and
    // hint[1] may have moved while hint[3] is untouched.
    return build(tdb, body_number, pos, vel, hint);
}

}  // namespace velkar_jpl
