// The names of the four-lane vectors the modern series use, those of
// math/lanes.h, with the library's sine and cosine (math/sincos.h).  Internal.
#ifndef VELKAR_MATH_TRIG4_H
#define VELKAR_MATH_TRIG4_H

#include "math/lanes.h"
#include "math/sincos.h"
#include "support/isa.h"

namespace velkar_modern {

typedef velkar::math::Lanes<4> V4;
typedef velkar::math::Mask<V4> V4I;
typedef velkar::math::Bits<V4> V4U;

VELKAR_ALWAYS_INLINE V4 splat(double v) { return velkar::math::splat<V4>(v); }

}  // namespace velkar_modern

#endif
