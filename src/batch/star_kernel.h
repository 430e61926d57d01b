// The per-star arithmetic of the batch star places.  Internal to the
// library.
#ifndef VELKAR_BATCH_STAR_KERNEL_H
#define VELKAR_BATCH_STAR_KERNEL_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "earth_orientation/rotation.h"
#include "math/lanes.h"
#include "places/light_path.h"
#include "places/place_path.h"

namespace velkar_batch {

// Everything of the date that every star shares.
struct StarDate {
    velkar_places::Reach reach;
    double tdb;
    double peb[3], veb[3], pes[3];  // the observer: barycentric, heliocentric
    velkar_places::SunLine sun;
    velkar_places::Motion motion;
    // The apparent places' rotation: under the classic models precession
    // from T0 then nutation (prec, nut); under the modern ones
    // (one_rotation) the single matrix from the GCRS to the true equator
    // and equinox of date (bpn), as the one-star places apply them.
    bool one_rotation;
    velkar_orient::Rotation prec, nut, bpn;
    // Under the modern models (modern): the deflecting bodies, and the
    // star's space motion carried over the Roemer delay as well
    // (places/modern_path.h).
    bool modern;
    velkar_places::Deflectors bodies;
    // Under the modern models, the part of a two-part date that one double
    // drops (0 for a one-double date): the stars' space motion runs over
    // it as well.
    double low;
};

// The catalog columns of a batch of stars, in the units of make_cat_entry;
// the last four may be null (columns of zeros).
struct StarColumns {
    const double *ra, *dec, *pm_ra, *pm_dec, *parallax, *radial_velocity;
};

// The exponent bits of c[k] plus one unit of the exponent: the sign bit
// of the sum is set exactly when the exponent is all ones (a NaN or an
// infinity; 0x7ff0... + 0x0010... = 0x8000..., any smaller exponent stays
// below), the other bits are of no use; 0 for a null column.  Integer
// work without branches, so that it goes lane by lane on any build.
constexpr uint64_t EXPONENT_BITS = 0x7ff0000000000000u, EXPONENT_UNIT = 0x0010000000000000u;
inline uint64_t exponent_carry(const double *c, size_t k) {
    if (c == nullptr) return 0;
    uint64_t bits;
    std::memcpy(&bits, &c[k], sizeof bits);
    return (bits & EXPONENT_BITS) + EXPONENT_UNIT;
}

// 1 when c[k] is a NaN or an infinity, else 0; a null column is zeros.
inline uint64_t not_finite(const double *c, size_t k) { return exponent_carry(c, k) >> 63; }

// Whether row k holds a number that is not finite, which the one-star
// places refuse (VELKAR_STATUS_BAD_STAR): a NaN motion would otherwise come
// out as a NaN place.
inline bool row_not_finite(const StarColumns &c, size_t k) {
    return (not_finite(c.ra, k) | not_finite(c.dec, k) | not_finite(c.pm_ra, k) |
            not_finite(c.pm_dec, k) | not_finite(c.parallax, k) |
            not_finite(c.radial_velocity, k)) != 0;
}

// Whether any of the rows begin to end does: column by column, eight rows
// at a time in the integer lanes of a vector (the compiler does not
// vectorize the plain loop at the library's optimization level, and the
// baseline x86-64 instruction set has no comparison of 64-bit lanes,
// which the carry needs none of).
inline bool any_row_not_finite(const StarColumns &c, size_t begin, size_t end) {
    typedef velkar::math::Bits<velkar::math::Lanes<4>> Rows4;
    Rows4 lanes = {0, 0, 0, 0};
    uint64_t any = 0;
    for (const double *col : {c.ra, c.dec, c.pm_ra, c.pm_dec, c.parallax, c.radial_velocity}) {
        if (col == nullptr) continue;
        size_t k = begin;
        for (; end - k >= 8; k += 8) {
            Rows4 bits[2];
            std::memcpy(bits, col + k, sizeof bits);
            lanes |= ((bits[0] & EXPONENT_BITS) + EXPONENT_UNIT) |
                     ((bits[1] & EXPONENT_BITS) + EXPONENT_UNIT);
        }
        for (; k < end; ++k) any |= exponent_carry(col, k);
    }
    any |= (lanes[0] | lanes[1]) | (lanes[2] | lanes[3]);
    return (any >> 63) != 0;
}

// The date's pieces for the kind of place `place` (VELKAR_APPARENT ..
// VELKAR_LOCAL; the last two at location with TT - UT1 delta_t seconds),
// through the calling thread's caches as the one-star places find them;
// the status of get_earth (0, or 1, 2 with d unusable).  The date is
// tjd + low (low the part of a two-part date one double drops, or 0; read
// under the modern models only).
short star_date(int place, double tjd, const body *earth, double delta_t, const site_info *location,
                StarDate &d, double low = 0.0);

// Rows begin to end: right ascension and declination of each star, the
// one-star place to the bit.  The optional columns may be null (zeros).
// star_rows picks the quickest build this processor runs; the others are
// there for the tests: one star at a time, four at once for any processor
// and for AVX2, and eight at once for AVX-512 (call each only where the
// processor has its instructions; elsewhere than on x86-64 they are the
// base build again).
void star_rows(const StarDate &d, size_t begin, size_t end, const double *ra, const double *dec,
               const double *pm_ra, const double *pm_dec, const double *parallax,
               const double *radial_velocity, double *ra_out, double *dec_out);
void star_rows_one_by_one(const StarDate &d, size_t begin, size_t end, const double *ra,
                          const double *dec, const double *pm_ra, const double *pm_dec,
                          const double *parallax, const double *radial_velocity, double *ra_out,
                          double *dec_out);
void star_rows_base(const StarDate &d, size_t begin, size_t end, const double *ra,
                    const double *dec, const double *pm_ra, const double *pm_dec,
                    const double *parallax, const double *radial_velocity, double *ra_out,
                    double *dec_out);
void star_rows_avx2(const StarDate &d, size_t begin, size_t end, const double *ra,
                    const double *dec, const double *pm_ra, const double *pm_dec,
                    const double *parallax, const double *radial_velocity, double *ra_out,
                    double *dec_out);
void star_rows_avx512(const StarDate &d, size_t begin, size_t end, const double *ra,
                      const double *dec, const double *pm_ra, const double *pm_dec,
                      const double *parallax, const double *radial_velocity, double *ra_out,
                      double *dec_out);

}  // namespace velkar_batch

#endif
