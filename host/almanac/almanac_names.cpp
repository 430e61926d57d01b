// The names of the library's codes in the program's and the Python
// package's interfaces: one table a vocabulary, shared by every front end.
#include <strings.h>

#include "velkar_almanac.h"

namespace {

const char *name_of(const char *const *names, int count, int code) {
    return code >= 0 && code < count ? names[code] : nullptr;
}

int code_of(const char *const *names, int count, const char *name) {
    if (name == nullptr) return -1;
    // Any case, as body names are taken: "JSON", "IAU2006", "Apparent".
    for (int i = 0; i < count; ++i)
        if (strcasecmp(name, names[i]) == 0) return i;
    return -1;
}

// Indexed by VELKAR_APPARENT ... VELKAR_LOCAL.
const char *const PLACE_NAMES[] = {"apparent", "virtual", "astrometric", "topocentric", "local"};
// Indexed by VELKAR_MODEL_IAU1980, VELKAR_MODEL_IAU2006.
const char *const MODEL_NAMES[] = {"iau1980", "iau2006"};
// Indexed by VELKAR_REFRACTION_NONE, _STANDARD, _SITE.
const char *const REFRACTION_NAMES[] = {"none", "standard", "site"};

constexpr int PLACES = sizeof PLACE_NAMES / sizeof *PLACE_NAMES;
constexpr int MODELS = sizeof MODEL_NAMES / sizeof *MODEL_NAMES;
constexpr int REFRACTIONS = sizeof REFRACTION_NAMES / sizeof *REFRACTION_NAMES;

static_assert(PLACES == VELKAR_LOCAL + 1, "one name a kind of place");
static_assert(VELKAR_MODEL_IAU1980 == 0 && VELKAR_MODEL_IAU2006 == MODELS - 1, "one name a model");
static_assert(REFRACTIONS == VELKAR_REFRACTION_SITE + 1, "one name a refraction mode");

}  // namespace

extern "C" {

const char *velkar_almanac_place_name(int place) { return name_of(PLACE_NAMES, PLACES, place); }
int velkar_almanac_place_by_name(const char *name) { return code_of(PLACE_NAMES, PLACES, name); }
const char *velkar_almanac_model_name(int model) { return name_of(MODEL_NAMES, MODELS, model); }
int velkar_almanac_model_by_name(const char *name) { return code_of(MODEL_NAMES, MODELS, name); }
const char *velkar_almanac_refraction_name(int mode) {
    return name_of(REFRACTION_NAMES, REFRACTIONS, mode);
}
int velkar_almanac_refraction_by_name(const char *name) {
    return code_of(REFRACTION_NAMES, REFRACTIONS, name);
}

const char *velkar_almanac_sky_state(double sun_altitude_degrees) {
    // The Sun's upper limb on the horizon with the standard 34' of
    // refraction and its 16' semidiameter: the centre at -50' = -0.833
    // degrees (geometric), the almanacs' sunrise; then the centre 6, 12
    // and 18 degrees below the horizon end civil, nautical and
    // astronomical twilight.
    const double h = sun_altitude_degrees;
    if (!(h == h)) return nullptr;  // NaN
    if (h > -0.833) return "day";
    if (h > -6.0) return "civil_twilight";
    if (h > -12.0) return "nautical_twilight";
    if (h > -18.0) return "astronomical_twilight";
    return "night";
}

const char *velkar_almanac_star_status_text(int status) {
    switch (status) {
        case VELKAR_STATUS_BAD_BODY:
            return "the Earth's body number was refused";
        case VELKAR_STATUS_NO_EPHEMERIS:
            return "the ephemeris cannot deliver the Earth at this date";
        case VELKAR_STATUS_BAD_STAR:
            return "a number of the catalog entry (ra, dec, a motion, the parallax or the radial "
                   "velocity) is not finite";
        default:
            return nullptr;
    }
}

const char *velkar_almanac_planet_status_text(int status) {
    switch (status) {
        case VELKAR_STATUS_NOT_MAJOR_PLANET:
            return "the body is not a major planet, the Sun or the Moon";
        case VELKAR_STATUS_NO_LIGHT_TIME:
            return "the light-time iteration did not converge";
        case VELKAR_STATUS_INNER + VELKAR_STATUS_BAD_BODY:
            return "the ephemeris refused a body number";
        case VELKAR_STATUS_INNER + VELKAR_STATUS_NO_EPHEMERIS:
            return "the ephemeris cannot deliver at this date";
        case VELKAR_BATCH_BAD_ROW_VALUE:
            return "the instant's TT - UT1 or celestial-pole offset is not a finite number";
        default:
            return nullptr;
    }
}

}  // extern "C"
