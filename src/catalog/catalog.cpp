// Catalog entries moved between epochs and equinoxes.
//
// A catalog entry is turned into the star's barycentric position (AU) and
// space velocity (AU/day), the position is carried along the space motion
// and/or both vectors are precessed, and the entry is rebuilt from the
// vectors.  The space motion is linear motion of the barycentric vector: no
// light-time or relativistic Doppler terms.
#include <cmath>
#include <cstring>
#include <limits>

#include "velkar.h"

namespace {

// A value below 10000 is a Julian epoch year, anything else a Julian date.
double epoch_to_jd(double date) {
    if (date < 10000.0) return (date - 2000.0) * 365.25 + T0;
    return date;
}

// Copies at most max_chars characters of src up to its terminator and
// fills the rest of the field (capacity max_chars + 1) with NULs.  A null
// src gives an empty field.
void copy_bounded(char *dst, const char *src, std::size_t max_chars) {
    std::size_t n = 0;
    if (src != nullptr) {
        while (n < max_chars && src[n] != '\0') ++n;
        std::memcpy(dst, src, n);
    }
    std::memset(dst + n, 0, max_chars + 1 - n);
}

// Every number the transformation reads, the two dates included.  A NaN
// or an infinity among them gives no entry at all rather than a mixture of
// NaN and finite fields that depends on the option.
bool entry_finite(const cat_entry &in, double date_incat, double date_newcat) {
    return std::isfinite(date_incat) && std::isfinite(date_newcat) && std::isfinite(in.ra) &&
           std::isfinite(in.dec) && std::isfinite(in.pm_ra) && std::isfinite(in.pm_dec) &&
           std::isfinite(in.parallax) && std::isfinite(in.radial_velocity);
}

// The refused entry: every number NaN, the identity written as for a
// moved one.
void refuse_entry(const cat_entry &in, const char *code, cat_entry *newcat) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    newcat->ra = newcat->dec = newcat->parallax = nan;
    newcat->pm_ra = newcat->pm_dec = newcat->radial_velocity = nan;
    std::memcpy(newcat->catalog_code, code, sizeof newcat->catalog_code);
    copy_bounded(newcat->star_name, in.star_name, sizeof newcat->star_name - 1);
    newcat->star_number = in.star_number;
}

}  // namespace

extern "C" {

void transform_cat(short option, double date_incat, const cat_entry *incat, double date_newcat,
                   const char *newcat_id, cat_entry *newcat) {
    // The whole input entry (and the new code) is read before any output
    // field is written, so newcat may be incat and newcat_id may point into
    // either record.
    const cat_entry in = *incat;
    char code[sizeof newcat->catalog_code];
    copy_bounded(code, newcat_id, sizeof code - 1);
    if (!entry_finite(in, date_incat, date_newcat)) {
        refuse_entry(in, code, newcat);
        return;
    }

    const double jd_in = epoch_to_jd(date_incat);
    const double jd_new = epoch_to_jd(date_newcat);

    // Parallax of an unknown distance: 1e-7 arcsec, about 10 Gpc.
    double parallax, f;
    if (in.parallax <= 0.0) {
        parallax = 1e-7;
        f = 0.0036525;
    } else {
        parallax = in.parallax;
        f = 36525.0 * in.parallax;
    }
    const double r = RAD2SEC / parallax;

    const double a = 54000.0 * in.ra / RAD2SEC;
    const double d = 3600.0 * in.dec / RAD2SEC;
    const double ca = std::cos(a), sa = std::sin(a);
    const double cd = std::cos(d), sd = std::sin(d);

    double pos[3] = {r * cd * ca, r * cd * sa, r * sd};

    const double pmr = (15.0 * in.pm_ra) * cd / f;
    const double pmd = in.pm_dec / f;
    const double rvl = 86400.0 * in.radial_velocity / KMAU;
    double vel[3] = {-pmr * sa - pmd * sd * ca + rvl * cd * ca,
                     pmr * ca - pmd * sd * sa + rvl * cd * sa, pmd * cd + rvl * sd};

    if (option == 1 || option == 3) {
        const double dt = jd_new - jd_in;
        for (int i = 0; i < 3; ++i) pos[i] = pos[i] + vel[i] * dt;
    }
    if (option == 2 || option == 3) {
        double out[3];
        precession(jd_in, pos, jd_new, out);
        std::memcpy(pos, out, sizeof pos);
        precession(jd_in, vel, jd_new, out);
        std::memcpy(vel, out, sizeof vel);
    }

    const double xyproj = std::sqrt(pos[0] * pos[0] + pos[1] * pos[1]);
    const double ra_rad = std::atan2(pos[1], pos[0]);
    const double dec_rad = std::atan2(pos[2], xyproj);
    double ra = ra_rad * RAD2SEC / 54000.0;
    if (ra < 0.0) ra += 24.0;
    const double dec = RAD2SEC * dec_rad / 3600.0;

    const double dist = std::sqrt((pos[0] * pos[0] + pos[1] * pos[1]) + pos[2] * pos[2]);
    const double new_parallax = RAD2SEC / dist;

    const double cra = std::cos(ra_rad), sra = std::sin(ra_rad);
    const double cdec = std::cos(dec_rad), sdec = std::sin(dec_rad);
    const double pm_ra = (-vel[0] * sra + vel[1] * cra) * new_parallax * 36525.0 / (15.0 * cdec);
    const double pm_dec =
        (-vel[0] * cra * sdec - vel[1] * sra * sdec + vel[2] * cdec) * new_parallax * 36525.0;
    const double radial_velocity =
        (vel[0] * cra * cdec + vel[1] * sra * cdec + vel[2] * sdec) * KMAU / 86400.0;

    newcat->ra = ra;
    newcat->dec = dec;
    newcat->parallax = new_parallax;
    newcat->pm_ra = pm_ra;
    newcat->radial_velocity = radial_velocity;
    newcat->pm_dec = pm_dec;
    // A parallax at the substitute for an unknown distance is no parallax,
    // and the radial velocity read back from such a vector means nothing:
    // the input's value stands.
    if (new_parallax <= 1.01e-7) {
        newcat->parallax = 0.0;
        newcat->radial_velocity = in.radial_velocity;
    }
    std::memcpy(newcat->catalog_code, code, sizeof code);
    copy_bounded(newcat->star_name, in.star_name, sizeof newcat->star_name - 1);
    newcat->star_number = in.star_number;
}

void transform_hip(const cat_entry *hipparcos, cat_entry *fk5) {
    cat_entry scratch = *hipparcos;
    scratch.ra = hipparcos->ra / 15.0;
    scratch.dec = hipparcos->dec;
    // mas/yr along the great circle -> seconds of time per century of RA:
    // 10 (mas/yr to arcsec/century) times 15 (arcsec to seconds of time).
    scratch.pm_ra = hipparcos->pm_ra / (150.0 * std::cos(hipparcos->dec * DEG2RAD));
    scratch.pm_dec = hipparcos->pm_dec / 10.0;
    scratch.parallax = hipparcos->parallax / 1000.0;
    scratch.radial_velocity = hipparcos->radial_velocity;

    // Hipparcos epoch J1991.25 to J2000.0; the frame is kept.
    transform_cat(1, 2448349.0625, &scratch, 2451545.0, "FK5", fk5);
}

}  // extern "C"
