// Short decimals read exactly without the general routines.  Data files
// and catalogs hold numbers such as "-0.123456" by the hundred thousand;
// std::strtod and std::from_chars read them correctly but slowly.  A text
// [-]digits[.digits] with at most 15 digits in all is an integer m below
// 2^53 over 10^k with k at most 15, both exact doubles, so that one IEEE
// division gives the correctly rounded value (Clinger's fast path): the
// value the general routines give.  Any other text is theirs to read.
#ifndef VELKAR_HOST_DECIMAL_H
#define VELKAR_HOST_DECIMAL_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace velkar {
namespace host {

// Digits a mantissa of the short form may hold: 10^15 < 2^53.
constexpr int SHORT_DECIMAL_DIGITS = 15;

namespace detail {

// Whether the 8 bytes of w (little-endian) are all ASCII digits, and their
// value as a number of 8 digits (three multiplications in place of eight
// steps of a chain).
inline bool eight_digits(uint64_t w) {
    return (((w & 0xF0F0F0F0F0F0F0F0u) |
             (((w + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4)) == 0x3333333333333333u);
}
inline uint64_t eight_digits_value(uint64_t w) {
    w -= 0x3030303030303030u;
    w = w * 10 + (w >> 8);  // pairs of digits
    return (((w & 0x000000FF000000FFu) * 0x000F424000000064u) +
            (((w >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
           32;
}

// Digits from p into m, counted in digits; returns one past them.  With
// an end e, eight at a time while eight are there (the text's bytes are
// never read past e); without (e null, a NUL-terminated text) one by one.
inline const char *digits_into(const char *p, const char *e, uint64_t &m, int &digits) {
    if (e && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        while (e - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, sizeof w);
            if (!eight_digits(w)) break;
            m = m * 100000000u + eight_digits_value(w);
            digits += 8;
            p += 8;
        }
    }
    for (; (!e || p < e) && static_cast<unsigned>(*p - '0') < 10; ++p, ++digits)
        m = m * 10 + static_cast<unsigned>(*p - '0');
    return p;
}

}  // namespace detail

// m / 10^decimals, negated when negative: the correctly rounded value of
// a short form with the digits m (at most SHORT_DECIMAL_DIGITS of them)
// and that many decimals.
inline double short_decimal_value(uint64_t m, int decimals, bool negative) {
    // static: a table in place, not copied onto the stack at each call.
    static constexpr double POW10[SHORT_DECIMAL_DIGITS + 1] = {
        1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double x = static_cast<double>(m) / POW10[decimals];
    return negative ? -x : x;
}

// The short form at p: its value in v and one past its end, or nullptr
// when the text there is not of that form (more digits, no digit before
// or after the point).  e: the end of the text, or null when it ends at a
// NUL.
inline const char *short_decimal(const char *p, const char *e, double &v) {
    const auto more = [e](const char *q) { return !e || q < e; };
    const bool negative = more(p) && *p == '-';
    if (negative) ++p;
    uint64_t m = 0;
    int digits = 0;
    const char *const int_start = p;
    p = detail::digits_into(p, e, m, digits);
    if (p == int_start) return nullptr;
    int decimals = 0;
    if (more(p) && *p == '.') {
        const char *const frac_start = ++p;
        p = detail::digits_into(p, e, m, digits);
        decimals = static_cast<int>(p - frac_start);
        if (decimals == 0) return nullptr;
    }
    // More digits may have wrapped m: the general reader then decides.
    if (digits > SHORT_DECIMAL_DIGITS) return nullptr;
    v = short_decimal_value(m, decimals, negative);
    return p;
}

// std::strtod(p, end) for a NUL-terminated text, the short form read by
// short_decimal: the same value and the same end.
inline double strtod_short(const char *p, char **end) {
    double v = 0;
    const char *q = short_decimal(p, nullptr, v);
    // strtod would read on into an exponent, a hexadecimal number or
    // further digits: those texts are its own.
    if (q) switch (*q) {
            case 'e':
            case 'E':
            case 'x':
            case 'X':
            case '.':
                break;
            default:
                if (static_cast<unsigned>(*q - '0') >= 10) {
                    *end = const_cast<char *>(q);
                    return v;
                }
        }
    return std::strtod(p, end);
}

}  // namespace host
}  // namespace velkar

#endif  // VELKAR_HOST_DECIMAL_H
