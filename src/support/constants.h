// Constants of the library's internal computations, as compile-time
// values.  Internal.  They are the values of the exported T0, TWOPI and
// 1 / RAD2SEC of velkar.h (the same doubles); inside the library these are
// used so that the compiler can fold them.
#ifndef VELKAR_SUPPORT_CONSTANTS_H
#define VELKAR_SUPPORT_CONSTANTS_H

namespace velkar::constants {

// The epoch J2000.0 (2000 January 1, 12h TT), Julian date.
constexpr double J2000 = 2451545.0;
// Days in a Julian century.
constexpr double DAYS_PER_CENTURY = 36525.0;
// Two pi.
constexpr double TWO_PI = 6.283185307179586476925287;
// Radians per arcsecond.
constexpr double RADIANS_PER_ARCSEC = 4.848136811095359935899141e-6;

}  // namespace velkar::constants

#endif
