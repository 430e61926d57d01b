// The IAU 2000A nutation series (see nutation_series.h for the method):
// its baseline builds and the entry points that pick the build of this
// processor, the IAU 2006 adjustments and the complementary terms of the
// equation of the equinoxes.
#include "math/trig.h"
#include "modern/modern.h"
#include "modern/nutation_2000a_tables.h"
#include "modern/nutation_series.h"
#include "support/constants.h"
#include "support/dispatch.h"
#include "velkar.h"

namespace {
using velkar::constants::DAYS_PER_CENTURY;
using velkar::constants::J2000;
}  // namespace

namespace velkar_modern {

using namespace series;

void series_2000a_base(double t, double *psi, double *eps) { series_body<BASE>(t, psi, eps); }

void series_2000a(double t, double *psi, double *eps) {
    static const auto build = velkar::support::choose_build(series_2000a_base, series_2000a_avx2);
    build(t, psi, eps);
}

void series_2000a4_base(const double t[4], double psi[4], double eps[4]) {
    series4_body<BASE>(t, psi, eps);
}

void series_2000a4(const double t[4], double psi[4], double eps[4]) {
    static const auto build =
        velkar::support::choose_build(series_2000a4_base, series_2000a4_avx2, series_2000a4_avx512);
    build(t, psi, eps);
}

void adjusted_2006(double t, double psi, double eps, double *dpsi, double *deps) {
    // 0.1 microarcsecond to arcseconds.
    const double dp = psi * 1e-7, de = eps * 1e-7;
    // IAU 2006 adjustments: the IAU 2000A amplitudes rescaled for the
    // 2006 value of J2 and its secular change (IERS Conventions 2010,
    // eq. 5.35).
    const double fj2 = -2.7774e-6 * t;
    *dpsi = dp + dp * (0.4697e-6 + fj2);
    *deps = de + de * fj2;
}

void nutation_2006(double t, double *dpsi, double *deps) {
    double psi, eps;
    series_2000a(t, &psi, &eps);
    adjusted_2006(t, psi, eps, dpsi, deps);
}

double eect_2006(double t) {
    double fa[8];
    iers_2010_arguments(t, fa);
    // The arguments, then their sines and cosines two at a time (the
    // first pair with Omega, for the one term in t: -0.87 microarcsecond
    // t sin(Omega)), summed from the last term to the first.
    double arg[EECT_COUNT + 1], sn[EECT_COUNT + 1], cs[EECT_COUNT + 1];
    for (int i = 0; i < EECT_COUNT; ++i) {
        double a = 0.0;
        for (int j = 0; j < 8; ++j) a += EECT_TERMS[i].n[j] * fa[j];
        arg[i] = a;
    }
    arg[EECT_COUNT] = fa[4];
    for (int i = 0; i < EECT_COUNT + 1; i += 2) {
        const velkar_detail::SinCos2 p = velkar_detail::sincos2(arg[i], arg[i + 1]);
        sn[i] = p.sin0;
        cs[i] = p.cos0;
        sn[i + 1] = p.sin1;
        cs[i + 1] = p.cos1;
    }
    double s0 = 0.0;
    for (int i = EECT_COUNT - 1; i >= 0; --i)
        s0 += EECT_TERMS[i].s * sn[i] + EECT_TERMS[i].c * cs[i];
    const double s1 = -0.87e-6 * sn[EECT_COUNT];
    return s0 + s1 * t;
}

}  // namespace velkar_modern

extern "C" {

void velkar_nutation_2000a(double tt, double *dpsi, double *deps) {
    velkar_modern::nutation_2006((tt - J2000) / DAYS_PER_CENTURY, dpsi, deps);
}

void velkar_nutation_2000a_unadjusted(double tt, double *dpsi, double *deps) {
    double psi, eps;
    velkar_modern::series_2000a((tt - J2000) / DAYS_PER_CENTURY, &psi, &eps);
    *dpsi = psi * 1e-7;
    *deps = eps * 1e-7;
}

double velkar_eect_2006(double tt) {
    return velkar_modern::eect_2006((tt - J2000) / DAYS_PER_CENTURY);
}

}  // extern "C"
