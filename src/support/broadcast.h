// Four-lane arithmetic with one operand broadcast from memory, and a pair
// of pairs loaded as one four-lane vector, written for the instruction set
// of the build that includes this.  Internal.
//
// In the AVX2 build a coefficient is broadcast straight from memory (the
// compiler otherwise loads four neighbouring coefficients at once and
// spreads each with a lane-crossing shuffle, which is slower), and the
// second of two pairs is loaded straight into the upper half of a vector
// (one instruction, which the compiler does not form from the generic
// shuffle); the AVX-512 build multiplies or adds the broadcast operand
// inside the arithmetic instruction.  Each form gives the values of the
// generic one, which every other build (and Clang, which checks the
// operand sizes of the instruction against the instruction set where a
// template is defined) uses.  The build is a template argument, so the
// assembly of a wider build is only compiled in a unit compiled for it.
#ifndef VELKAR_SUPPORT_BROADCAST_H
#define VELKAR_SUPPORT_BROADCAST_H

#include <cstring>

#include "support/isa.h"

namespace velkar::broadcast {

// The builds of a four-lane kernel: any processor (generic vectors), AVX2,
// and AVX2 with the AVX-512 encodings.
enum Build { BASE, AVX2, AVX512 };

namespace {

// Two and four doubles: the very types Lanes<2> and Lanes<4> of
// math/lanes.h (vector types of one element type and size are one type),
// named here so that this layer stays below the maths.
typedef double V2 __attribute__((vector_size(16)));
typedef double V4 __attribute__((vector_size(32)));

// The coefficient at p (in every lane) times v.
template <int build>
VELKAR_ALWAYS_INLINE V4 coef_times(const double *p, V4 v) {
#if !defined(__clang__) && defined(__x86_64__)
    if constexpr (build == AVX512) {
        V4 r;
        asm("vmulpd %1%{1to4%}, %2, %0" : "=v"(r) : "m"(*p), "v"(v));
        return r;
    }
    if constexpr (build == AVX2) {
        V4 c;
        asm("vbroadcastsd %1, %0" : "=x"(c) : "m"(*p));
        return c * v;
    }
#endif
    return V4{*p, *p, *p, *p} * v;
}

// The coefficient at p (in every lane) plus v.
template <int build>
VELKAR_ALWAYS_INLINE V4 coef_plus(const double *p, V4 v) {
#if !defined(__clang__) && defined(__x86_64__)
    if constexpr (build == AVX512) {
        V4 r;
        asm("vaddpd %1%{1to4%}, %2, %0" : "=v"(r) : "m"(*p), "v"(v));
        return r;
    }
    if constexpr (build == AVX2) {
        V4 c;
        asm("vbroadcastsd %1, %0" : "=x"(c) : "m"(*p));
        return c + v;
    }
#endif
    return V4{*p, *p, *p, *p} + v;
}

// Two pairs of doubles, from p and q, as one four-lane vector (p's in the
// lower half).
template <int build>
VELKAR_ALWAYS_INLINE V4 pair_of_pairs(const char *p, const char *q) {
    V2 a, b;
    std::memcpy(&a, p, sizeof a);
#if !defined(__clang__) && defined(__x86_64__)
    if constexpr (build != BASE) {
        const V4 lo = __builtin_shufflevector(a, a, 0, 1, -1, -1);
        V4 r;
        asm("vinsertf128 $1, %2, %1, %0"
            : "=x"(r)
            : "x"(lo), "m"(*reinterpret_cast<const V2 *>(q)));
        return r;
    }
#endif
    std::memcpy(&b, q, sizeof b);
    return __builtin_shufflevector(a, b, 0, 1, 2, 3);
}

}  // namespace

}  // namespace velkar::broadcast

#endif
