// Small numeric helpers shared by the library's units.  Internal.
#ifndef VELKAR_MATH_NUMERIC_H
#define VELKAR_MATH_NUMERIC_H

#include <cmath>
#include <cstdint>

#include "math/lanes.h"

namespace velkar_detail {

// x truncated toward zero, the same value as std::trunc, through a 64-bit
// integer where x fits one exactly (without a call into the mathematics
// library); larger values, infinities and NaN go to std::trunc.  Always
// inlined, as everything the instruction-set builds call.
VELKAR_ALWAYS_INLINE double trunc_toward_zero(double x) {
    if (std::fabs(x) < 4503599627370496.0)  // 2^52: every such double fits
        return static_cast<double>(static_cast<int64_t>(x));
    return std::trunc(x);
}

}  // namespace velkar_detail

namespace velkar {
namespace math {

// trunc_toward_zero lane by lane: the same bits, a zero result positive as
// the integer conversion gives it.
template <typename T>
VELKAR_ALWAYS_INLINE T trunc_toward_zero(T x) {
    if constexpr (is_scalar<T>) {
        return velkar_detail::trunc_toward_zero(x);
    } else {
#ifdef __AVX__
        if constexpr (lane_count<T> % 4 == 0) {
            T r;
            for (int h = 0; h < lane_count<T>; h += 4) {
                __m256d v;
                std::memcpy(&v, reinterpret_cast<const char *>(&x) + 8 * h, sizeof v);
                v = _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
                std::memcpy(reinterpret_cast<char *>(&r) + 8 * h, &v, sizeof v);
            }
            return r + splat<T>(0.0);
        }
#endif
        T r;
        for (int i = 0; i < lane_count<T>; ++i) r[i] = velkar_detail::trunc_toward_zero(x[i]);
        return r;
    }
}

}  // namespace math
}  // namespace velkar

#endif
