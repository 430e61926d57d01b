// The number reader and writer of velkar batch against the standard
// library's std::from_chars and std::to_chars, whose results the batch's
// output has always had: exact ties of the rounding, signed zeros, the
// smallest values, the forms the short path leaves to the general reader,
// and random values of the sizes the output holds.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "batch_numbers.h"

namespace {

using velkar::cli::numbers::read_number;
using velkar::cli::numbers::write_fixed;

std::string standard_fixed(double v, int prec) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
    return std::string(buf, r.ptr);
}

std::string ours(double v, int prec) {
    char buf[64];
    return std::string(buf, write_fixed(buf, v, prec));
}

TEST(BatchNumbers, FixedDecimalsAsToChars) {
    // Exact ties at several precisions (half to even), signed zeros,
    // subnormals, values rounding up across a power of ten, and the
    // fallback beyond the exact path's range.
    const double cases[] = {0.5,
                            1.5,
                            2.5,
                            0.125,
                            0.375,
                            -0.5,
                            -2.5,
                            0.0,
                            -0.0,
                            5e-324,
                            -5e-324,
                            1e-13,
                            -4e-13,
                            999999.9999999999,
                            23.9999999999995,
                            5e-13,
                            1.5e-12,
                            2.5e-12,
                            1e6,
                            -1e6,
                            123456789.5,
                            359.9999999995,
                            89.999999999995};
    for (double v : cases)
        for (int p = 0; p <= 14; ++p) EXPECT_EQ(ours(v, p), standard_fixed(v, p)) << v << " " << p;
    std::mt19937_64 g(20250601);
    std::uniform_real_distribution<double> sized(-400, 400);
    for (int i = 0; i < 300000; ++i) {
        const double v = sized(g);
        const int p = 9 + i % 4;
        ASSERT_EQ(ours(v, p), standard_fixed(v, p)) << v;
        // Dyadic values with few bits: exact ties at many precisions.
        const double d =
            std::ldexp(static_cast<double>(g() % (uint64_t{1} << 30)), -static_cast<int>(g() % 44));
        ASSERT_EQ(ours(d, i % 13), standard_fixed(d, i % 13)) << d;
    }
}

TEST(BatchNumbers, ReadsAsFromChars) {
    const auto same = [](const std::string &s) {
        double a = 1, b = 2;
        const bool ok = read_number(s.data(), s.data() + s.size(), a);
        const auto r = std::from_chars(s.data(), s.data() + s.size(), b);
        const bool standard_ok = r.ec == std::errc() && r.ptr == s.data() + s.size();
        EXPECT_EQ(ok, standard_ok) << "'" << s << "'";
        if (ok && standard_ok) {
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "'" << s << "'";
        }
    };
    for (const char *s : {"",
                          "-",
                          "5.",
                          ".5",
                          "-0",
                          "-0.0",
                          "+1",
                          "1e5",
                          "1E-3",
                          "0x10",
                          "nan",
                          "inf",
                          "1.5x",
                          " 1",
                          "1 ",
                          "00000000000000001",
                          "123456789012345",
                          "1234567890123456",
                          "99999999999999999999",
                          "0.1",
                          "-.5",
                          "1..2",
                          "0.000000000000001",
                          "9007199254740993",
                          "-123.456789012"})
        same(s);
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> sized(-400, 400);
    char buf[64];
    for (int i = 0; i < 300000; ++i) {
        std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(g() % 18), sized(g));
        same(buf);
    }
}

// The data files' reader (host_decimal.h's strtod_short) must end where
// std::strtod ends, or the fields after a number shift.
TEST(BatchNumbers, StrtodShortAsStrtod) {
    for (const char *s : {"1.5e3 2", "0x1A", "1. 2", "12 ", "-0.5\r\n", "1234567890123456 1",
                          "+1.25", " 7", "-0.123456 0.2", "3.25E-2", "0.1.2", "inf", "-", "",
                          "99999999999999.9 ", "-0.0000000000001"}) {
        char *e1 = nullptr, *e2 = nullptr;
        const double a = velkar::host::strtod_short(s, &e1);
        const double b = std::strtod(s, &e2);
        EXPECT_EQ(e1, e2) << "'" << s << "'";
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "'" << s << "'";
    }
}
}  // namespace
