// The classic ephemeris interface: registering the image, evaluating one
// row (interp) or the rows of a date (state), target-minus-centre states
// (jplint) and the solar-system body access built on them.
#include <cstdlib>
#include <limits>

#include "ephemeris/chebyshev.h"
#include "ephemeris/locate.h"
#include "ephemeris/registry.h"
#include "velkar.h"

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

using namespace velkar::ephemeris;

const double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// jplint's body codes: 1 to 10 the layout rows 0 to 8 and the Moon (row 9),
// then the Sun, the solar-system barycentre, the Earth-Moon barycentre and
// the two sets of angles.
constexpr int EARTH_CODE = 3;
constexpr int MOON_CODE = 10;
constexpr int SUN_CODE = 11;
constexpr int SSB_CODE = 12;
constexpr int EMB_CODE = 13;
constexpr int NUTATIONS_CODE = 14;
constexpr int LIBRATIONS_CODE = 15;

// Every row state will read for the requests of util (the Sun's always) is
// sound.
bool requested_rows_sound(const JPLEphemType *img, const JPLIntUtilType *u) {
    if (!row_is_sound(img->layout[SUN], 3)) return false;
    for (int j = 0; j < 10; ++j)
        if (u->request[j] != 0 && !row_is_sound(img->layout[j], 3)) return false;
    if (u->request[10] > 0 && img->layout[NUTATIONS][1] != 0 &&
        !row_is_sound(img->layout[NUTATIONS], 2))
        return false;
    if (u->request[11] > 0 && img->layout[LIBRATIONS][1] != 0 &&
        !row_is_sound(img->layout[LIBRATIONS], 3))
        return false;
    return true;
}

// jplint for the nutation or libration angles (target 14 or 15): their
// values and rates into posvel, status into error.
void angles(const JPLEphemType *img, double tdb, int target, JPLIntUtilType &util,
            double work[13][6], double posvel[6], int *error) {
    const int row = target == NUTATIONS_CODE ? NUTATIONS : LIBRATIONS;
    if (img->layout[row][1] <= 0) {
        *error = 1;
        return;
    }
    util.request[row - 1] = 2;
    *error = state(tdb, &util, work, posvel);
    if (target == LIBRATIONS_CODE && *error == 0)
        for (int m = 0; m < 6; ++m) posvel[m] = work[10][m];
}

// The rows state evaluates for body code k: its own, for the Earth and the
// Moon also the other of the two rows the Earth is derived from, and for
// the Earth-Moon barycentre its row.
void request_rows(JPLIntUtilType &util, int k) {
    if (k <= MOON_CODE) util.request[k - 1] = 2;
    if (k == MOON_CODE || k == EMB_CODE) util.request[EMB] = 2;
    if (k == EARTH_CODE) util.request[MOON] = 2;
}

// The barycentric states of the two bodies from the rows state gave: the
// Sun, the barycentre itself and the Earth-Moon barycentre in their slots,
// and the Earth and the Moon from the barycentre and the geocentric Moon,
// except for the Earth and the Moon relative to each other, where the
// geocentric Moon is the answer itself.
void complete_states(const JPLEphemType *img, const JPLIntUtilType &util, int target, int centre,
                     double work[13][6]) {
    const auto either = [&](int code) { return target == code || centre == code; };
    if (either(SUN_CODE))
        for (int m = 0; m < 6; ++m) work[SUN_CODE - 1][m] = util.sunPosVel[m];
    if (either(SSB_CODE))
        for (int m = 0; m < 6; ++m) work[SSB_CODE - 1][m] = 0.0;
    if (either(EMB_CODE))
        for (int m = 0; m < 6; ++m) work[EMB_CODE - 1][m] = work[EMB][m];

    const bool earth_moon_pair = (target == EARTH_CODE && centre == MOON_CODE) ||
                                 (target == MOON_CODE && centre == EARTH_CODE);
    if (earth_moon_pair) {
        for (int m = 0; m < 6; ++m) work[EMB][m] = 0.0;
        return;
    }
    if (util.request[EMB] == 2)
        for (int m = 0; m < 6; ++m)
            work[EMB][m] = earth_from(work[EMB][m], work[MOON][m], img->earthMoonRatio);
    if (util.request[MOON] == 2)
        for (int m = 0; m < 6; ++m) work[MOON][m] = work[MOON][m] + work[EMB][m];
}

}  // namespace

extern "C" {

int setJPLPtr(const JPLEphemType *image) {
    register_image(image);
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
            result[c] = NOT_A_NUMBER;
            if (rates) result[3 + c] = NOT_A_NUMBER;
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
    if (!requested_rows_sound(img, u)) return 1;

    double s, period;
    if (u->kmUnits != 0) {
        s = 1.0;
        period = rd * 86400.0;
    } else {
        s = 1.0 / img->kmPerAU;
        period = rd;
    }

    double sun[6];
    evaluate_image_row(img, i, SUN, 3, t, period, true, sun);
    for (int m = 0; m < 6; ++m) u->sunPosVel[m] = sun[m] * s;

    for (int j = 0; j < 10; ++j) {
        if (u->request[j] == 0) continue;
        const bool rates = u->request[j] == 2;
        double *row = body_states[j];
        evaluate_image_row(img, i, j, 3, t, period, rates, row);
        const int count = rates ? 6 : 3;
        for (int m = 0; m < count; ++m) row[m] *= s;
        if (j < MOON && u->baryOutput == 0)
            for (int m = 0; m < count; ++m) row[m] -= u->sunPosVel[m];
    }

    if (u->request[10] > 0 && img->layout[NUTATIONS][1] > 0)
        evaluate_image_row(img, i, NUTATIONS, 2, t, period, u->request[10] == 2, nutations);
    if (u->request[11] > 0 && img->layout[LIBRATIONS][1] > 0)
        evaluate_image_row(img, i, LIBRATIONS, 3, t, period, u->request[11] == 2, body_states[10]);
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

    if (target < 1 || target > LIBRATIONS_CODE || centre < 1 || centre > EMB_CODE) {
        *error = 1;
        return;
    }
    if (!(tdb >= img->startJD && tdb <= img->endJD) || target == centre) {
        *error = 1;
        return;
    }
    for (int j = 0; j < 12; ++j) util.request[j] = 0;

    double work[13][6] = {};
    if (target == NUTATIONS_CODE || target == LIBRATIONS_CODE) {
        angles(img, tdb, target, util, work, posvel, error);
        return;
    }

    util.savedBaryOutput = util.baryOutput;
    util.baryOutput = 1;
    request_rows(util, target);
    request_rows(util, centre);

    if (state(tdb, &util, work, posvel) != 0) {
        *error = 1;
        return;
    }
    *error = 0;
    complete_states(img, util, target, centre, work);
    for (int m = 0; m < 6; ++m) posvel[m] = work[target - 1][m] - work[centre - 1][m];
    util.baryOutput = util.savedBaryOutput;
}

short solarsystem(double tdb, short body_number, short origin, double pos[3], double vel[3]) {
    if (static_cast<unsigned short>(body_number - 1) > 10) return VELKAR_STATUS_BAD_BODY;
    if (static_cast<unsigned short>(origin) > 1) return VELKAR_STATUS_BAD_BODY;
    // The library's body numbers count the Sun 10 and the Moon 11.
    const int target = body_number == 10 ? SUN_CODE : (body_number == 11 ? MOON_CODE : body_number);
    const int centre = origin == 0 ? SSB_CODE : SUN_CODE;
    double posvel[6];
    int error = 0;
    jplint(tdb, target, centre, posvel, &error);
    if (error != 0) return VELKAR_STATUS_NO_EPHEMERIS;
    for (int m = 0; m < 3; ++m) {
        pos[m] = posvel[m];
        vel[m] = posvel[m + 3];
    }
    return VELKAR_STATUS_OK;
}

short ephemeris(double tdb, const body *planet, short origin, double pos[3], double vel[3]) {
    if (static_cast<unsigned short>(origin) > 1) return VELKAR_STATUS_BAD_BODY;
    if (planet->kind != 0) return VELKAR_STATUS_NOT_MAJOR_PLANET;
    const short s = solarsystem(tdb, planet->number, origin, pos, vel);
    if (s != VELKAR_STATUS_OK) return static_cast<short>(VELKAR_STATUS_INNER + s);
    return VELKAR_STATUS_OK;
}

double *readeph(int minor_number, const char *minor_name, double jd, int *error) {
    (void)minor_number;
    (void)minor_name;
    (void)jd;
    *error = 9;
    return static_cast<double *>(std::calloc(6, sizeof(double)));
}

}  // extern "C"
