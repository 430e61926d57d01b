// Dates for comparisons against independent models: spread from
// 1800-01-01 to 2200-01-01 (TDB Julian dates) on a grid that does not fall
// on whole or half days.
#ifndef VELKAR_TESTS_DATE_GRID_H
#define VELKAR_TESTS_DATE_GRID_H

namespace velkar {
namespace test {

constexpr double JD_1800 = 2378496.5;
constexpr double JD_2200 = 2524593.5;
constexpr int GRID = 4001;

inline double grid_date(int i) {
    return JD_1800 + (JD_2200 - JD_1800) * i / (GRID - 1) + 0.137 * (i % 7);
}

}  // namespace test
}  // namespace velkar

#endif
