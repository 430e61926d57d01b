// The AVX2 build of the one-date and four-date series: this unit alone is
// compiled with that instruction set (see CMakeLists.txt), and is empty
// where there is no choice of builds (see VELKAR_ISA_UNITS in
// support/isa.h).
#include "support/isa.h"

#ifdef VELKAR_ISA_UNITS
#ifndef __AVX2__
#error "nutation_2000a_avx2.cpp must be compiled with AVX2 enabled"
#endif

#include "modern/modern.h"
#include "modern/nutation_series.h"

namespace velkar_modern {

using namespace series;

void series_2000a_avx2(double t, double *psi, double *eps) { series_body<AVX2>(t, psi, eps); }

void series_2000a4_avx2(const double t[4], double psi[4], double eps[4]) {
    series4_body<AVX2>(t, psi, eps);
}

}  // namespace velkar_modern

#endif
