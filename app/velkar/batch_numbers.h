// The numbers of velkar batch's rows, read and written without the
// general machinery where the text allows a shorter way that gives the
// same result: every field a catalog row holds is a short decimal, and
// every number the output holds is a fixed number of decimals of a value
// of modest size.
//
// Reading: a field of the form [-]digits[.digits] with at most 15 digits
// in all is read by host_decimal.h's exact short path, which gives the
// value std::from_chars gives.  Anything else goes to std::from_chars.
//
// Writing: a finite double m 2^e below 10^6 in size, with p ≤ 12 decimals,
// is the integer m 10^p 2^e rounded half to even, found exactly in 128-bit
// integers (m 10^p < 2^93), the digits std::to_chars(fixed, p) writes.
// Anything else goes to std::to_chars.
#ifndef VELKAR_APP_BATCH_NUMBERS_H
#define VELKAR_APP_BATCH_NUMBERS_H

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "host_decimal.h"

namespace velkar::cli::numbers {

constexpr uint64_t POW10[16] = {1ull,
                                10ull,
                                100ull,
                                1000ull,
                                10000ull,
                                100000ull,
                                1000000ull,
                                10000000ull,
                                100000000ull,
                                1000000000ull,
                                10000000000ull,
                                100000000000ull,
                                1000000000000ull,
                                10000000000000ull,
                                100000000000000ull,
                                1000000000000000ull};

// Decimals written by the exact path, at most (10^12 2^53 < 2^93).
constexpr int MAX_FIXED_DECIMALS = 12;
// Values written by the exact path are below this in size, so that the
// scaled integer fits 64 bits (10^6 10^12 < 2^64).
constexpr double MAX_FIXED_VALUE = 1e6;

// The short form [-]digits[.digits] filling [b, e): true and v set, or
// false when the text has another form (v unchanged).
inline bool read_short_decimal(const char *b, const char *e, double &v) {
    double x = 0;
    if (b == e || host::short_decimal(b, e, x) != e) return false;
    v = x;
    return true;
}

// A number field as std::from_chars reads it (general format, the whole
// field): true and v set, or false when it is not a number.
inline bool read_number(const char *b, const char *e, double &v) {
    if (read_short_decimal(b, e, v)) return true;
    double x = 0;
    const auto r = std::from_chars(b, e, x);
    if (r.ec != std::errc() || r.ptr != e) return false;
    v = x;
    return true;
}

namespace detail {

// The two digits of 0..99, in pairs.
constexpr char PAIRS[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of u, exactly width of them (leading zeros kept),
// written at out; returns one past them.
inline char *put_digits(char *out, uint64_t u, int width) {
    char *end = out + width;
    char *p = end;
    while (p - out >= 2) {
        const unsigned two = static_cast<unsigned>(u % 100);
        u /= 100;
        p -= 2;
        std::memcpy(p, PAIRS + 2 * two, 2);
    }
    if (p > out) *--p = static_cast<char>('0' + u % 10);
    return end;
}

inline int digit_count(uint64_t u) {
    int n = 1;
    while (u >= 10) {
        u /= 10;
        ++n;
    }
    return n;
}

}  // namespace detail

// v with prec decimals, as std::to_chars(out, end, v, fixed, prec) writes
// it, into out (room for 64 bytes); returns one past the last character.
inline char *write_fixed(char *out, double v, int prec) {
    if (!(std::fabs(v) < MAX_FIXED_VALUE) || prec < 0 || prec > MAX_FIXED_DECIMALS)
        return std::to_chars(out, out + 64, v, std::chars_format::fixed, prec).ptr;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    const uint64_t m = biased ? fraction | (uint64_t{1} << 52) : fraction;
    // |v| < 10^6 < 2^20: the exponent shift is at least 33.
    const int shift = biased ? 1075 - biased : 1074;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * POW10[prec];
    uint64_t q = 0;
    if (shift < 128) {
        const unsigned __int128 whole = scaled >> shift;
        const unsigned __int128 rest = scaled - (whole << shift);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        q = static_cast<uint64_t>(whole);
        if (rest > half || (rest == half && (q & 1))) ++q;
    }  // else scaled < 2^93 is below half of 2^shift: q stays 0
    char *p = out;
    if (negative) *p++ = '-';
    const uint64_t unit = POW10[prec];
    const uint64_t integer = q / unit;
    p = detail::put_digits(p, integer, detail::digit_count(integer));
    if (prec > 0) {
        *p++ = '.';
        p = detail::put_digits(p, q % unit, prec);
    }
    return p;
}

}  // namespace velkar::cli::numbers

#endif  // VELKAR_APP_BATCH_NUMBERS_H
