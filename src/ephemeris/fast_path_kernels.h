// The bodies of the ephemeris fast paths declared in ephemeris.h, compiled
// once per instruction set (fast_paths.cpp, fast_paths_avx2.cpp).  Internal
// to the library; always inlined, with internal linkage (see chebyshev.h).
// Everything these bodies call is always inlined, a builtin or an ordinary
// function of another unit, so that the AVX2 unit shares no inline code
// with the baseline build (support/isa.h).
#ifndef VELKAR_EPHEMERIS_FAST_PATH_KERNELS_H
#define VELKAR_EPHEMERIS_FAST_PATH_KERNELS_H

#include "ephemeris/chebyshev.h"
#include "ephemeris/ephemeris.h"
#include "ephemeris/lanes4.h"
#include "ephemeris/locate.h"
#include "ephemeris/registry.h"
#include "support/isa.h"
#include "velkar.h"

namespace velkar::ephemeris {

namespace {

using velkar_jpl::DateHint;

VELKAR_ALWAYS_INLINE short body_position_body(double tdb, short body_number, double pos[3],
                                              DateHint &hint) {
    if (static_cast<unsigned short>(body_number - 1) > 10) return VELKAR_STATUS_BAD_BODY;
    const JPLEphemType *img = registered_image();
    int i;
    double t;
    if (!locate(img, tdb, &i, &t, &hint)) return VELKAR_STATUS_NO_EPHEMERIS;
    // The rows the full evaluation would read, the Sun's always among them.
    if (!row_is_sound(img->layout[SUN], 3)) return VELKAR_STATUS_NO_EPHEMERIS;
    const bool earth_or_moon = body_number == 3 || body_number == 11;
    const int row = body_number == 10 ? SUN : body_number - 1;
    if (earth_or_moon) {
        if (!row_is_sound(img->layout[EMB], 3) || !row_is_sound(img->layout[MOON], 3))
            return VELKAR_STATUS_NO_EPHEMERIS;
    } else if (!row_is_sound(img->layout[row], 3)) {
        return VELKAR_STATUS_NO_EPHEMERIS;
    }

    const double s = 1.0 / img->kmPerAU;
    const double period = img->recordDays;
    if (!earth_or_moon) {
        double v[3];
        evaluate_image_row(img, i, row, 3, t, period, false, v);
        for (int m = 0; m < 3; ++m) pos[m] = v[m] * s;
        return VELKAR_STATUS_OK;
    }
    // The Earth from the Earth-Moon barycentre and the geocentric Moon, and
    // for the Moon the barycentric Moon from that Earth.
    double emb[3], moon[3];
    evaluate_image_row(img, i, EMB, 3, t, period, false, emb);
    evaluate_image_row(img, i, MOON, 3, t, period, false, moon);
    for (int m = 0; m < 3; ++m) {
        emb[m] *= s;
        moon[m] *= s;
        const double earth = earth_from(emb[m], moon[m], img->earthMoonRatio);
        pos[m] = body_number == 3 ? earth : moon[m] + earth;
    }
    return VELKAR_STATUS_OK;
}

// The barycentric position (AU) and velocity (AU/day) of a body other than
// the Earth and the Moon from one evaluation of its row: the velocity from
// the derivative of the same Chebyshev series.
VELKAR_ALWAYS_INLINE short body_state_body(double tdb, short body_number, double pos[3],
                                           double vel[3], DateHint &hint) {
    if (static_cast<unsigned short>(body_number - 1) > 10 || body_number == 3 || body_number == 11)
        return VELKAR_STATUS_BAD_BODY;
    const JPLEphemType *img = registered_image();
    int i;
    double t;
    if (!locate(img, tdb, &i, &t, &hint)) return VELKAR_STATUS_NO_EPHEMERIS;
    const int row = body_number == 10 ? SUN : body_number - 1;
    if (!row_is_sound(img->layout[SUN], 3) || !row_is_sound(img->layout[row], 3))
        return VELKAR_STATUS_NO_EPHEMERIS;
    const double s = 1.0 / img->kmPerAU;
    double v[6];
    evaluate_image_row(img, i, row, 3, t, img->recordDays, true, v);
    for (int m = 0; m < 3; ++m) {
        pos[m] = v[m] * s;
        vel[m] = v[3 + m] * s;
    }
    return VELKAR_STATUS_OK;
}

VELKAR_ALWAYS_INLINE short body_states_body(double tdb, short body_number, double bary_pos[3],
                                            double bary_vel[3], double helio_pos[3],
                                            double helio_vel[3]) {
    if (body_number == 3) {
        // The Earth, the one body every place asks for: the Sun, the
        // Earth-Moon barycentre and the geocentric Moon, scaled to AU, the
        // Earth derived from the last two, as the general path does it.
        const JPLEphemType *img = registered_image();
        int i;
        double t;
        if (!locate(img, tdb, &i, &t)) return VELKAR_STATUS_NO_EPHEMERIS;
        if (!row_is_sound(img->layout[SUN], 3) || !row_is_sound(img->layout[EMB], 3) ||
            !row_is_sound(img->layout[MOON], 3))
            return VELKAR_STATUS_NO_EPHEMERIS;
        const double scale = 1.0 / img->kmPerAU;
        JPLIntUtilType &util = term_cache().util;
        double sun[6], emb[6], moon[6];
        earth_rows(img, i, t, sun, emb, moon);
        for (int m = 0; m < 6; ++m) {
            sun[m] *= scale;
            util.sunPosVel[m] = sun[m];
            const double earth = earth_from(emb[m] * scale, moon[m] * scale, img->earthMoonRatio);
            if (m < 3) {
                bary_pos[m] = earth;
                helio_pos[m] = earth - sun[m];
            } else {
                bary_vel[m - 3] = earth;
                helio_vel[m - 3] = earth - sun[m];
            }
        }
        return VELKAR_STATUS_OK;
    }
    const short s = solarsystem(tdb, body_number, 0, bary_pos, bary_vel);
    if (s != VELKAR_STATUS_OK) return s;
    // Relative to the Sun the same rows give the same body state, less the
    // Sun's barycentric state of this very evaluation.
    if (body_number == 10) return VELKAR_STATUS_NO_EPHEMERIS;
    const JPLIntUtilType &util = term_cache().util;
    for (int m = 0; m < 3; ++m) {
        helio_pos[m] = bary_pos[m] - util.sunPosVel[m];
        helio_vel[m] = bary_vel[m] - util.sunPosVel[3 + m];
    }
    return VELKAR_STATUS_OK;
}

// The Earth at four dates, each lane by the arithmetic of the body-3 path
// of body_states_body: the Sun, the Earth-Moon barycentre and the
// geocentric Moon with rates, each row's terms by the recurrences of the
// term caches and its sums by sum_row's order, on four lanes at once.  The
// lanes' coefficients come from one block (broadcast) when the four dates
// share a record and sub-interval, as successive dates usually do.
VELKAR_ALWAYS_INLINE bool earth_states4_body(const double tdb[4], double bary_pos[4][3],
                                             double bary_vel[4][3], double helio_pos[4][3],
                                             double helio_vel[4][3]) {
    const JPLEphemType *img = registered_image();
    int rec[4];
    double t[4];
    // The dates placed through one hint: a date of the day and record of
    // the one before is placed in three additions, with the same numbers.
    DateHint hint{};
    for (int l = 0; l < 4; ++l)
        if (!locate(img, tdb[l], &rec[l], &t[l], &hint)) return false;
    if (!row_is_sound(img->layout[SUN], 3) || !row_is_sound(img->layout[EMB], 3) ||
        !row_is_sound(img->layout[MOON], 3))
        return false;
    const double scale = 1.0 / img->kmPerAU;
    // The Sun's and the barycentre's rows share their terms when they share
    // their sub-intervals (and so their normalised times).
    const int32_t *rs = img->layout[SUN], *re = img->layout[EMB], *rm = img->layout[MOON];
    const double period = img->recordDays;
    const double *bs[4], *be[4], *bm[4];
    const V4 tau_s = place4(img, rec, t, SUN, bs);
    const V4 tau_e = place4(img, rec, t, EMB, be);
    const V4 tau_m = place4(img, rec, t, MOON, bm);
    V4 ps[JPL_MAX_CHEB_TERMS], vs[JPL_MAX_CHEB_TERMS];
    V4 pe[JPL_MAX_CHEB_TERMS], ve[JPL_MAX_CHEB_TERMS];
    V4 pm[JPL_MAX_CHEB_TERMS], vm[JPL_MAX_CHEB_TERMS];
    V4 sun[6], emb[6], moon[6];
    const int nse = rs[1] > re[1] ? rs[1] : re[1];
    if (rs[2] == re[2]) {
        terms4_pair(tau_s, nse, ps, vs, tau_m, rm[1], pm, vm);
        sums4(bs, rs[1], ps, vs, (rs[2] + rs[2]) / period, sun);
        sums4(be, re[1], ps, vs, (re[2] + re[2]) / period, emb);
    } else {
        terms4_pair(tau_s, rs[1], ps, vs, tau_m, rm[1], pm, vm);
        terms4(tau_e, re[1], pe, ve);
        sums4(bs, rs[1], ps, vs, (rs[2] + rs[2]) / period, sun);
        sums4(be, re[1], pe, ve, (re[2] + re[2]) / period, emb);
    }
    sums4(bm, rm[1], pm, vm, (rm[2] + rm[2]) / period, moon);
    const double ratio = img->earthMoonRatio;
    for (int m = 0; m < 6; ++m) {
        const V4 s = sun[m] * scale;
        const V4 earth = emb[m] * scale - (moon[m] * scale) / (1.0 + ratio);
        const V4 helio = earth - s;
        for (int l = 0; l < 4; ++l) {
            if (m < 3) {
                bary_pos[l][m] = earth[l];
                helio_pos[l][m] = helio[l];
            } else {
                bary_vel[l][m - 3] = earth[l];
                helio_vel[l][m - 3] = helio[l];
            }
        }
    }
    return true;
}

// body_position_body at four dates with a hint each: each lane's status,
// position and hint as body_position_body leaves them.  A body other than
// the Earth and the Moon is evaluated on four lanes at once; those two
// (whose positions combine two rows) date by date.
VELKAR_ALWAYS_INLINE void body_positions4_body(const double tdb[4], short body_number,
                                               double pos[4][3], DateHint hint[4],
                                               short status[4]) {
    const bool earth_or_moon = body_number == 3 || body_number == 11;
    if (static_cast<unsigned short>(body_number - 1) > 10 || earth_or_moon) {
        for (int l = 0; l < 4; ++l)
            status[l] = body_position_body(tdb[l], body_number, pos[l], hint[l]);
        return;
    }
    const JPLEphemType *img = registered_image();
    int rec[4];
    double t[4];
    int served = -1;  // a lane the image serves
    for (int l = 0; l < 4; ++l) {
        status[l] = locate(img, tdb[l], &rec[l], &t[l], &hint[l]) ? VELKAR_STATUS_OK
                                                                  : VELKAR_STATUS_NO_EPHEMERIS;
        if (status[l] == VELKAR_STATUS_OK) served = l;
    }
    if (served < 0) return;
    const int row = body_number == 10 ? SUN : body_number - 1;
    if (!row_is_sound(img->layout[SUN], 3) || !row_is_sound(img->layout[row], 3)) {
        for (int l = 0; l < 4; ++l) status[l] = VELKAR_STATUS_NO_EPHEMERIS;
        return;
    }
    // A lane the image does not serve is evaluated as one it serves, and
    // its result dropped.
    for (int l = 0; l < 4; ++l)
        if (status[l] != VELKAR_STATUS_OK) {
            rec[l] = rec[served];
            t[l] = t[served];
        }
    const double *block[4];
    const V4 tau = place4(img, rec, t, row, block);
    const int n = img->layout[row][1];
    V4 p[JPL_MAX_CHEB_TERMS];
    terms4(tau, n, p, nullptr);
    V4 v[6];
    sums4(block, n, p, nullptr, 0.0, v);
    const double s = 1.0 / img->kmPerAU;
    for (int m = 0; m < 3; ++m) {
        const V4 x = v[m] * s;
        for (int l = 0; l < 4; ++l)
            if (status[l] == VELKAR_STATUS_OK) pos[l][m] = x[l];
    }
}

// body_state_body at four dates side by side, the terms and sums of the
// four lanes by the recurrences and order of the one-date evaluation:
// true when the image serves all four, each lane's state then
// body_state_body's to the bit (the hints left placing each date); false
// (outputs unspecified) otherwise.
VELKAR_ALWAYS_INLINE bool body_states4_body(const double tdb[4], short body_number,
                                            double pos[4][3], double vel[4][3], DateHint hint[4]) {
    if (static_cast<unsigned short>(body_number - 1) > 10 || body_number == 3 || body_number == 11)
        return false;
    const JPLEphemType *img = registered_image();
    int rec[4];
    double t[4];
    for (int l = 0; l < 4; ++l)
        if (!locate(img, tdb[l], &rec[l], &t[l], &hint[l])) return false;
    const int row = body_number == 10 ? SUN : body_number - 1;
    if (!row_is_sound(img->layout[SUN], 3) || !row_is_sound(img->layout[row], 3)) return false;
    const double *block[4];
    const V4 tau = place4(img, rec, t, row, block);
    const int32_t *r = img->layout[row];
    V4 p[JPL_MAX_CHEB_TERMS], v[JPL_MAX_CHEB_TERMS];
    terms4(tau, r[1], p, v);
    V4 out[6];
    sums4(block, r[1], p, v, (r[2] + r[2]) / img->recordDays, out);
    const double s = 1.0 / img->kmPerAU;
    for (int m = 0; m < 3; ++m) {
        const V4 x = out[m] * s, dx = out[3 + m] * s;
        for (int l = 0; l < 4; ++l) {
            pos[l][m] = x[l];
            vel[l][m] = dx[l];
        }
    }
    return true;
}

}  // namespace

}  // namespace velkar::ephemeris

// Defines the four entry points of one build, NAME_suffix (declared in
// fast_path_builds.h), in the unit compiled for its instruction set.
#define VELKAR_FAST_PATH_BUILDS(suffix)                                                            \
    namespace velkar_jpl::isa {                                                                    \
    short body_position_##suffix(double tdb, short body_number, double pos[3], DateHint &hint) {   \
        return velkar::ephemeris::body_position_body(tdb, body_number, pos, hint);                 \
    }                                                                                              \
    short body_states_##suffix(double tdb, short body_number, double bary_pos[3],                  \
                               double bary_vel[3], double helio_pos[3], double helio_vel[3]) {     \
        return velkar::ephemeris::body_states_body(tdb, body_number, bary_pos, bary_vel,           \
                                                   helio_pos, helio_vel);                          \
    }                                                                                              \
    void body_positions4_##suffix(const double tdb[4], short body_number, double pos[4][3],        \
                                  DateHint hint[4], short status[4]) {                             \
        velkar::ephemeris::body_positions4_body(tdb, body_number, pos, hint, status);              \
    }                                                                                              \
    bool earth_states4_##suffix(const double tdb[4], double bary_pos[4][3], double bary_vel[4][3], \
                                double helio_pos[4][3], double helio_vel[4][3]) {                  \
        return velkar::ephemeris::earth_states4_body(tdb, bary_pos, bary_vel, helio_pos,           \
                                                     helio_vel);                                   \
    }                                                                                              \
    short body_state_##suffix(double tdb, short body_number, double pos[3], double vel[3],         \
                              DateHint &hint) {                                                    \
        return velkar::ephemeris::body_state_body(tdb, body_number, pos, vel, hint);               \
    }                                                                                              \
    bool body_states4_##suffix(const double tdb[4], short body_number, double pos[4][3],           \
                               double vel[4][3], DateHint hint[4]) {                               \
        return velkar::ephemeris::body_states4_body(tdb, body_number, pos, vel, hint);             \
    }                                                                                              \
    }

#endif
