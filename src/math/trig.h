// Sine and cosine of two angles at once, for the library's own series and
// rotations.  Internal.
//
// A call into the mathematics library costs about sixty cycles each; here
// both angles of a pair share one instruction stream in the two lanes of a
// 128-bit register (the library's kernel of math/sincos.h on two lanes),
// which costs about as much as one such call.  On x86-64 each operation is
// one SSE2 instruction; elsewhere the compiler splits it into the same
// scalar operations, with the same results.
#ifndef VELKAR_MATH_TRIG_H
#define VELKAR_MATH_TRIG_H

#include "math/sincos.h"

namespace velkar_detail {

// The sines and cosines of two angles.
struct SinCos2 {
    double sin0, cos0, sin1, cos1;
};

// sin and cos of the two angles x0, x1 (radians).  The results come back
// in registers: an array written here and read back by halves would cost
// the reader a stalled load.
__attribute__((always_inline)) inline SinCos2 sincos2(double x0, double x1) {
    typedef velkar::math::Lanes<2> V2;
    V2 s, c;
    velkar::math::sin_cos(V2{x0, x1}, s, c);
    return SinCos2{s[0], c[0], s[1], c[1]};
}

// *s, *c = sin(x), cos(x) (radians), as sincos2 gives them.
__attribute__((always_inline)) inline void sincos1(double x, double *s, double *c) {
    const SinCos2 r = sincos2(x, 0.0);
    *s = r.sin0;
    *c = r.cos0;
}

}  // namespace velkar_detail

#endif
