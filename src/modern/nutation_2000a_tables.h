// The published tables of the IAU 2000A nutation and of the complementary
// terms of the equation of the equinoxes, generated from the published data
// by scripts/make_nutation_tables.py.  Internal to the library.
#ifndef VELKAR_MODERN_NUTATION_2000A_TABLES_H
#define VELKAR_MODERN_NUTATION_2000A_TABLES_H

#include "modern/nutation_2000a_sizes.h"

namespace velkar_modern {

// Terms of each series (the tables' lengths, padded with empty terms, are
// in nutation_2000a_sizes.h).
constexpr int LS_TERMS = 678;
constexpr int PL_TERMS = 687;
constexpr int EECT_COUNT = 33;

// The lunisolar terms from this one on have no terms in t (checked by the
// generating script).  A multiple of four.
constexpr int LS_RATES_BELOW = 124;

extern const double LS_PSI_S[LS_PADDED], LS_PSI_ST[LS_PADDED], LS_PSI_C[LS_PADDED];
extern const double LS_EPS_C[LS_PADDED], LS_EPS_CT[LS_PADDED], LS_EPS_S[LS_PADDED];

extern const double PL_PSI_S[PL_PADDED], PL_PSI_C[PL_PADDED];
extern const double PL_EPS_S[PL_PADDED], PL_EPS_C[PL_PADDED];

// The products of exponentials that give the sines and cosines of the
// terms' arguments (see scripts/make_nutation_tables.py): the factors of
// each product, then the factors X and Y of each term, as byte offsets of
// slots of 16 bytes (a complex number: cosine, sine).
extern const unsigned short PROD_A[PROD_COUNT], PROD_B[PROD_COUNT];
extern const unsigned short LS_X[LS_PADDED], LS_Y[LS_PADDED];
extern const unsigned short PL_X[PL_PADDED], PL_Y[PL_PADDED];

// One complementary term: multipliers of l, l', F, D, Omega, L_Ve, L_E,
// p_A, and the sine and cosine coefficients (arcseconds).
struct EectTerm {
    signed char n[8];
    double s, c;
};
extern const EectTerm EECT_TERMS[EECT_COUNT];

}  // namespace velkar_modern

#endif
