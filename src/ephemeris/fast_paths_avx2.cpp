// The AVX2 build of the ephemeris fast paths: this unit alone is compiled
// with the AVX2 instruction set (see CMakeLists.txt); elsewhere than on
// x86-64 it compiles as the base build.
#include "ephemeris/fast_path_builds.h"
#include "ephemeris/fast_path_kernels.h"

namespace velkar_jpl::isa {

using namespace velkar::ephemeris;

short body_position_avx2(double tdb, short body_number, double pos[3], DateHint &hint) {
    return body_position_body(tdb, body_number, pos, hint);
}

short body_states_avx2(double tdb, short body_number, double bary_pos[3], double bary_vel[3],
                       double helio_pos[3], double helio_vel[3]) {
    return body_states_body(tdb, body_number, bary_pos, bary_vel, helio_pos, helio_vel);
}

void body_positions4_avx2(const double tdb[4], short body_number, double pos[4][3],
                          DateHint hint[4], short status[4]) {
    body_positions4_body(tdb, body_number, pos, hint, status);
}

bool earth_states4_avx2(const double tdb[4], double bary_pos[4][3], double bary_vel[4][3],
                        double helio_pos[4][3], double helio_vel[4][3]) {
    return earth_states4_body(tdb, bary_pos, bary_vel, helio_pos, helio_vel);
}

}  // namespace velkar_jpl::isa
