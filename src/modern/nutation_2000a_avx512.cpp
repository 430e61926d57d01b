// The AVX-512 build of the four-date series: this unit alone is
// compiled with that instruction set (see CMakeLists.txt); elsewhere
// than on x86-64 it compiles as the base build.
#include "modern/modern.h"
#include "modern/nutation_series.h"

namespace velkar_modern {

using namespace series;

void series_2000a4_avx512(const double t[4], double psi[4], double eps[4]) {
    series4_body<AVX512>(t, psi, eps);
}

}  // namespace velkar_modern
