// The IAU 2000A nutation series: 678 lunisolar and 687 planetary terms.
//
// Layout: the tables are structures of arrays (one array per multiplier
// and per coefficient, see nutation_2000a_tables.h), so that four
// consecutive terms load as four lanes (one 256-bit register with AVX2, two
// 128-bit ones otherwise).  For each group of four terms the arguments are
// formed as the published sums of multiples of the fundamental arguments,
// the four sines and cosines come from one call of the four-lane kernel
// (the lighter one for the small terms), and the products are added to
// four-lane running sums of longitude and obliquity; the lanes are added at
// the end.  The groups run from the last (smallest) terms to the first, so
// that the largest terms are added last.  Each published argument is
// formed in the published order, so the arguments carry the same bits as
// in a term-by-term evaluation; the results agree with one to a few units
// in the last place (the order of the additions differs).
//
// The lunisolar arguments are the Delaunay arguments of the IERS
// Conventions 2010 (eq. 5.43, with the values of l' and D of the series'
// own authors, Mathews, Herring and Buffett 2002); the planetary terms use
// the linear arguments of that series for l, F, D, Omega and the longitude
// of Neptune, and the IERS mean longitudes of the planets (eq. 5.44).
#include "velkar.h"

#include <cmath>
#include <cstring>

#include "modern/modern_internal.h"
#include "modern/nutation_2000a_tables.h"
#include "modern/trig4.h"
#include "records/trig.h"
#include "records/isa.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using velkar_modern::V4;
using velkar_modern::splat;

VELKAR_ALWAYS_INLINE V4 load4(const double *p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr double TURNAS = 1296000.0;  // arcseconds in a turn

// An angle given in arcseconds, less whole turns, in radians.
VELKAR_ALWAYS_INLINE double arcsec_turns(double a) {
    return std::fmod(a, TURNAS) * velkar_modern::DAS2R;
}

VELKAR_ALWAYS_INLINE double sum_lanes(V4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }

// The lunisolar fundamental arguments and the date, one per lane.
struct LunisolarArgs {
    V4 l, lp, f, d, om, t;
};

// The argument of four lunisolar terms, in the published order.
VELKAR_ALWAYS_INLINE V4 lunisolar_arg(int i, const LunisolarArgs &a) {
    using namespace velkar_modern;
    return (((load4(LS_L + i) * a.l + load4(LS_LP + i) * a.lp) + load4(LS_F + i) * a.f) +
            load4(LS_D + i) * a.d) +
           load4(LS_OM + i) * a.om;
}

// Adds four lunisolar terms with sines s and cosines c to the sums; rates:
// whether the terms in t are formed (a zero rate times a finite t adds
// nothing, so terms without them may leave them out).
template <bool rates>
VELKAR_ALWAYS_INLINE void add_lunisolar(int i, V4 &psi, V4 &eps, V4 s, V4 c,
                                        const LunisolarArgs &a) {
    using namespace velkar_modern;
    if (rates) {
        psi = psi + ((load4(LS_PSI_S + i) + load4(LS_PSI_ST + i) * a.t) * s +
                     load4(LS_PSI_C + i) * c);
        eps = eps + ((load4(LS_EPS_C + i) + load4(LS_EPS_CT + i) * a.t) * c +
                     load4(LS_EPS_S + i) * s);
    } else {
        psi = psi + (load4(LS_PSI_S + i) * s + load4(LS_PSI_C + i) * c);
        eps = eps + (load4(LS_EPS_C + i) * c + load4(LS_EPS_S + i) * s);
    }
}

// The planetary fundamental arguments, one per lane.
struct PlanetaryArgs {
    V4 l, f, d, om, me, ve, ea, ma, ju, sa, ur, ne, pa;
};

// The argument of four planetary terms from all thirteen fundamental
// arguments, in the published order.
VELKAR_ALWAYS_INLINE V4 full_planetary_arg(int i, const PlanetaryArgs &a) {
    using namespace velkar_modern;
    return ((((((((((((load4(PL_L + i) * a.l + load4(PL_F + i) * a.f) + load4(PL_D + i) * a.d) +
                     load4(PL_OM + i) * a.om) +
                    load4(PL_ME + i) * a.me) +
                   load4(PL_VE + i) * a.ve) +
                  load4(PL_EA + i) * a.ea) +
                 load4(PL_MA + i) * a.ma) +
                load4(PL_JU + i) * a.ju) +
               load4(PL_SA + i) * a.sa) +
              load4(PL_UR + i) * a.ur) +
             load4(PL_NE + i) * a.ne) +
            load4(PL_PA + i) * a.pa);
}

// The argument of four planetary terms of the middle section (l, F, D,
// Omega, L_Ve ... L_Sa, p_A) and of the last (L_Ve ... L_Sa, p_A): the
// published order without the fundamental arguments whose multipliers are
// all zero there.
VELKAR_ALWAYS_INLINE V4 lunar_planetary_arg(int i, const PlanetaryArgs &a) {
    using namespace velkar_modern;
    return (((((((((load4(PL_L + i) * a.l + load4(PL_F + i) * a.f) + load4(PL_D + i) * a.d) +
                  load4(PL_OM + i) * a.om) +
                 load4(PL_VE + i) * a.ve) +
                load4(PL_EA + i) * a.ea) +
               load4(PL_MA + i) * a.ma) +
              load4(PL_JU + i) * a.ju) +
             load4(PL_SA + i) * a.sa) +
            load4(PL_PA + i) * a.pa);
}

VELKAR_ALWAYS_INLINE V4 planets_arg(int i, const PlanetaryArgs &a) {
    using namespace velkar_modern;
    return (((((load4(PL_VE + i) * a.ve + load4(PL_EA + i) * a.ea) + load4(PL_MA + i) * a.ma) +
              load4(PL_JU + i) * a.ju) +
             load4(PL_SA + i) * a.sa) +
            load4(PL_PA + i) * a.pa);
}

// Adds four planetary terms with sines s and cosines c to the sums.
// (Always inlined, like everything the series calls, so that each build
// compiles it with its own instruction set.)
VELKAR_ALWAYS_INLINE void add_planetary(int i, V4 &psi, V4 &eps, V4 s, V4 c) {
    using namespace velkar_modern;
    psi = psi + (load4(PL_PSI_S + i) * s + load4(PL_PSI_C + i) * c);
    eps = eps + (load4(PL_EPS_S + i) * s + load4(PL_EPS_C + i) * c);
}

// Nutation in longitude and obliquity, units of 0.1 microarcsecond, at t
// Julian centuries of TT from J2000.0.  checked: whether the sines and
// cosines test each angle for the fast range (not needed when every
// fundamental argument lies within a few turns, see below).
template <bool checked>
VELKAR_ALWAYS_INLINE void series_body(double t, double *psi, double *eps) {
    using namespace velkar_modern;

    // Lunisolar part.
    const double el = arcsec_turns(
        485868.249036 + t * (1717915923.2178 + t * (31.8792 + t * (0.051635 + t * (-0.00024470)))));
    const double elp = arcsec_turns(
        1287104.79305 + t * (129596581.0481 + t * (-0.5532 + t * (0.000136 + t * (-0.00001149)))));
    const double f = arcsec_turns(
        335779.526232 + t * (1739527262.8478 + t * (-12.7512 + t * (-0.001037 + t * (0.00000417)))));
    const double d = arcsec_turns(
        1072260.70369 + t * (1602961601.2090 + t * (-6.3706 + t * (0.006593 + t * (-0.00003169)))));
    const double om = arcsec_turns(
        450160.398036 + t * (-6962890.5431 + t * (7.4722 + t * (0.007702 + t * (-0.00005939)))));

    const V4 vel = splat(el), velp = splat(elp), vf = splat(f), vd = splat(d), vom = splat(om);
    const V4 vt = splat(t);
    V4 lpsi = splat(0.0), leps = splat(0.0);
    const LunisolarArgs la = {vel, velp, vf, vd, vom, vt};
    int i = LS_PADDED - 4;
    if (!checked) {
        // Small terms without terms in t, two groups at a time (two
        // independent chains for the processor to overlap), added in order.
        for (; i - 4 >= LS_RATES_BELOW; i -= 8) {
            V4 s0, c0, s1, c1;
            velkar_modern::sincos_lanes_small(lunisolar_arg(i, la), s0, c0);
            velkar_modern::sincos_lanes_small(lunisolar_arg(i - 4, la), s1, c1);
            add_lunisolar<false>(i, lpsi, leps, s0, c0, la);
            add_lunisolar<false>(i - 4, lpsi, leps, s1, c1, la);
        }
        for (; i >= LS_RATES_BELOW; i -= 4) {
            V4 s, c;
            velkar_modern::sincos_lanes_small(lunisolar_arg(i, la), s, c);
            add_lunisolar<false>(i, lpsi, leps, s, c, la);
        }
        for (; i >= LS_SMALL_FROM; i -= 4) {
            V4 s, c;
            velkar_modern::sincos_lanes_small(lunisolar_arg(i, la), s, c);
            add_lunisolar<true>(i, lpsi, leps, s, c, la);
        }
    }
    for (; i >= 0; i -= 4) {
        V4 s, c;
        velkar_modern::sincos_lanes<checked>(lunisolar_arg(i, la), s, c);
        add_lunisolar<true>(i, lpsi, leps, s, c, la);
    }

    // Planetary part.
    const double al = std::fmod(2.35555598 + 8328.6914269554 * t, velkar_modern::TWOPI);
    const double af = std::fmod(1.627905234 + 8433.466158131 * t, velkar_modern::TWOPI);
    const double ad = std::fmod(5.198466741 + 7771.3771468121 * t, velkar_modern::TWOPI);
    const double aom = std::fmod(2.18243920 - 33.757045 * t, velkar_modern::TWOPI);
    const double apa = (0.02438175 + 0.00000538691 * t) * t;
    const double alme = std::fmod(4.402608842 + 2608.7903141574 * t, velkar_modern::TWOPI);
    const double alve = std::fmod(3.176146697 + 1021.3285546211 * t, velkar_modern::TWOPI);
    const double alea = std::fmod(1.753470314 + 628.3075849991 * t, velkar_modern::TWOPI);
    const double alma = std::fmod(6.203480913 + 334.06124267 * t, velkar_modern::TWOPI);
    const double alju = std::fmod(0.599546497 + 52.9690962641 * t, velkar_modern::TWOPI);
    const double alsa = std::fmod(0.874016757 + 21.3299104960 * t, velkar_modern::TWOPI);
    const double alur = std::fmod(5.481293872 + 7.4781598567 * t, velkar_modern::TWOPI);
    const double alne = std::fmod(5.321159000 + 3.8127774000 * t, velkar_modern::TWOPI);

    const V4 pl = splat(al), pf = splat(af), pd = splat(ad), pom = splat(aom), pme = splat(alme),
             pve = splat(alve), pea = splat(alea), pma = splat(alma), pju = splat(alju),
             psa = splat(alsa), pur = splat(alur), pne = splat(alne), ppa = splat(apa);
    V4 ppsi = splat(0.0), peps = splat(0.0);
    const PlanetaryArgs pa = {pl, pf, pd, pom, pme, pve, pea, pma, pju, psa, pur, pne, ppa};
    // The arguments in the published order of the fundamental arguments.
    // Away from the first section the terms have no L_Me, L_Ur, L_Ne, and in
    // the last none of l, F, D, Omega either: the products they would add
    // are zero, and adding a zero to a finite sum changes nothing, so those
    // sections leave them out (the checked path, for dates that may not be
    // finite, forms every product).
    i = PL_PADDED - 4;
    if (!checked) {
        // Two groups at a time, added in order, as for the lunisolar terms.
        for (; i - 4 >= PL_PLANETS_FROM; i -= 8) {
            V4 s0, c0, s1, c1;
            velkar_modern::sincos_lanes_small(planets_arg(i, pa), s0, c0);
            velkar_modern::sincos_lanes_small(planets_arg(i - 4, pa), s1, c1);
            add_planetary(i, ppsi, peps, s0, c0);
            add_planetary(i - 4, ppsi, peps, s1, c1);
        }
        for (; i >= PL_PLANETS_FROM; i -= 4) {
            V4 s, c;
            velkar_modern::sincos_lanes_small(planets_arg(i, pa), s, c);
            add_planetary(i, ppsi, peps, s, c);
        }
        for (; i - 4 >= PL_LUNAR_FROM; i -= 8) {
            V4 s0, c0, s1, c1;
            velkar_modern::sincos_lanes_small(lunar_planetary_arg(i, pa), s0, c0);
            velkar_modern::sincos_lanes_small(lunar_planetary_arg(i - 4, pa), s1, c1);
            add_planetary(i, ppsi, peps, s0, c0);
            add_planetary(i - 4, ppsi, peps, s1, c1);
        }
        for (; i >= PL_LUNAR_FROM; i -= 4) {
            V4 s, c;
            velkar_modern::sincos_lanes_small(lunar_planetary_arg(i, pa), s, c);
            add_planetary(i, ppsi, peps, s, c);
        }
    }
    for (; i >= 0; i -= 4) {
        V4 s, c;
        if (checked)
            velkar_modern::sincos_lanes<true>(full_planetary_arg(i, pa), s, c);
        else
            velkar_modern::sincos_lanes_small(full_planetary_arg(i, pa), s, c);
        add_planetary(i, ppsi, peps, s, c);
    }

    *psi = sum_lanes(lpsi) + sum_lanes(ppsi);
    *eps = sum_lanes(leps) + sum_lanes(peps);
}

}  // namespace

namespace velkar_modern {

// Every fundamental argument but p_A is reduced to less than a turn, and
// the multipliers of a term add up to at most 14 (lunisolar) and 46
// (planetary) in size: within 1000 centuries of J2000.0 every argument of
// the series is below 500 radians, well inside the fast range of the
// sines and cosines.  Other dates (and dates that are not numbers) take the
// checked path.
VELKAR_ALWAYS_INLINE bool unchecked_dates(double t) { return std::fabs(t) <= 1000.0; }

void series_2000a_base(double t, double *psi, double *eps) {
    if (unchecked_dates(t))
        series_body<false>(t, psi, eps);
    else
        series_body<true>(t, psi, eps);
}

#ifdef VELKAR_ISA_DISPATCH
VELKAR_TARGET_AVX2 void series_2000a_avx2(double t, double *psi, double *eps) {
    if (unchecked_dates(t))
        series_body<false>(t, psi, eps);
    else
        series_body<true>(t, psi, eps);
}
#endif

void series_2000a(double t, double *psi, double *eps) {
#ifdef VELKAR_ISA_DISPATCH
    if (velkar_detail::cpu_has_avx2()) {
        series_2000a_avx2(t, psi, eps);
        return;
    }
#endif
    series_2000a_base(t, psi, eps);
}

void nutation_2006(double t, double *dpsi, double *deps) {
    double psi, eps;
    series_2000a(t, &psi, &eps);
    // 0.1 microarcsecond to arcseconds.
    const double dp = psi * 1e-7, de = eps * 1e-7;
    // IAU 2006 adjustments: the IAU 2000A amplitudes rescaled for the
    // 2006 value of J2 and its secular change (IERS Conventions 2010,
    // eq. 5.35).
    const double fj2 = -2.7774e-6 * t;
    *dpsi = dp + dp * (0.4697e-6 + fj2);
    *deps = de + de * fj2;
}

double eect_2006(double t) {
    const double fa[8] = {
        arcsec_turns(485868.249036 +
                     t * (1717915923.2178 + t * (31.8792 + t * (0.051635 + t * (-0.00024470))))),
        arcsec_turns(1287104.793048 +
                     t * (129596581.0481 + t * (-0.5532 + t * (0.000136 + t * (-0.00001149))))),
        arcsec_turns(335779.526232 +
                     t * (1739527262.8478 + t * (-12.7512 + t * (-0.001037 + t * (0.00000417))))),
        arcsec_turns(1072260.703692 +
                     t * (1602961601.2090 + t * (-6.3706 + t * (0.006593 + t * (-0.00003169))))),
        arcsec_turns(450160.398036 +
                     t * (-6962890.5431 + t * (7.4722 + t * (0.007702 + t * (-0.00005939))))),
        std::fmod(3.176146697 + 1021.3285546211 * t, velkar_modern::TWOPI),
        std::fmod(1.753470314 + 628.3075849991 * t, velkar_modern::TWOPI),
        (0.02438175 + 0.00000538691 * t) * t,
    };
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
    velkar_modern::nutation_2006((tt - velkar_modern::J2000) / velkar_modern::CENTURY, dpsi, deps);
}

void velkar_nutation_2000a_unadjusted(double tt, double *dpsi, double *deps) {
    double psi, eps;
    velkar_modern::series_2000a((tt - velkar_modern::J2000) / velkar_modern::CENTURY, &psi, &eps);
    *dpsi = psi * 1e-7;
    *deps = eps * 1e-7;
}

double velkar_eect_2006(double tt) { return velkar_modern::eect_2006((tt - velkar_modern::J2000) / velkar_modern::CENTURY); }

}  // extern "C"
