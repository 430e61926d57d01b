// The planetary ephemeris: the registered image, the Chebyshev evaluation
// with its process-wide term caches, target-minus-centre positions and the
// solar-system body access.  All statics of the ephemeris live in this unit.
#include "velkar.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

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

// The registered image; the library only reads through it.
const JPLEphemType *jplPtr = nullptr;

// Chebyshev term caches shared by interp and state.  posPoly[k] = T_k(tau),
// velPoly[k] = dT_k/dtau at the cached tau (posPoly[1]).  The values at load
// describe a cache holding tau = 0.
double posPoly[JPL_MAX_CHEB_TERMS] = {0.0};
double velPoly[JPL_MAX_CHEB_TERMS] = {0.0};
int numPrevPos = 2;
int numPrevVel = 3;
double twoNormChebTime = 0.0;

// The work record of jplint.
JPLIntUtilType util = {};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Evaluates one row at the fraction t of the record; the arguments have
// been checked by the caller.
void evaluate_row(const double *coeffs, int first, double t, double period, int n, int ncomp,
                  int nsub, bool rates, double *result) {
    const double u = std::trunc(t);
    const double x = t * nsub;
    const int L = static_cast<int>(std::trunc(x - u));
    const double tau = 2.0 * ((x - std::trunc(x)) + u) - 1.0;

    posPoly[0] = 1.0;
    velPoly[1] = 1.0;

    if (!(tau == posPoly[1])) {
        posPoly[1] = tau;
        numPrevPos = 2;
        numPrevVel = 3;
        twoNormChebTime = tau + tau;
    }

    if (numPrevPos < n) {
        for (int k = numPrevPos; k < n; ++k)
            posPoly[k] = twoNormChebTime * posPoly[k - 1] - posPoly[k - 2];
        numPrevPos = n;
    }

    const double *block = coeffs + first + static_cast<std::ptrdiff_t>(L) * ncomp * n;
    for (int c = 0; c < ncomp; ++c) {
        const double *a = block + c * n;
        double sum = 0.0;
        for (int k = n - 1; k >= 0; --k) sum += posPoly[k] * a[k];
        result[c] = sum;
    }

    if (!rates) return;

    const double f = (nsub + nsub) / period;
    velPoly[2] = twoNormChebTime + twoNormChebTime;
    if (numPrevVel < n) {
        for (int k = numPrevVel; k < n; ++k)
            velPoly[k] = twoNormChebTime * velPoly[k - 1] + posPoly[k - 1] + posPoly[k - 1] -
                         velPoly[k - 2];
        numPrevVel = n;
    }
    for (int c = 0; c < ncomp; ++c) {
        const double *a = block + c * n;
        double sum = 0.0;
        for (int k = n - 1; k >= 1; --k) sum += velPoly[k] * a[k];
        result[3 + c] = f * sum;
    }
}

// A layout row can be evaluated safely: its coefficient count fits the
// caches and every coefficient lies inside the record.
bool row_is_sound(const int32_t row[3], int ncomp) {
    const int64_t p = row[0], n = row[1], s = row[2];
    if (n < 1 || n > JPL_MAX_CHEB_TERMS || s < 1 || p < 1) return false;
    return (p - 1) + s * ncomp * n <= JPL_RECORD_DOUBLES;
}

void evaluate_image_row(const JPLEphemType *img, int record, int row, int ncomp, double t,
                        double period, bool rates, double *result) {
    const int32_t *r = img->layout[row];
    evaluate_row(img->records[record], r[0] - 1, t, period, r[1], ncomp, r[2], rates, result);
}

}  // namespace

extern "C" {

int setJPLPtr(const JPLEphemType *image) {
    jplPtr = image;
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
    const JPLEphemType *img = jplPtr;
    if (img == nullptr) return 1;
    if (!(tdb >= img->startJD && tdb <= img->endJD)) return 1;
    const double rd = img->recordDays;
    if (!(rd > 0.0) || !std::isfinite(rd)) return 1;

    // Split the date into a midnight and a fraction, the whole day rounded
    // half to even, so that the fraction keeps its precision.
    double n = std::floor(tdb);
    const double rem = tdb - n;
    if (rem > 0.5 || (rem == 0.5 && std::fmod(n, 2.0) != 0.0)) n += 1.0;
    const double base = n - 0.5;
    const double frac = (tdb - n) + 0.5;

    const double q = std::trunc((base - img->startJD) / rd);
    if (!(q >= 0.0 && q <= JPL_MAX_RECORDS - 1)) return 1;
    int i = static_cast<int>(q);
    // A date equal to endJD may select the record that begins there, which
    // the image does not hold: serve it from the last record at t = 1.
    if (i > 0 && img->startJD + i * rd >= img->endJD) --i;
    double t = (frac + (base - (img->startJD + i * rd))) / rd;
    if (!(t >= 0.0 && t <= 1.0)) {
        // Only an image whose start is not a midnight or whose record length
        // is not a whole number of days gets here: place the date directly.
        const double qq = std::floor((tdb - img->startJD) / rd);
        if (!(qq >= 0.0 && qq <= JPL_MAX_RECORDS - 1)) return 1;
        i = static_cast<int>(qq);
        t = (tdb - (img->startJD + i * rd)) / rd;
        if (t > 1.0) t = 1.0;
        if (!(t >= 0.0)) t = 0.0;
    }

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
    const JPLEphemType *img = jplPtr;
    if (img == nullptr) {
        *error = 1;
        return;
    }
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
                work[2][m] = work[2][m] - work[9][m] / (1.0 + img->earthMoonRatio);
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
    *num_pos = numPrevPos;
    *num_vel = numPrevVel;
    *two_tau = twoNormChebTime;
}
#endif
