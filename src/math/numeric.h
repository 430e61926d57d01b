// Small numeric helpers shared by the library's units.  Internal.
#ifndef VELKAR_MATH_NUMERIC_H
#define VELKAR_MATH_NUMERIC_H

#include <cmath>
#include <cstdint>

namespace velkar_detail {

// x truncated toward zero, the same value as std::trunc, through a 64-bit
// integer where x fits one exactly (without a call into the mathematics
// library); larger values, infinities and NaN go to std::trunc.
inline double trunc_toward_zero(double x) {
    if (std::fabs(x) < 4503599627370496.0)  // 2^52: every such double fits
        return static_cast<double>(static_cast<int64_t>(x));
    return std::trunc(x);
}

}  // namespace velkar_detail

#endif
