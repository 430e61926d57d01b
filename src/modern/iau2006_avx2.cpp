// The AVX2 build of the four-date rotation from the GCRS to the true
// equator and equinox: this unit alone is compiled with that instruction
// set (see CMakeLists.txt), and is empty where there is no choice of
// builds.
#include "modern/bpn_lanes.h"
#include "modern/modern.h"

namespace velkar_modern {

void bpn_of4_avx2(const DateAngles a[4], Rotation r[4]) { bpn::bpn_lanes(a, r); }

}  // namespace velkar_modern
