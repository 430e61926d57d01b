// The planetary ephemeris: the registered image, the Chebyshev evaluation
// with its process-wide term caches, target-minus-centre positions and the
// solar-system body access.  All statics of the ephemeris live in this unit.
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "ephemeris/ephemeris.h"
#include "support/isa.h"
#include "support/thread_cache.h"
#include "velkar.h"

// The four-lane values pass only between always-inlined functions of one
// build, so the calling convention of 32-byte vectors never matters.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

static_assert(offsetof(JPLEphemType, startJD) == 0, "image layout");
static_assert(offsetof(JPLEphemType, endJD) == 8, "image layout");
static_assert(offsetof(JPLEphemType, recordDays) == 16, "image layout");
static_assert(offsetof(JPLEphemType, kmPerAU) == 24, "image layout");
static_assert(offsetof(JPLEphemType, earthMoonRatio) == 32, "image layout");
static_assert(offsetof(JPLEphemType, layout) == 40, "image layout");
static_assert(offsetof(JPLEphemType, padding) == 196, "image layout");
static_assert(offsetof(JPLEphemType, records) == 200, "image layout");
static_assert(sizeof(JPLEphemType) == 200 + 6608 * 460, "image layout");
static_assert(sizeof(double[JPL_RECORD_DOUBLES]) == 6608, "record size");

namespace {

// The registered image, process-wide; the library only reads through it.
// Every registration (of a new image or of the same one again) counts one
// more generation, so that a cache can tell whether the image that served
// it is still the one registered.
std::atomic<const JPLEphemType *> REGISTERED{nullptr};

VELKAR_ALWAYS_INLINE const JPLEphemType *registered_image() {
    return REGISTERED.load(std::memory_order_acquire);
}

// Chebyshev term caches shared by interp and state, one set per thread.
// posPoly[k] = T_k(tau), velPoly[k] = dT_k/dtau at the cached tau
// (posPoly[1]).  The values at a thread's start describe a cache holding
// tau = 0.  The terms depend on tau alone, never on the image.
struct TermCache {
    double posPoly[JPL_MAX_CHEB_TERMS] = {0.0};
    double velPoly[JPL_MAX_CHEB_TERMS] = {0.0};
    int numPrevPos = 2;
    int numPrevVel = 3;
    double twoNormChebTime = 0.0;
    // The work record of jplint.
    JPLIntUtilType util = {};
};
VELKAR_THREAD_CACHE(TermCache, term_cache)

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Evaluates one row at the fraction t of the record; the arguments have
// been checked by the caller.
// Sub-interval L and normalised time tau of the point t (the fraction of
// the record elapsed) for a row of nsub sub-intervals.
struct RowPoint {
    int sub;
    double tau;
};
VELKAR_ALWAYS_INLINE RowPoint row_point(double t, int nsub) {
    // One sub-interval (t in [0, 1] as the callers ensure): x = t, and
    // (x - trunc(x)) + trunc(t) is t itself, so tau is 2 t - 1, the same
    // number without the two truncations.
    if (nsub == 1) return RowPoint{0, 2.0 * t - 1.0};
    const double u = std::trunc(t);
    const double x = t * nsub;
    return RowPoint{static_cast<int>(std::trunc(x - u)), 2.0 * ((x - std::trunc(x)) + u) - 1.0};
}

// The series of one row from its coefficient block and the terms: values
// into result[0..ncomp-1], and with rates (vel not null) rates times f into
// result[3..].  Each sum runs from the highest degree down; for three
// components the three sums run side by side so that they do not wait on
// one another.
VELKAR_ALWAYS_INLINE void sum_row(const double *block, int n, int ncomp, const double *pos,
                                  const double *vel, double f, double *result) {
    if (ncomp == 3) {
        const double *a0 = block, *a1 = block + n, *a2 = block + 2 * n;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0;
        if (vel == nullptr) {
            for (int k = n - 1; k >= 0; --k) {
                const double p = pos[k];
                s0 += p * a0[k];
                s1 += p * a1[k];
                s2 += p * a2[k];
            }
        } else {
            // The rate sums (degrees n - 1 down to 1) run beside the value
            // sums, which then take their last term, degree 0.
            double r0 = 0.0, r1 = 0.0, r2 = 0.0;
            for (int k = n - 1; k >= 1; --k) {
                const double p = pos[k], v = vel[k];
                s0 += p * a0[k];
                s1 += p * a1[k];
                s2 += p * a2[k];
                r0 += v * a0[k];
                r1 += v * a1[k];
                r2 += v * a2[k];
            }
            s0 += pos[0] * a0[0];
            s1 += pos[0] * a1[0];
            s2 += pos[0] * a2[0];
            result[3] = f * r0;
            result[4] = f * r1;
            result[5] = f * r2;
        }
        result[0] = s0;
        result[1] = s1;
        result[2] = s2;
        return;
    }
    for (int c = 0; c < ncomp; ++c) {
        const double *a = block + c * n;
        double sum = 0.0;
        for (int k = n - 1; k >= 0; --k) sum += pos[k] * a[k];
        result[c] = sum;
    }
    if (vel == nullptr) return;
    for (int c = 0; c < ncomp; ++c) {
        const double *a = block + c * n;
        double sum = 0.0;
        for (int k = n - 1; k >= 1; --k) sum += vel[k] * a[k];
        result[3 + c] = f * sum;
    }
}

VELKAR_ALWAYS_INLINE void evaluate_row(const double *coeffs, int first, double t, double period,
                                       int n, int ncomp, int nsub, bool rates, double *result) {
    const RowPoint at = row_point(t, nsub);
    const double tau = at.tau;
    TermCache &tc = term_cache();

    tc.posPoly[0] = 1.0;
    tc.velPoly[1] = 1.0;

    if (!(tau == tc.posPoly[1])) {
        tc.posPoly[1] = tau;
        tc.numPrevPos = 2;
        tc.numPrevVel = 3;
        tc.twoNormChebTime = tau + tau;
    }

    if (tc.numPrevPos < n) {
        // The two previous terms travel in registers, not through memory.
        double p2 = tc.posPoly[tc.numPrevPos - 2], p1 = tc.posPoly[tc.numPrevPos - 1];
        for (int k = tc.numPrevPos; k < n; ++k) {
            const double p = tc.twoNormChebTime * p1 - p2;
            tc.posPoly[k] = p;
            p2 = p1;
            p1 = p;
        }
        tc.numPrevPos = n;
    }

    const double *block = coeffs + first + static_cast<std::ptrdiff_t>(at.sub) * ncomp * n;
    if (!rates) {
        sum_row(block, n, ncomp, tc.posPoly, nullptr, 0.0, result);
        return;
    }

    const double f = (nsub + nsub) / period;
    tc.velPoly[2] = tc.twoNormChebTime + tc.twoNormChebTime;
    if (tc.numPrevVel < n) {
        double v2 = tc.velPoly[tc.numPrevVel - 2], v1 = tc.velPoly[tc.numPrevVel - 1];
        for (int k = tc.numPrevVel; k < n; ++k) {
            const double v = tc.twoNormChebTime * v1 + tc.posPoly[k - 1] + tc.posPoly[k - 1] - v2;
            tc.velPoly[k] = v;
            v2 = v1;
            v1 = v;
        }
        tc.numPrevVel = n;
    }
    sum_row(block, n, ncomp, tc.posPoly, tc.velPoly, f, result);
}

// A layout row can be evaluated safely: its coefficient count fits the
// caches and every coefficient lies inside the record.
VELKAR_ALWAYS_INLINE bool row_is_sound(const int32_t row[3], int ncomp) {
    const int64_t p = row[0], n = row[1], s = row[2];
    if (n < 1 || n > JPL_MAX_CHEB_TERMS || s < 1 || p < 1) return false;
    return (p - 1) + s * ncomp * n <= JPL_RECORD_DOUBLES;
}

// The Earth from the Earth-Moon barycentre and the geocentric Moon (one
// component, AU or AU/day): the barycentre less the Moon's share of the
// Earth-Moon distance.
VELKAR_ALWAYS_INLINE double earth_from(double emb, double moon, double earth_moon_ratio) {
    return emb - moon / (1.0 + earth_moon_ratio);
}

VELKAR_ALWAYS_INLINE void evaluate_image_row(const JPLEphemType *img, int record, int row,
                                             int ncomp, double t, double period, bool rates,
                                             double *result) {
    const int32_t *r = img->layout[row];
    evaluate_row(img->records[record], r[0] - 1, t, period, r[1], ncomp, r[2], rates, result);
}

// The Sun, the Earth-Moon barycentre and the geocentric Moon of record
// `record` at t, with rates, per day: the three rows of the Earth's state.
// The Sun and the barycentre usually share their sub-intervals and so
// their normalised time, and the Moon has its own; the two sets of terms
// then are built side by side, each by the same recurrences as the term
// caches use, and the caches are left holding the Moon's terms, as after
// evaluating the three rows one after another.  Otherwise the rows go
// through the caches one after another.
VELKAR_ALWAYS_INLINE void earth_rows(const JPLEphemType *img, int record, double t, double sun[6],
                                     double emb[6], double moon[6]) {
    const int32_t *rs = img->layout[10], *re = img->layout[2], *rm = img->layout[9];
    const double period = img->recordDays;
    const RowPoint ps = row_point(t, rs[2]), pe = row_point(t, re[2]), pm = row_point(t, rm[2]);
    if (!(ps.tau == pe.tau) || ps.tau == pm.tau) {
        evaluate_image_row(img, record, 10, 3, t, period, true, sun);
        evaluate_image_row(img, record, 2, 3, t, period, true, emb);
        evaluate_image_row(img, record, 9, 3, t, period, true, moon);
        return;
    }
    const int ns = rs[1] > re[1] ? rs[1] : re[1];
    const int nm = rm[1];
    const int n = ns > nm ? ns : nm;
    double p_s[JPL_MAX_CHEB_TERMS], v_s[JPL_MAX_CHEB_TERMS];
    double p_m[JPL_MAX_CHEB_TERMS], v_m[JPL_MAX_CHEB_TERMS];
    const double two_s = ps.tau + ps.tau, two_m = pm.tau + pm.tau;
    p_s[0] = p_m[0] = 1.0;
    p_s[1] = ps.tau;
    p_m[1] = pm.tau;
    v_s[1] = v_m[1] = 1.0;  // element 0 of the derivatives is never read
    v_s[2] = two_s + two_s;
    v_m[2] = two_m + two_m;
    for (int k = 2; k < n; ++k) {
        p_s[k] = two_s * p_s[k - 1] - p_s[k - 2];
        p_m[k] = two_m * p_m[k - 1] - p_m[k - 2];
        if (k >= 3) {
            v_s[k] = two_s * v_s[k - 1] + p_s[k - 1] + p_s[k - 1] - v_s[k - 2];
            v_m[k] = two_m * v_m[k - 1] + p_m[k - 1] + p_m[k - 1] - v_m[k - 2];
        }
    }
    auto block = [&](const int32_t *r, int sub) {
        return img->records[record] + (r[0] - 1) + static_cast<std::ptrdiff_t>(sub) * 3 * r[1];
    };
    sum_row(block(rs, ps.sub), rs[1], 3, p_s, v_s, (rs[2] + rs[2]) / period, sun);
    sum_row(block(re, pe.sub), re[1], 3, p_s, v_s, (re[2] + re[2]) / period, emb);
    sum_row(block(rm, pm.sub), rm[1], 3, p_m, v_m, (rm[2] + rm[2]) / period, moon);

    // The caches as the Moon's evaluation leaves them.
    TermCache &tc = term_cache();
    tc.numPrevPos = nm > 2 ? nm : 2;
    tc.numPrevVel = nm > 3 ? nm : 3;
    for (int k = 0; k < tc.numPrevPos; ++k) tc.posPoly[k] = p_m[k];
    for (int k = 1; k < tc.numPrevVel; ++k) tc.velPoly[k] = v_m[k];
    tc.twoNormChebTime = two_m;
}

// Finds the record and the fraction t of it that serve TDB date tdb; false
// when the image cannot serve the date (no image, date outside the span or
// not a number, a record beyond the last index, a record length that is not
// positive).
VELKAR_ALWAYS_INLINE bool locate(const JPLEphemType *img, double tdb, int *rec,
                                 double *frac_of_record, velkar_jpl::DateHint *hint = nullptr) {
    // A date of the hint's day (strictly inside it, so that the day split
    // below would pick the same midnight) and record: the same sums as
    // below, from the kept midnight and offset.
    if (hint != nullptr && hint->image == img && img != nullptr) {
        const double rem = tdb - hint->midnight;
        if (tdb >= img->startJD && tdb <= img->endJD && rem > -0.5 && rem < 0.5) {
            const double x = (rem + 0.5) + hint->offset;
            const double t = hint->inverse != 0.0 ? x * hint->inverse : x / hint->record_days;
            if (t >= 0.0 && t <= 1.0) {
                *rec = hint->record;
                *frac_of_record = t;
                return true;
            }
        }
    }
    if (img == nullptr) return false;
    if (!(tdb >= img->startJD && tdb <= img->endJD)) return false;
    const double rd = img->recordDays;
    if (!(rd > 0.0) || !std::isfinite(rd)) return false;
    // Far beyond any real date the whole days no longer fit the integer
    // arithmetic below (and a double no longer holds a fraction of a day).
    if (!(std::fabs(tdb) < 1e15)) return false;

    // Split the date into a midnight and a fraction, the whole day rounded
    // half to even, so that the fraction keeps its precision.  (Whole parts
    // through 64-bit integers: exact here, and cheaper than the library
    // calls.)
    double n = static_cast<double>(static_cast<int64_t>(tdb));
    if (n > tdb) n -= 1.0;  // floor
    const double rem = tdb - n;
    if (rem > 0.5 || (rem == 0.5 && (static_cast<int64_t>(n) & 1) != 0)) n += 1.0;
    const double base = n - 0.5;
    const double frac = (tdb - n) + 0.5;

    // Divisions by the record length.  For a length that is a power of two
    // (the 32, 16 or 64 days of JPL's ephemerides) the product with the
    // exact reciprocal is the very same number, and quicker.
    uint64_t bits;
    std::memcpy(&bits, &rd, sizeof bits);
    const uint64_t exponent = (bits >> 52) & 0x7FF;
    const bool power_of_two = (bits & 0xFFFFFFFFFFFFFULL) == 0 && exponent >= 1 && exponent <= 2045;
    double inverse = 0.0;
    if (power_of_two) {
        const uint64_t inverse_bits = (2046 - exponent) << 52;
        std::memcpy(&inverse, &inverse_bits, sizeof inverse);
    }
    auto per_record = [&](double x) { return power_of_two ? x * inverse : x / rd; };

    // The record index, truncated toward zero, must lie in 0 to 459.
    const double q = per_record(base - img->startJD);
    if (!(q > -1.0 && q < JPL_MAX_RECORDS)) return false;
    int i = static_cast<int>(q);
    // A date equal to endJD may select the record that begins there, which
    // the image does not hold: serve it from the last record at t = 1.
    if (i > 0 && img->startJD + i * rd >= img->endJD) --i;
    const double offset = base - (img->startJD + i * rd);
    double t = per_record(frac + offset);
    if (t >= 0.0 && t <= 1.0 && hint != nullptr) {
        hint->image = img;
        hint->record = i;
        hint->midnight = n;
        hint->offset = offset;
        hint->inverse = power_of_two ? inverse : 0.0;
        hint->record_days = rd;
    }
    if (!(t >= 0.0 && t <= 1.0)) {
        // Only an image whose start is not a midnight or whose record length
        // is not a whole number of days gets here: place the date directly.
        const double qq = std::floor((tdb - img->startJD) / rd);
        if (!(qq >= 0.0 && qq <= JPL_MAX_RECORDS - 1)) return false;
        i = static_cast<int>(qq);
        t = (tdb - (img->startJD + i * rd)) / rd;
        if (t > 1.0) t = 1.0;
        if (!(t >= 0.0)) t = 0.0;
    }

    *rec = i;
    *frac_of_record = t;
    return true;
}

}  // namespace

extern "C" {

int setJPLPtr(const JPLEphemType *image) {
    REGISTERED.store(image, std::memory_order_release);
    velkar_jpl::IMAGE_GENERATION.fetch_add(1, std::memory_order_acq_rel);
    return image == nullptr ? 1 : 0;
}

void interp(const double *coeffs, int first, const double record_time[2], int num_coeffs,
            int num_components, int num_subintervals, int velocity_flag, double *result) {
    const double t = record_time[0];
    const bool rates = velocity_flag > 1;
    if (num_coeffs < 1 || num_coeffs > JPL_MAX_CHEB_TERMS || num_components < 1 ||
        num_components > 3 || num_subintervals < 1 || !(t >= 0.0 && t <= 1.0)) {
        const int nc = (num_components >= 1 && num_components <= 3) ? num_components : 3;
        for (int c = 0; c < nc; ++c) {
            result[c] = kNaN;
            if (rates) result[3 + c] = kNaN;
        }
        return;
    }
    evaluate_row(coeffs, first, t, record_time[1], num_coeffs, num_components, num_subintervals,
                 rates, result);
}

int state(double tdb, JPLIntUtilType *u, double body_states[][6], double *nutations) {
    const JPLEphemType *img = registered_image();
    int i;
    double t;
    if (!locate(img, tdb, &i, &t)) return 1;
    const double rd = img->recordDays;

    // Check every row this call will evaluate before writing anything.
    if (!row_is_sound(img->layout[10], 3)) return 1;
    for (int j = 0; j < 10; ++j)
        if (u->request[j] != 0 && !row_is_sound(img->layout[j], 3)) return 1;
    if (u->request[10] > 0 && img->layout[11][1] != 0 && !row_is_sound(img->layout[11], 2))
        return 1;
    if (u->request[11] > 0 && img->layout[12][1] != 0 && !row_is_sound(img->layout[12], 3))
        return 1;

    double s, period;
    if (u->kmUnits != 0) {
        s = 1.0;
        period = rd * 86400.0;
    } else {
        s = 1.0 / img->kmPerAU;
        period = rd;
    }

    double sun[6];
    evaluate_image_row(img, i, 10, 3, t, period, true, sun);
    for (int m = 0; m < 6; ++m) u->sunPosVel[m] = sun[m] * s;

    for (int j = 0; j < 10; ++j) {
        if (u->request[j] == 0) continue;
        const bool rates = u->request[j] == 2;
        double *row = body_states[j];
        evaluate_image_row(img, i, j, 3, t, period, rates, row);
        const int count = rates ? 6 : 3;
        for (int m = 0; m < count; ++m) row[m] *= s;
        if (j < 9 && u->baryOutput == 0)
            for (int m = 0; m < count; ++m) row[m] -= u->sunPosVel[m];
    }

    if (u->request[10] > 0 && img->layout[11][1] > 0)
        evaluate_image_row(img, i, 11, 2, t, period, u->request[10] == 2, nutations);
    if (u->request[11] > 0 && img->layout[12][1] > 0)
        evaluate_image_row(img, i, 12, 3, t, period, u->request[11] == 2, body_states[10]);
    return 0;
}

void jplint(double tdb, int target, int centre, double posvel[6], int *error) {
    const JPLEphemType *img = registered_image();
    if (img == nullptr) {
        *error = 1;
        return;
    }
    JPLIntUtilType &util = term_cache().util;
    util.baryOutput = 0;
    util.kmUnits = 0;
    for (int m = 0; m < 6; ++m) posvel[m] = 0.0;

    if (target < 1 || target > 15 || centre < 1 || centre > 13) {
        *error = 1;
        return;
    }
    if (!(tdb >= img->startJD && tdb <= img->endJD) || target == centre) {
        *error = 1;
        return;
    }
    for (int j = 0; j < 12; ++j) util.request[j] = 0;

    double work[13][6] = {};

    if (target == 14) {
        if (img->layout[11][1] > 0) {
            util.request[10] = 2;
            *error = state(tdb, &util, work, posvel);
        } else {
            *error = 1;
        }
        return;
    }
    if (target == 15) {
        if (img->layout[12][1] > 0) {
            util.request[11] = 2;
            *error = state(tdb, &util, work, posvel);
            if (*error == 0)
                for (int m = 0; m < 6; ++m) posvel[m] = work[10][m];
        } else {
            *error = 1;
        }
        return;
    }

    util.savedBaryOutput = util.baryOutput;
    util.baryOutput = 1;

    const int codes[2] = {target, centre};
    for (int k : codes) {
        if (k <= 10) util.request[k - 1] = 2;
        if (k == 10) util.request[2] = 2;
        if (k == 3) util.request[9] = 2;
        if (k == 13) util.request[2] = 2;
    }

    const int r = state(tdb, &util, work, posvel);
    *error = r;
    if (r != 0) {
        *error = 1;
        return;
    }

    if (target == 11 || centre == 11)
        for (int m = 0; m < 6; ++m) work[10][m] = util.sunPosVel[m];
    if (target == 12 || centre == 12)
        for (int m = 0; m < 6; ++m) work[11][m] = 0.0;
    if (target == 13 || centre == 13)
        for (int m = 0; m < 6; ++m) work[12][m] = work[2][m];

    if (target * centre == 30 && target + centre == 13) {
        for (int m = 0; m < 6; ++m) work[2][m] = 0.0;
    } else {
        if (util.request[2] == 2)
            for (int m = 0; m < 6; ++m)
                work[2][m] = earth_from(work[2][m], work[9][m], img->earthMoonRatio);
        if (util.request[9] == 2)
            for (int m = 0; m < 6; ++m) work[9][m] = work[9][m] + work[2][m];
    }

    for (int m = 0; m < 6; ++m) posvel[m] = work[target - 1][m] - work[centre - 1][m];
    util.baryOutput = util.savedBaryOutput;
}

short solarsystem(double tdb, short body_number, short origin, double pos[3], double vel[3]) {
    if (static_cast<unsigned short>(body_number - 1) > 10) return 1;
    if (static_cast<unsigned short>(origin) > 1) return 1;
    const int target = body_number == 10 ? 11 : (body_number == 11 ? 10 : body_number);
    const int centre = origin == 0 ? 12 : 11;
    double posvel[6];
    int error = 0;
    jplint(tdb, target, centre, posvel, &error);
    if (error != 0) return 2;
    for (int m = 0; m < 3; ++m) {
        pos[m] = posvel[m];
        vel[m] = posvel[m + 3];
    }
    return 0;
}

short ephemeris(double tdb, const body *planet, short origin, double pos[3], double vel[3]) {
    if (static_cast<unsigned short>(origin) > 1) return 1;
    if (planet->kind != 0) return 2;
    const short s = solarsystem(tdb, planet->number, origin, pos, vel);
    return s == 0 ? 0 : static_cast<short>(s + 10);
}

double *readeph(int minor_number, const char *minor_name, double jd, int *error) {
    (void)minor_number;
    (void)minor_name;
    (void)jd;
    *error = 9;
    return static_cast<double *>(std::calloc(6, sizeof(double)));
}

}  // extern "C"

#ifdef VELKAR_TEST_HOOKS
// Read access to the term caches for the tests that check their reuse and
// reset; compiled only into test programs that build this unit themselves.
extern "C" void velkar_test_term_cache(int *num_pos, int *num_vel, double *two_tau) {
    *num_pos = term_cache().numPrevPos;
    *num_vel = term_cache().numPrevVel;
    *two_tau = term_cache().twoNormChebTime;
}
#endif

namespace velkar_jpl {

namespace {

VELKAR_ALWAYS_INLINE short body_position_body(double tdb, short body_number, double pos[3],
                                              DateHint &hint) {
    if (static_cast<unsigned short>(body_number - 1) > 10) return 1;
    const JPLEphemType *img = registered_image();
    int i;
    double t;
    if (!locate(img, tdb, &i, &t, &hint)) return 2;
    // The rows the full evaluation would read, the Sun's always among them.
    if (!row_is_sound(img->layout[10], 3)) return 2;
    const bool earth_or_moon = body_number == 3 || body_number == 11;
    const int row = body_number == 10 ? 10 : body_number - 1;
    if (earth_or_moon) {
        if (!row_is_sound(img->layout[2], 3) || !row_is_sound(img->layout[9], 3)) return 2;
    } else if (!row_is_sound(img->layout[row], 3)) {
        return 2;
    }

    const double s = 1.0 / img->kmPerAU;
    const double period = img->recordDays;
    if (!earth_or_moon) {
        double v[3];
        evaluate_image_row(img, i, row, 3, t, period, false, v);
        for (int m = 0; m < 3; ++m) pos[m] = v[m] * s;
        return 0;
    }
    // The Earth from the Earth-Moon barycentre and the geocentric Moon, and
    // for the Moon the barycentric Moon from that Earth.
    double emb[3], moon[3];
    evaluate_image_row(img, i, 2, 3, t, period, false, emb);
    evaluate_image_row(img, i, 9, 3, t, period, false, moon);
    for (int m = 0; m < 3; ++m) {
        emb[m] *= s;
        moon[m] *= s;
        const double earth = earth_from(emb[m], moon[m], img->earthMoonRatio);
        pos[m] = body_number == 3 ? earth : moon[m] + earth;
    }
    return 0;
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
        if (!locate(img, tdb, &i, &t)) return 2;
        if (!row_is_sound(img->layout[10], 3) || !row_is_sound(img->layout[2], 3) ||
            !row_is_sound(img->layout[9], 3))
            return 2;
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
        return 0;
    }
    const short s = solarsystem(tdb, body_number, 0, bary_pos, bary_vel);
    if (s != 0) return s;
    // Relative to the Sun the same rows give the same body state, less the
    // Sun's barycentric state of this very evaluation.
    if (body_number == 10) return 2;
    const JPLIntUtilType &util = term_cache().util;
    for (int m = 0; m < 3; ++m) {
        helio_pos[m] = bary_pos[m] - util.sunPosVel[m];
        helio_vel[m] = bary_vel[m] - util.sunPosVel[3 + m];
    }
    return 0;
}

// The Earth at four dates, each lane by the arithmetic of the body-3 path
// of body_states_body: the Sun, the Earth-Moon barycentre and the
// geocentric Moon with rates, each row's terms by the recurrences of the
// term caches and its sums by sum_row's order, on four lanes at once.  The
// lanes' coefficients come from one block (broadcast) when the four dates
// share a record and sub-interval, as successive dates usually do.
typedef double V4 __attribute__((vector_size(32)));

// The Chebyshev terms of four lanes' normalised times up to degree n - 1,
// by the recurrences of the term caches; with rates (v not null) their
// derivatives too, in the same pass.
VELKAR_ALWAYS_INLINE void terms4(const V4 &tau, int n, V4 *p, V4 *v) {
    const V4 two = tau + tau;
    const V4 one = {1.0, 1.0, 1.0, 1.0};
    p[0] = one;
    p[1] = tau;
    V4 p2 = one, p1 = tau;
    if (v == nullptr) {
        for (int k = 2; k < n; ++k) {
            const V4 pk = two * p1 - p2;
            p[k] = pk;
            p2 = p1;
            p1 = pk;
        }
        return;
    }
    v[1] = one;
    v[2] = two + two;
    V4 v2 = one, v1 = v[2];
    for (int k = 2; k < n; ++k) {
        if (k >= 3) {
            const V4 vk = two * v1 + p1 + p1 - v2;  // p1 = p[k - 1]
            v[k] = vk;
            v2 = v1;
            v1 = vk;
        }
        const V4 pk = two * p1 - p2;
        p[k] = pk;
        p2 = p1;
        p1 = pk;
    }
}

// The terms and derivatives of two sets of normalised times side by side
// (their chains of products overlap), each as terms4 gives it.
VELKAR_ALWAYS_INLINE void terms4_pair(const V4 &tau_a, int n_a, V4 *pa, V4 *va, const V4 &tau_b,
                                      int n_b, V4 *pb, V4 *vb) {
    const V4 one = {1.0, 1.0, 1.0, 1.0};
    const V4 two_a = tau_a + tau_a, two_b = tau_b + tau_b;
    pa[0] = pb[0] = one;
    pa[1] = tau_a;
    pb[1] = tau_b;
    va[1] = vb[1] = one;
    va[2] = two_a + two_a;
    vb[2] = two_b + two_b;
    const int n = n_a > n_b ? n_a : n_b;
    for (int k = 2; k < n; ++k) {
        if (k >= 3) {
            va[k] = two_a * va[k - 1] + pa[k - 1] + pa[k - 1] - va[k - 2];
            vb[k] = two_b * vb[k - 1] + pb[k - 1] + pb[k - 1] - vb[k - 2];
        }
        pa[k] = two_a * pa[k - 1] - pa[k - 2];
        pb[k] = two_b * pb[k - 1] - pb[k - 2];
    }
}

// Where each lane's row block starts and its normalised time.
VELKAR_ALWAYS_INLINE V4 place4(const JPLEphemType *img, const int rec[4], const double t[4],
                               int row, const double *block[4]) {
    const int32_t *r = img->layout[row];
    V4 tau;
    for (int l = 0; l < 4; ++l) {
        const RowPoint at = row_point(t[l], r[2]);
        tau[l] = at.tau;
        block[l] =
            img->records[rec[l]] + (r[0] - 1) + static_cast<std::ptrdiff_t>(at.sub) * 3 * r[1];
    }
    return tau;
}

// sum_row for three components on four lanes: values into out[0..2] and,
// with rates (v not null), rates times f into out[3..5].
VELKAR_ALWAYS_INLINE void sums4(const double *const block[4], int n, const V4 *p, const V4 *v,
                                double f, V4 *out) {
    V4 s0 = {}, s1 = {}, s2 = {}, r0 = {}, r1 = {}, r2 = {};
    const bool shared = block[0] == block[1] && block[0] == block[2] && block[0] == block[3];
    // The lanes' coefficients of degree k, component c.
#define VELKAR_LANES_AT(c, k)                                                         \
    (shared ? V4{block[0][(c)*n + (k)], block[0][(c)*n + (k)], block[0][(c)*n + (k)], \
                 block[0][(c)*n + (k)]}                                               \
            : V4{block[0][(c)*n + (k)], block[1][(c)*n + (k)], block[2][(c)*n + (k)], \
                 block[3][(c)*n + (k)]})
    if (v == nullptr) {
        for (int k = n - 1; k >= 0; --k) {
            s0 += p[k] * VELKAR_LANES_AT(0, k);
            s1 += p[k] * VELKAR_LANES_AT(1, k);
            s2 += p[k] * VELKAR_LANES_AT(2, k);
        }
    } else {
        for (int k = n - 1; k >= 1; --k) {
            const V4 a0 = VELKAR_LANES_AT(0, k), a1 = VELKAR_LANES_AT(1, k),
                     a2 = VELKAR_LANES_AT(2, k);
            s0 += p[k] * a0;
            s1 += p[k] * a1;
            s2 += p[k] * a2;
            r0 += v[k] * a0;
            r1 += v[k] * a1;
            r2 += v[k] * a2;
        }
        s0 += p[0] * VELKAR_LANES_AT(0, 0);
        s1 += p[0] * VELKAR_LANES_AT(1, 0);
        s2 += p[0] * VELKAR_LANES_AT(2, 0);
        out[3] = f * r0;
        out[4] = f * r1;
        out[5] = f * r2;
    }
#undef VELKAR_LANES_AT
    out[0] = s0;
    out[1] = s1;
    out[2] = s2;
}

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
    if (!row_is_sound(img->layout[10], 3) || !row_is_sound(img->layout[2], 3) ||
        !row_is_sound(img->layout[9], 3))
        return false;
    const double scale = 1.0 / img->kmPerAU;
    // The Sun's and the barycentre's rows share their terms when they share
    // their sub-intervals (and so their normalised times).
    const int32_t *rs = img->layout[10], *re = img->layout[2], *rm = img->layout[9];
    const double period = img->recordDays;
    const double *bs[4], *be[4], *bm[4];
    const V4 tau_s = place4(img, rec, t, 10, bs);
    const V4 tau_e = place4(img, rec, t, 2, be);
    const V4 tau_m = place4(img, rec, t, 9, bm);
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
        status[l] = locate(img, tdb[l], &rec[l], &t[l], &hint[l]) ? 0 : 2;
        if (status[l] == 0) served = l;
    }
    if (served < 0) return;
    const int row = body_number == 10 ? 10 : body_number - 1;
    if (!row_is_sound(img->layout[10], 3) || !row_is_sound(img->layout[row], 3)) {
        for (int l = 0; l < 4; ++l) status[l] = 2;
        return;
    }
    // A lane the image does not serve is evaluated as one it serves, and
    // its result dropped.
    for (int l = 0; l < 4; ++l)
        if (status[l] != 0) {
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
            if (status[l] == 0) pos[l][m] = x[l];
    }
}

}  // namespace

// The two builds of each kernel (the baseline one under any processor).
namespace isa {

short body_position_base(double tdb, short body_number, double pos[3], DateHint &hint) {
    return body_position_body(tdb, body_number, pos, hint);
}
short body_states_base(double tdb, short body_number, double bary_pos[3], double bary_vel[3],
                       double helio_pos[3], double helio_vel[3]) {
    return body_states_body(tdb, body_number, bary_pos, bary_vel, helio_pos, helio_vel);
}

#ifdef VELKAR_ISA_DISPATCH
VELKAR_TARGET_AVX2 short body_position_avx2(double tdb, short body_number, double pos[3],
                                            DateHint &hint) {
    return body_position_body(tdb, body_number, pos, hint);
}
VELKAR_TARGET_AVX2 short body_states_avx2(double tdb, short body_number, double bary_pos[3],
                                          double bary_vel[3], double helio_pos[3],
                                          double helio_vel[3]) {
    return body_states_body(tdb, body_number, bary_pos, bary_vel, helio_pos, helio_vel);
}
#endif

void body_positions4_base(const double tdb[4], short body_number, double pos[4][3],
                          DateHint hint[4], short status[4]) {
    body_positions4_body(tdb, body_number, pos, hint, status);
}
#ifdef VELKAR_ISA_DISPATCH
VELKAR_TARGET_AVX2 void body_positions4_avx2(const double tdb[4], short body_number,
                                             double pos[4][3], DateHint hint[4], short status[4]) {
    body_positions4_body(tdb, body_number, pos, hint, status);
}
#endif

bool earth_states4_base(const double tdb[4], double bary_pos[4][3], double bary_vel[4][3],
                        double helio_pos[4][3], double helio_vel[4][3]) {
    return earth_states4_body(tdb, bary_pos, bary_vel, helio_pos, helio_vel);
}
#ifdef VELKAR_ISA_DISPATCH
VELKAR_TARGET_AVX2 bool earth_states4_avx2(const double tdb[4], double bary_pos[4][3],
                                           double bary_vel[4][3], double helio_pos[4][3],
                                           double helio_vel[4][3]) {
    return earth_states4_body(tdb, bary_pos, bary_vel, helio_pos, helio_vel);
}
#endif

}  // namespace isa

void body_positions4(const double tdb[4], short body_number, double pos[4][3], DateHint hint[4],
                     short status[4]) {
#ifdef VELKAR_ISA_DISPATCH
    if (velkar_detail::cpu_has_avx2())
        return isa::body_positions4_avx2(tdb, body_number, pos, hint, status);
#endif
    return isa::body_positions4_base(tdb, body_number, pos, hint, status);
}

bool earth_states4(const double tdb[4], double bary_pos[4][3], double bary_vel[4][3],
                   double helio_pos[4][3], double helio_vel[4][3]) {
#ifdef VELKAR_ISA_DISPATCH
    if (velkar_detail::cpu_has_avx2())
        return isa::earth_states4_avx2(tdb, bary_pos, bary_vel, helio_pos, helio_vel);
#endif
    return isa::earth_states4_base(tdb, bary_pos, bary_vel, helio_pos, helio_vel);
}

std::atomic<unsigned long> IMAGE_GENERATION{0};

short body_position(double tdb, short body_number, double pos[3], DateHint &hint) {
#ifdef VELKAR_ISA_DISPATCH
    if (velkar_detail::cpu_has_avx2()) return isa::body_position_avx2(tdb, body_number, pos, hint);
#endif
    return isa::body_position_base(tdb, body_number, pos, hint);
}

short body_position(double tdb, short body_number, double pos[3]) {
    DateHint none{};
    return body_position(tdb, body_number, pos, none);
}

short body_states(double tdb, short body_number, double bary_pos[3], double bary_vel[3],
                  double helio_pos[3], double helio_vel[3]) {
#ifdef VELKAR_ISA_DISPATCH
    if (velkar_detail::cpu_has_avx2())
        return isa::body_states_avx2(tdb, body_number, bary_pos, bary_vel, helio_pos, helio_vel);
#endif
    return isa::body_states_base(tdb, body_number, bary_pos, bary_vel, helio_pos, helio_vel);
}

}  // namespace velkar_jpl
