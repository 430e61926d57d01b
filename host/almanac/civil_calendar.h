// The proleptic Gregorian calendar in 64-bit day counts: the conversion
// between a calendar date and the days since 1970-01-01 for any year a
// Julian date of double precision can name.  The 400-year cycle of the
// Gregorian rule holds 146097 days exactly, so a date is reduced to its
// era of 400 years (counted from March, which puts the leap day last in
// each year) and to a day of that era; nothing wraps, whatever the year.
#ifndef VELKAR_ALMANAC_CIVIL_CALENDAR_H
#define VELKAR_ALMANAC_CIVIL_CALENDAR_H

#include <cstdint>

namespace velkar::almanac {

struct CivilDate {
    int64_t year;    // astronomical numbering: 0 is 1 BC, -1 is 2 BC
    unsigned month;  // 1..12
    unsigned day;    // 1..31
};

// The years a calendar date in text may name: from the first year of the
// Julian period to the last of four digits.  Julian dates reach the rest.
constexpr int64_t MIN_CALENDAR_YEAR = -4712;
constexpr int64_t MAX_CALENDAR_YEAR = 9999;

// The Julian date of 0h of 1970-01-01 and of the day count 0.
constexpr double JD_UNIX_EPOCH = 2440587.5;

// Days in a month of a Gregorian year.
constexpr unsigned days_in_month(int64_t y, unsigned m) {
    constexpr unsigned DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : DAYS[(m - 1) % 12];
}

// Floor division, which C++'s truncating division is not for negatives.
constexpr int64_t floor_div(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Days from 1970-01-01 to the date (month 1..12, day 1..31 taken as given).
constexpr int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    const int64_t ym = m <= 2 ? y - 1 : y;  // years start in March
    const int64_t era = floor_div(ym, 400);
    const int64_t yoe = ym - era * 400;                         // 0..399
    const int64_t mp = m > 2 ? m - 3 : m + 9;                   // March = 0
    const int64_t doy = (153 * mp + 2) / 5 + d - 1;             // 0..365
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;  // 0..146096
    return era * 146097 + doe - 719468;                         // 719468: 0000-03-01 to 1970-01-01
}

// The date of a count of days from 1970-01-01.
constexpr CivilDate civil_from_days(int64_t z) {
    z += 719468;
    const int64_t era = floor_div(z, 146097);
    const int64_t doe = z - era * 146097;                                       // 0..146096
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0..399
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // 0..365
    const int64_t mp = (5 * doy + 2) / 153;                                     // March = 0
    const auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

}  // namespace velkar::almanac

#endif
