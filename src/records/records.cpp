// Shared records, the exported constants and the functions that fill
// records.
#include <cctype>

#include "velkar.h"

extern "C" {

const double RAD2DEG = 57.29577951308232;
const double DEG2RAD = 0.017453292519943295;
// RAD2DEG times 3600. Its inverse, TWOPI and T0 are repeated in support/constants.h, so a change
// must be made in both places.
const double RAD2SEC = 206264.80624709636;
const double TWOPI = 6.283185307179586;
const double OMEGA = 7.292115870409e-05;
const double F = 0.00335281066474748;
const double EARTHRAD = 6378.137;
const double GS = 1.32712438e20;
const double C = 173.14463348;
const double MAU = 1.4959787e11;
const double KMAU = 149597870.0;
const double T0 = 2451545.0;
const short FN0 = 0;
const short FN1 = 1;

// Defaults are written first, so a refused call still leaves a terminated blank name and number 0.
// Code 1 leaves kind at 0, while code 2 comes after the new kind is stored.
short set_body(short kind, short number, const char *name, body *obj) {
    obj->kind = 0;
    obj->number = 0;
    obj->name[0] = ' ';
    obj->name[1] = ' ';
    obj->name[2] = '\0';

    // The cast folds both bounds into one test: -1 becomes 65535 and is refused like 2.
    if (static_cast<unsigned short>(kind) > 1) return 1;
    obj->kind = kind;

    // Kind 0 takes 1 to 11, kind 1 every positive number.
    const bool in_range = (kind == 0) ? (number >= 1 && number <= 11) : (number > 0);
    if (!in_range) return 2;
    obj->number = number;

    // The first character goes through toupper, every following one through
    // tolower; a name longer than the field is cut so the NUL stays inside.
    int i = 0;
    for (; i < VELKAR_BODY_NAME_SIZE - 1 && name[i] != '\0'; ++i) {
        // toupper and tolower are undefined for negative values other than EOF, which a signed
        // char could give.
        const int ch = static_cast<unsigned char>(name[i]);
        obj->name[i] = static_cast<char>(i == 0 ? std::toupper(ch) : std::tolower(ch));
    }
    obj->name[i] = '\0';
    return 0;
}

// dst needs max_chars + 1 bytes, since the NUL follows the last character copied.
static void copy_cut(char *dst, const char *src, int max_chars) {
    int i = 0;
    for (; i < max_chars && src[i] != '\0'; ++i) dst[i] = src[i];
    dst[i] = '\0';
}

void make_cat_entry(const char *catalog_code, const char *star_name, int64_t star_number, double ra,
                    double dec, double pm_ra, double pm_dec, double parallax,
                    double radial_velocity, cat_entry *star) {
    // Fills at most 4 bytes, NUL included; the name below, 52.
    copy_cut(star->catalog_code, catalog_code, 3);
    copy_cut(star->star_name, star_name, 51);
    star->star_number = star_number;
    star->ra = ra;
    star->dec = dec;
    star->pm_ra = pm_ra;
    star->pm_dec = pm_dec;
    star->parallax = parallax;
    star->radial_velocity = radial_velocity;
}

}  // extern "C"

extern "C" const char *velkar_version(void) { return VELKAR_VERSION_STRING; }
