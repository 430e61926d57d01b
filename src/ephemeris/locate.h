// Placing a TDB date in an ephemeris image: the record that serves it and
// the fraction of that record elapsed.  Internal to the library; always
// inlined, with internal linkage (see chebyshev.h).
#ifndef VELKAR_EPHEMERIS_LOCATE_H
#define VELKAR_EPHEMERIS_LOCATE_H

#include <cstdint>
#include <cstring>

#include "ephemeris/ephemeris.h"
#include "support/isa.h"
#include "velkar.h"

namespace velkar::ephemeris {

namespace {

// A date of the hint's day (strictly inside it, so that the day split of
// locate would pick the same midnight) and record: the same sums as
// locate's, from the kept midnight and offset.  False when the hint does
// not serve the date.
VELKAR_ALWAYS_INLINE bool locate_by_hint(const JPLEphemType *img, double tdb,
                                         const velkar_jpl::DateHint &hint, int *rec,
                                         double *frac_of_record) {
    if (hint.image != img || img == nullptr) return false;
    const double rem = tdb - hint.midnight;
    if (!(tdb >= img->startJD && tdb <= img->endJD && rem > -0.5 && rem < 0.5)) return false;
    const double x = (rem + 0.5) + hint.offset;
    const double t = hint.inverse != 0.0 ? x * hint.inverse : x / hint.record_days;
    if (!(t >= 0.0 && t <= 1.0)) return false;
    *rec = hint.record;
    *frac_of_record = t;
    return true;
}

// A date split into the midnight of its day, the whole day rounded half to
// even, and the fraction of the day from the noon before that midnight
// (base = midnight - 0.5), so that the fraction keeps its precision.
struct DaySplit {
    double midnight;
    double base;
    double frac;
};

// Whole parts through 64-bit integers: exact for |tdb| < 1e15, and cheaper
// than the library calls.
VELKAR_ALWAYS_INLINE DaySplit split_day(double tdb) {
    double n = static_cast<double>(static_cast<int64_t>(tdb));
    if (n > tdb) n -= 1.0;  // floor
    const double rem = tdb - n;
    if (rem > 0.5 || (rem == 0.5 && (static_cast<int64_t>(n) & 1) != 0)) n += 1.0;
    return DaySplit{n, n - 0.5, (tdb - n) + 0.5};
}

// The exact reciprocal of a record length that is a power of two (the 32,
// 16 or 64 days of JPL's ephemerides), whose product is the very same
// number as the division, and quicker; 0 for any other length.
VELKAR_ALWAYS_INLINE double exact_reciprocal(double rd) {
    uint64_t bits;
    std::memcpy(&bits, &rd, sizeof bits);
    const uint64_t exponent = (bits >> 52) & 0x7FF;
    if ((bits & 0xFFFFFFFFFFFFFULL) != 0 || exponent < 1 || exponent > 2045) return 0.0;
    const uint64_t inverse_bits = (2046 - exponent) << 52;
    double inverse;
    std::memcpy(&inverse, &inverse_bits, sizeof inverse);
    return inverse;
}

// Only an image whose start is not a midnight or whose record length is not
// a whole number of days needs this: the date placed directly.
VELKAR_ALWAYS_INLINE bool locate_directly(const JPLEphemType *img, double tdb, int *rec,
                                          double *frac_of_record) {
    const double rd = img->recordDays;
    const double q = __builtin_floor((tdb - img->startJD) / rd);
    if (!(q >= 0.0 && q <= JPL_MAX_RECORDS - 1)) return false;
    const int i = static_cast<int>(q);
    double t = (tdb - (img->startJD + i * rd)) / rd;
    if (t > 1.0) t = 1.0;
    if (!(t >= 0.0)) t = 0.0;
    *rec = i;
    *frac_of_record = t;
    return true;
}

// Finds the record and the fraction t of it that serve TDB date tdb; false
// when the image cannot serve the date (no image, date outside the span or
// not a number, a record beyond the last index, a record length that is not
// positive).  With a hint, a date of the hint's day and record is placed
// from it, and a date placed by the day split leaves the hint describing
// its placing.
VELKAR_ALWAYS_INLINE bool locate(const JPLEphemType *img, double tdb, int *rec,
                                 double *frac_of_record, velkar_jpl::DateHint *hint = nullptr) {
    if (hint != nullptr && locate_by_hint(img, tdb, *hint, rec, frac_of_record)) return true;
    if (img == nullptr) return false;
    if (!(tdb >= img->startJD && tdb <= img->endJD)) return false;
    const double rd = img->recordDays;
    if (!(rd > 0.0) || !__builtin_isfinite(rd)) return false;
    // Far beyond any real date the whole days no longer fit the integer
    // arithmetic of the day split (and a double no longer holds a fraction
    // of a day).
    if (!(__builtin_fabs(tdb) < 1e15)) return false;

    const DaySplit day = split_day(tdb);
    const double inverse = exact_reciprocal(rd);
    auto per_record = [&](double x) { return inverse != 0.0 ? x * inverse : x / rd; };

    // The record index, truncated toward zero, must lie in 0 to 459.
    const double q = per_record(day.base - img->startJD);
    if (!(q > -1.0 && q < JPL_MAX_RECORDS)) return false;
    int i = static_cast<int>(q);
    // A date equal to endJD may select the record that begins there, which
    // the image does not hold: serve it from the last record at t = 1.
    if (i > 0 && img->startJD + i * rd >= img->endJD) --i;
    const double offset = day.base - (img->startJD + i * rd);
    const double t = per_record(day.frac + offset);
    if (!(t >= 0.0 && t <= 1.0)) return locate_directly(img, tdb, rec, frac_of_record);
    if (hint != nullptr) *hint = velkar_jpl::DateHint{img, i, day.midnight, offset, inverse, rd};
    *rec = i;
    *frac_of_record = t;
    return true;
}

}  // namespace

}  // namespace velkar::ephemeris

#endif
