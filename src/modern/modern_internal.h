// The IAU 2006/2000A models inside the library: the series, the angles and
// matrices of a date, and what the places take from them under the modern
// model choice.  Internal to the library.
#ifndef VELKAR_MODERN_MODERN_INTERNAL_H
#define VELKAR_MODERN_MODERN_INTERNAL_H

#include "earth_orientation/rotation_internal.h"
#include "velkar.h"

namespace velkar_modern {

using velkar_orient::Rotation;

constexpr double J2000 = 2451545.0;
constexpr double CENTURY = 36525.0;
constexpr double TWOPI = 6.283185307179586476925287;
constexpr double DAS2R = 4.848136811095359935899141e-6;  // radians per arcsecond

// The IAU 2000A series at t Julian centuries of TT from J2000.0: nutation
// in longitude and obliquity in units of 0.1 microarcsecond.
void series_2000a(double t, double *psi, double *eps);
void series_2000a_base(double t, double *psi, double *eps);
#ifdef __x86_64__
void series_2000a_avx2(double t, double *psi, double *eps);
#endif

// The series at four dates t[l] (Julian centuries of TT from J2000.0):
// psi[l], eps[l] bit for bit what series_2000a(t[l]) gives.
void series_2000a4(const double t[4], double psi[4], double eps[4]);
// Its builds: any processor, AVX2, and AVX2 with AVX-512 (each only on a
// processor that runs it); series_2000a4 picks one.
void series_2000a4_base(const double t[4], double psi[4], double eps[4]);
#ifdef __x86_64__
void series_2000a4_avx2(const double t[4], double psi[4], double eps[4]);
void series_2000a4_avx512(const double t[4], double psi[4], double eps[4]);
#endif

// The series with the IAU 2006 adjustments, arcseconds.
void nutation_2006(double t, double *dpsi, double *deps);

// The complementary terms of the equation of the equinoxes, arcseconds.
double eect_2006(double t);

// The angles of a date: Fukushima-Williams precession angles, nutation
// (IAU 2006 adjusted, with the celestial-pole offsets in force) and the
// complementary terms (when asked for; otherwise 0), all in radians.  The
// first form reads the offsets in force, the second takes them (dx, dy,
// arcseconds) as given.
struct DateAngles {
    double gamb, phib, psib, epsa;
    double dpsi, deps;
    double eect;
};
DateAngles date_angles(double tt, bool with_eect);
DateAngles date_angles(double tt, bool with_eect, double dx, double dy);

// The complementary terms of TT date tt, radians.
double eect_radians(double tt);

// The rotation from the GCRS to the true equator and equinox of the angles.
Rotation bpn_of(const DateAngles &a);

// Greenwich apparent sidereal time, hours [0, 24), of the UT1 date ut1 and
// the TT date tt with the angles a of tt.
double gast_of(double ut1, double tt, const DateAngles &a);

// The celestial-pole offsets dX, dY in force, arcseconds.
void pole_offsets(double *dx, double *dy);

// Whether the places follow the IAU 2006/2000A models.
bool modern_model();

// For the places under the modern model, kept for the last date: the
// rotation from the GCRS to the true equator and equinox of date, and the
// Greenwich apparent sidereal time (hours) of the UT1 date ut1 with the
// angles of date.  date is the date of the place (TDB; the rotation moves
// by far less than a microarcsecond over the difference TDB - TT).
const Rotation &bpn_rotation(double date);
double gast_hours(double ut1, double date);

// Adds a site's geocentric position and velocity, carried to the GCRS
// with the modern sidereal time and rotation, to the observer's state (as
// velkar_places::add_site does under the classic models).
void add_site_2006(double tjd, double tdb, double delta_t, const site_info *location,
                   double bary_pos[3], double bary_vel[3], double helio_pos[3]);

}  // namespace velkar_modern

#endif
