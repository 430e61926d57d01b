// The instruction-set builds of the ephemeris fast paths: the baseline one
// (fast_paths.cpp) and the AVX2 one (fast_paths_avx2.cpp; elsewhere than
// on x86-64 the base build again), each giving to the bit what the entry
// point of the same name in ephemeris.h gives; the entry points call the
// build of this processor.  Internal to the library; declared for the
// tests that compare the builds.
#ifndef VELKAR_EPHEMERIS_FAST_PATH_BUILDS_H
#define VELKAR_EPHEMERIS_FAST_PATH_BUILDS_H

#include "ephemeris/ephemeris.h"
#include "support/isa.h"

namespace velkar_jpl::isa {

short body_position_base(double tdb, short body_number, double pos[3], DateHint &hint);
short body_states_base(double tdb, short body_number, double bary_pos[3], double bary_vel[3],
                       double helio_pos[3], double helio_vel[3]);
void body_positions4_base(const double tdb[4], short body_number, double pos[4][3],
                          DateHint hint[4], short status[4]);
bool earth_states4_base(const double tdb[4], double bary_pos[4][3], double bary_vel[4][3],
                        double helio_pos[4][3], double helio_vel[4][3]);
short body_state_base(double tdb, short body_number, double pos[3], double vel[3], DateHint &hint);
bool body_states4_base(const double tdb[4], short body_number, double pos[4][3], double vel[4][3],
                       DateHint hint[4]);

short body_position_avx2(double tdb, short body_number, double pos[3], DateHint &hint);
short body_states_avx2(double tdb, short body_number, double bary_pos[3], double bary_vel[3],
                       double helio_pos[3], double helio_vel[3]);
void body_positions4_avx2(const double tdb[4], short body_number, double pos[4][3],
                          DateHint hint[4], short status[4]);
bool earth_states4_avx2(const double tdb[4], double bary_pos[4][3], double bary_vel[4][3],
                        double helio_pos[4][3], double helio_vel[4][3]);
short body_state_avx2(double tdb, short body_number, double pos[3], double vel[3], DateHint &hint);
bool body_states4_avx2(const double tdb[4], short body_number, double pos[4][3], double vel[4][3],
                       DateHint hint[4]);

}  // namespace velkar_jpl::isa

#endif
