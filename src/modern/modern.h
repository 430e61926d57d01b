// The IAU 2006/2000A models inside the library: the series, the angles and
// matrices of a date, and what the places take from them under the modern
// model choice.  Internal to the library.
#ifndef VELKAR_MODERN_MODERN_H
#define VELKAR_MODERN_MODERN_H

#include "earth_orientation/rotation.h"
#include "support/isa.h"
#include "velkar.h"

namespace velkar_modern {

using velkar_orient::Rotation;

// The IAU 2000A series at t Julian centuries of TT from J2000.0: nutation
// in longitude and obliquity in units of 0.1 microarcsecond; its builds for
// any processor and for AVX2 (where the processor's build is chosen at run
// time), for the tests.
void series_2000a(double t, double *psi, double *eps);
void series_2000a_base(double t, double *psi, double *eps);
void series_2000a_avx2(double t, double *psi, double *eps);

// The series at four dates t[l] (Julian centuries of TT from J2000.0):
// psi[l], eps[l] bit for bit what series_2000a(t[l]) gives.
void series_2000a4(const double t[4], double psi[4], double eps[4]);
// Its builds: any processor, AVX2, and AVX2 with AVX-512 (each only on a
// processor that runs it); series_2000a4 picks one.
void series_2000a4_base(const double t[4], double psi[4], double eps[4]);
void series_2000a4_avx2(const double t[4], double psi[4], double eps[4]);
void series_2000a4_avx512(const double t[4], double psi[4], double eps[4]);

// The series values psi, eps (0.1 microarcsecond) at t with the IAU 2006
// adjustments, arcseconds.
void adjusted_2006(double t, double psi, double eps, double *dpsi, double *deps);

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

// r[l] = bpn_of(a[l]) to the bit, the four side by side; the build for any
// processor and the AVX2 one (where the processor's build is chosen at run
// time), for the tests.
void bpn_of4(const DateAngles a[4], Rotation r[4]);
void bpn_of4_base(const DateAngles a[4], Rotation r[4]);
void bpn_of4_avx2(const DateAngles a[4], Rotation r[4]);

// The CIO locator s (radians) of the IAU 2006/2000A models at t Julian
// centuries of TT from J2000.0, with the CIP's coordinates x, y (radians,
// the third row of the matrix from the GCRS to the true equator).
double cio_locator_2006(double t, double x, double y);

// The equation of the origins (radians): the right ascension of the CIO
// reckoned from the true equinox, negated, for the rotation r from the GCRS
// to the true equator and equinox and the CIO locator s (radians).
double equation_of_origins(const Rotation &r, double s);

// The equation of the origins (radians) of TT date tt with the rotation r
// from the GCRS to the true equator and equinox of that date.
double equation_of_origins(double tt, const Rotation &r);

// Greenwich apparent sidereal time, hours [0, 24), of the UT1 date ut1
// with the equation of the origins eo (radians): the Earth rotation angle
// less eo, as the IERS Conventions 2010 (eq. 5.31) form it.
double gast_of(double ut1, double eo);

// The same in radians [0, 2 pi) of the UT1 date ut1a + ut1b, the Earth
// rotation angle from the two parts.
double gast_radians(double ut1a, double ut1b, double eo);

// The celestial-pole offsets dX, dY in force for the calling thread,
// arcseconds: those of velkar_cel_pole_2006, or while a RowPoleOffsets of
// this thread lives, the ones it holds.
void pole_offsets(double *dx, double *dy);

// While it lives, the calling thread's modern angles take dx (when not
// null) and dy (when not null), arcseconds, in place of the offsets of
// velkar_cel_pole_2006; the process-wide offsets are left alone and other
// threads see nothing of it.  One at a time per thread.
class RowPoleOffsets {
   public:
    RowPoleOffsets(const double *dx, const double *dy);
    ~RowPoleOffsets();
    RowPoleOffsets(const RowPoleOffsets &) = delete;
    RowPoleOffsets &operator=(const RowPoleOffsets &) = delete;
};

// For four TT dates tt[l] with the offsets dx[l], dy[l] (arcseconds): the
// angles (eect 0) and the rotation from the GCRS to the true equator and
// equinox, each bit for bit what date_angles(tt[l], false, dx[l], dy[l])
// and bpn_of give, the four series by series_2000a4.
void bpn_rotations4(const double tt[4], const double dx[4], const double dy[4],
                    DateAngles angles[4], Rotation bpn[4]);

// Leaves the calling thread's kept angles and rotation (bpn_rotation,
// gast_hours) as a call of bpn_rotation(date) with the offsets dx, dy in
// force leaves them, from the angles a (eect 0) and rotation r of that date.
void keep_bpn_rotation(double date, double dx, double dy, const DateAngles &a, const Rotation &r);

// Whether the places follow the IAU 2006/2000A models.
bool modern_model();

// For the places under the modern model, kept for the last date: the
// rotation from the GCRS to the true equator and equinox of date, and the
// Greenwich apparent sidereal time (hours) of the UT1 date ut1 with the
// angles of date.  date is the date of the place (TDB; the rotation moves
// by far less than a microarcsecond over the difference TDB - TT).
const Rotation &bpn_rotation(double date);
double gast_hours(double ut1, double date);
// The same of the UT1 date ut1a + ut1b, the Earth rotation angle from the
// two parts (the sites and the horizon give the TT date and -(TT - UT1)).
double gast_hours(double ut1a, double ut1b, double date);

// The pole coordinates xp, yp in force (velkar_polar_motion_2006),
// arcseconds.
void polar_motion(double *xp, double *yp);

// Polar motion with the TIO locator s' of TT date tt: the ITRS vector itrs
// to the terrestrial intermediate system (tirs may be itrs); xp, yp in
// arcseconds.
void itrs_to_tirs(double tt, double xp, double yp, const double itrs[3], double tirs[3]);

}  // namespace velkar_modern

#endif
