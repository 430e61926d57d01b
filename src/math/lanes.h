// Lanes of doubles: the one type the library's formulas are written in
// when they serve one object and several at once.  Internal.
//
// A formula is written once as a template in T, where T is Lanes<N>: for
// N = 1 a plain double (the one-object path, with nothing added), for N =
// 2, 4, 8 or 16 a vector of the compiler's generic vector extension, one
// object in each lane.  The operators of the vector types act lane by
// lane and round as the same operation on doubles does; the helpers below
// (selection, square root, absolute value, loads and stores, tests of a
// mask) do the same for both kinds, so that every lane of a vector gives
// the bits the one-object path gives for its object.  A branch of the
// one-object path becomes both of its sides and a pick per lane.
//
// A vector wider than the processor's registers is split by the compiler
// into independent halves, which the processor overlaps.  Vectors pass
// only between always-inlined functions of one translation unit, so the
// calling convention of wide vectors never matters.
#ifndef VELKAR_MATH_LANES_H
#define VELKAR_MATH_LANES_H

// GCC warns, for every function that takes or returns a vector wider than
// the unit's instruction set holds in registers, that such an argument is
// passed differently with the wider instruction set; and notes that the
// passing of 32-byte vectors changed in GCC 4.6.  No such vector crosses a
// call here (everything is inlined), so neither applies.  The warning is
// silenced here for the rest of every unit that uses the lanes (it comes
// at the end of the unit or at the point of instantiation, where a push
// and pop around this header would no longer hold); the note, which no
// pragma reaches, by -Wno-psabi on the library and on the programs that
// reach its internals (CMakeLists.txt).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "support/isa.h"

#if defined(__x86_64__) && (defined(__AVX__) || defined(__AVX512F__))
#include <immintrin.h>
#endif

namespace velkar {
namespace math {

// The vector, mask and bit types of N lanes.  A mask lane is all ones
// (true) or all zeros (false), as the vector comparisons give it.
template <int N>
struct LaneTypes;

template <>
struct LaneTypes<1> {
    typedef double Value;
    typedef bool Mask;
    typedef uint64_t Bits;
};

#define VELKAR_LANE_TYPES(n)                                                   \
    template <>                                                                \
    struct LaneTypes<n> {                                                      \
        typedef double Value __attribute__((vector_size(8 * (n))));            \
        typedef long long Mask __attribute__((vector_size(8 * (n))));          \
        typedef unsigned long long Bits __attribute__((vector_size(8 * (n)))); \
    };
VELKAR_LANE_TYPES(2)
VELKAR_LANE_TYPES(4)
VELKAR_LANE_TYPES(8)
VELKAR_LANE_TYPES(16)
#undef VELKAR_LANE_TYPES

// N doubles side by side; Lanes<1> is double.
template <int N>
using Lanes = typename LaneTypes<N>::Value;

// The number of lanes of T, its mask and its bits.
template <typename T>
struct LaneTraits;

template <>
struct LaneTraits<double> {
    static constexpr int N = 1;
};
template <>
struct LaneTraits<Lanes<2>> {
    static constexpr int N = 2;
};
template <>
struct LaneTraits<Lanes<4>> {
    static constexpr int N = 4;
};
template <>
struct LaneTraits<Lanes<8>> {
    static constexpr int N = 8;
};
template <>
struct LaneTraits<Lanes<16>> {
    static constexpr int N = 16;
};

template <typename T>
constexpr int lane_count = LaneTraits<T>::N;

template <typename T>
constexpr bool is_scalar = lane_count<T> == 1;

template <typename T>
using Mask = typename LaneTypes<lane_count<T>>::Mask;

template <typename T>
using Bits = typename LaneTypes<lane_count<T>>::Bits;

// x in every lane.
template <typename T>
VELKAR_ALWAYS_INLINE T splat(double x) {
    if constexpr (is_scalar<T>) {
        return x;
    } else {
        T v;
        for (int i = 0; i < lane_count<T>; ++i) v[i] = x;
        return v;
    }
}

// The bits of each lane, and the lanes of given bits.
template <typename T>
VELKAR_ALWAYS_INLINE Bits<T> bits_of(T x) {
    if constexpr (is_scalar<T>) {
        uint64_t u;
        std::memcpy(&u, &x, sizeof u);
        return u;
    } else {
        return (Bits<T>)x;
    }
}

template <typename T>
VELKAR_ALWAYS_INLINE T from_bits(Bits<T> u) {
    if constexpr (is_scalar<T>) {
        double x;
        std::memcpy(&x, &u, sizeof x);
        return x;
    } else {
        return (T)u;
    }
}

// The lanes of a mask as bits (all ones where it is set), and back.
template <typename T>
VELKAR_ALWAYS_INLINE Bits<T> mask_bits(Mask<T> m) {
    if constexpr (is_scalar<T>) {
        return m ? ~uint64_t{0} : uint64_t{0};
    } else {
        return (Bits<T>)m;
    }
}

// Lane i of x (i = 0 for a double), and x with lane i set to v.
template <typename T>
VELKAR_ALWAYS_INLINE double lane(const T &x, int i) {
    if constexpr (is_scalar<T>) {
        (void)i;
        return x;
    } else {
        return x[i];
    }
}

template <typename T>
VELKAR_ALWAYS_INLINE void set_lane(T &x, int i, double v) {
    if constexpr (is_scalar<T>) {
        (void)i;
        x = v;
    } else {
        x[i] = v;
    }
}

// Whether lane i of a mask is set.
template <typename M>
VELKAR_ALWAYS_INLINE bool mask_lane(const M &m, int i) {
    if constexpr (std::is_same<M, bool>::value) {
        (void)i;
        return m;
    } else {
        return m[i] != 0;
    }
}

// a where the mask is set, b elsewhere.
template <typename T>
VELKAR_ALWAYS_INLINE T pick(Mask<T> m, T a, T b) {
    if constexpr (is_scalar<T>) {
        return m ? a : b;
    } else {
        return (T)(((Bits<T>)a & (Bits<T>)m) | ((Bits<T>)b & ~(Bits<T>)m));
    }
}

// |x|, by clearing the sign bit (as std::fabs does).
template <typename T>
VELKAR_ALWAYS_INLINE T abs(T x) {
    if constexpr (is_scalar<T>) {
        return std::fabs(x);
    } else {
        return (T)((Bits<T>)x & 0x7fffffffffffffffULL);
    }
}

// The larger of a and b, lane by lane, as std::fmax takes it: a number
// wins over a NaN.
template <typename T>
VELKAR_ALWAYS_INLINE T larger(T a, T b) {
    if constexpr (is_scalar<T>) {
        return std::fmax(a, b);
    } else {
        return pick<T>((a >= b) | (b != b), a, b);
    }
}

// Whether every lane (every = true), or any lane, of a mask is set.
template <bool every, typename M>
VELKAR_ALWAYS_INLINE bool lanes_set(M m) {
    if constexpr (std::is_same<M, bool>::value) {
        return m;
    } else {
        constexpr int N = sizeof(M) / 8;
#ifdef __AVX__
        if constexpr (N % 4 == 0) {
            // The lanes' sign bits, four at a time.
            int bits = every ? 0xF : 0;
            for (int h = 0; h < N; h += 4) {
                __m256d v;
                std::memcpy(&v, reinterpret_cast<const char *>(&m) + 8 * h, sizeof v);
                bits = every ? (bits & _mm256_movemask_pd(v)) : (bits | _mm256_movemask_pd(v));
            }
            return every ? bits == 0xF : bits != 0;
        }
#endif
        long long a = every ? -1 : 0;
        for (int i = 0; i < N; ++i) a = every ? (a & m[i]) : (a | m[i]);
        return a != 0;
    }
}

template <typename M>
VELKAR_ALWAYS_INLINE bool all(M m) {
    return lanes_set<true>(m);
}

template <typename M>
VELKAR_ALWAYS_INLINE bool any(M m) {
    return lanes_set<false>(m);
}

// The square root of each lane, correctly rounded.
template <typename T>
VELKAR_ALWAYS_INLINE T root(T x) {
    if constexpr (is_scalar<T>) {
        return std::sqrt(x);
    } else {
        constexpr int N = lane_count<T>;
        T r;
#if defined(__AVX512F__)
        if constexpr (N % 4 == 0) {
            for (int h = 0; h < N; h += 8) {
                if (N - h >= 8) {
                    __m512d v;
                    std::memcpy(&v, reinterpret_cast<const char *>(&x) + 8 * h, sizeof v);
                    // Zero-masked with every lane set: the unmasked form
                    // starts from an undefined register, which the compiler
                    // takes for an uninitialized value.
                    v = _mm512_maskz_sqrt_pd(0xFF, v);
                    std::memcpy(reinterpret_cast<char *>(&r) + 8 * h, &v, sizeof v);
                } else {
                    __m256d v;
                    std::memcpy(&v, reinterpret_cast<const char *>(&x) + 8 * h, sizeof v);
                    v = _mm256_sqrt_pd(v);
                    std::memcpy(reinterpret_cast<char *>(&r) + 8 * h, &v, sizeof v);
                }
            }
            return r;
        }
#elif defined(__AVX__)
        if constexpr (N % 4 == 0) {
            for (int h = 0; h < N; h += 4) {
                __m256d v;
                std::memcpy(&v, reinterpret_cast<const char *>(&x) + 8 * h, sizeof v);
                v = _mm256_sqrt_pd(v);
                std::memcpy(reinterpret_cast<char *>(&r) + 8 * h, &v, sizeof v);
            }
            return r;
        }
#endif
        for (int i = 0; i < N; ++i) r[i] = std::sqrt(x[i]);
        return r;
    }
}

// Elements k to k + N - 1 of a column, zeros for a missing (null) column.
template <typename T>
VELKAR_ALWAYS_INLINE T load(const double *c, size_t k) {
    if (c == nullptr) return splat<T>(0.0);
    T v;
    std::memcpy(&v, c + k, sizeof v);
    return v;
}

// The lanes of v into elements k to k + N - 1 of a column.
template <typename T>
VELKAR_ALWAYS_INLINE void store(double *c, size_t k, T v) {
    std::memcpy(c + k, &v, sizeof v);
}

// A 3-vector with a T in each component.
template <typename T>
struct Vec3 {
    T x, y, z;
};

template <typename T>
VELKAR_ALWAYS_INLINE Vec3<T> vec3_of(const double v[3]) {
    return Vec3<T>{splat<T>(v[0]), splat<T>(v[1]), splat<T>(v[2])};
}

// Length, the squares summed in index order.
template <typename T>
VELKAR_ALWAYS_INLINE T norm(const Vec3<T> &v) {
    return root((v.x * v.x + v.y * v.y) + v.z * v.z);
}

// A rotation, elements named by the input component they multiply (first
// letter) and the output component they feed (second letter).
template <typename T>
struct Rot {
    T xx, yx, zx, xy, yy, zy, xz, yz, zz;
};

// A rotation of doubles (any struct with the nine elements so named) in
// every lane.
template <typename T, typename R>
VELKAR_ALWAYS_INLINE Rot<T> splat_rot(const R &m) {
    return Rot<T>{splat<T>(m.xx), splat<T>(m.yx), splat<T>(m.zx), splat<T>(m.xy), splat<T>(m.yy),
                  splat<T>(m.zy), splat<T>(m.xz), splat<T>(m.yz), splat<T>(m.zz)};
}

// m p, and the transposed (inverse) rotation of p.
template <typename T>
VELKAR_ALWAYS_INLINE Vec3<T> turn(const Rot<T> &m, const Vec3<T> &p) {
    return Vec3<T>{(m.xx * p.x + m.yx * p.y) + m.zx * p.z, (m.xy * p.x + m.yy * p.y) + m.zy * p.z,
                   (m.xz * p.x + m.yz * p.y) + m.zz * p.z};
}

template <typename T>
VELKAR_ALWAYS_INLINE Vec3<T> turn_back(const Rot<T> &m, const Vec3<T> &p) {
    return Vec3<T>{(m.xx * p.x + m.xy * p.y) + m.xz * p.z, (m.yx * p.x + m.yy * p.y) + m.yz * p.z,
                   (m.zx * p.x + m.zy * p.y) + m.zz * p.z};
}

}  // namespace math
}  // namespace velkar

#endif
