// Shared fixtures of the place tests: small synthetic ephemeris images with
// straight-line motions and independent reference pipelines assembled from
// ERFA's primitives.  The bundled DE405 image, which needs the loader, is
// in bundled_ephemeris.h.
#ifndef VELKAR_TESTS_PLACES_SUPPORT_H
#define VELKAR_TESTS_PLACES_SUPPORT_H

#include <cmath>
#include <cstring>

#include "synthetic_image.h"
#include "velkar.h"

#ifdef VELKAR_HAVE_ERFA
#include <erfa.h>
#include <erfam.h>
#endif

namespace velkar {
namespace test {

// The one-date planet place of kind place (VELKAR_APPARENT ..
// VELKAR_LOCAL), the site's two with delta_t and site.
inline short planet_place_of(int place, double tjd, const body *p, const body *earth,
                             double delta_t, const site_info *site, double *ra, double *dec,
                             double *dis) {
    switch (place) {
        case VELKAR_APPARENT:
            return app_planet(tjd, p, earth, ra, dec, dis);
        case VELKAR_VIRTUAL:
            return virtual_planet(tjd, p, earth, ra, dec, dis);
        case VELKAR_ASTROMETRIC:
            return astro_planet(tjd, p, earth, ra, dec, dis);
        case VELKAR_TOPOCENTRIC:
            return topo_planet(tjd, p, earth, delta_t, site, ra, dec, dis);
        default:
            return local_planet(tjd, p, earth, delta_t, site, ra, dec, dis);
    }
}

// Linear motion of one ephemeris row: position (km) at date ref and rate
// (km/day).
struct Motion {
    double pos[3];
    double rate[3];
};

// An image of one-day records from start, every body row (0 to 10) moving
// in a straight line as given (rows not given stay at rest at the origin;
// row 9, the Moon, at the origin makes the Earth coincide with the
// Earth-Moon barycentre).  Each component is two Chebyshev coefficients:
// the position at the middle of the record and the motion over half a
// record.  Units: 1 AU = KMAU km.
inline ImagePtr linear_image(double start, int days, double ref, const Motion rows[11]) {
    RowShape shape[13];
    for (int row = 0; row < 11; ++row) shape[row].n = 2;
    return make_image(
        start, 1.0, days, shape,
        [start, ref, rows](int rec, int row, int, int c, int k) {
            const double mid = (start + rec) + 0.5;
            return k == 0 ? rows[row].pos[c] + rows[row].rate[c] * (mid - ref)
                          : rows[row].rate[c] * 0.5;
        },
        KMAU, 81.3);
}

// A plain solar system for the synthetic tests: the Earth 1 AU from the
// Sun moving at 30 km/s, Mars at rest 1.5 AU from the Sun.
inline void plain_rows(Motion rows[11]) {
    std::memset(rows, 0, 11 * sizeof(Motion));
    const double au = KMAU;
    rows[2] = Motion{{au, 0.0, 0.0}, {0.0, 30.0 * 86400.0, 0.0}};  // Earth-Moon barycentre
    rows[3] = Motion{{0.0, 1.5 * au, 0.0}, {0.0, 0.0, 0.0}};       // Mars
}

// Angle between two directions given as ra (hours), dec (degrees), in
// arcseconds.
inline double separation_arcsec(double ra1, double dec1, double ra2, double dec2) {
    double a[3], b[3];
    radec2vector(ra1, dec1, 1.0, a);
    radec2vector(ra2, dec2, 1.0, b);
    double cr[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                    a[0] * b[1] - a[1] * b[0]};
    const double s = std::sqrt(cr[0] * cr[0] + cr[1] * cr[1] + cr[2] * cr[2]);
    const double c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::atan2(s, c) * RAD2SEC;
}

#ifdef VELKAR_HAVE_ERFA
// The Earth's state from the ephemeris at the TDB date of TT date tjd, read
// directly (not through the library's cache).
struct EarthState {
    double tdb;
    double pb[3], vb[3];  // barycentric, AU and AU/day
    double ph[3];         // heliocentric, AU
};

inline bool earth_state(double tjd, EarthState &e) {
    double tt, dt;
    tdb2tdt(tjd, &tt, &dt);
    e.tdb = tjd + dt / 86400.0;
    double vh[3];
    return solarsystem(e.tdb, 3, 0, e.pb, e.vb) == 0 && solarsystem(e.tdb, 3, 1, e.ph, vh) == 0;
}

// What a reference place is referred to.
enum RefReach { REF_ASTROMETRIC, REF_VIRTUAL, REF_APPARENT };

// IAU 1976 precession times IAU 1980 nutation at TDB date tdb.
inline void ref_pn_matrix(double tdb, double rnp[3][3]) {
    double rp[3][3], rn[3][3], dpsi, deps;
    eraPmat76(ERFA_DJ00, tdb - ERFA_DJ00, rp);
    eraNut80(ERFA_DJ00, tdb - ERFA_DJ00, &dpsi, &deps);
    eraNumat(eraObl80(ERFA_DJ00, tdb - ERFA_DJ00), dpsi, deps, rn);
    eraRxr(rn, rp, rnp);
}

// Deflection by the Sun and aberration of the unit direction u of a source
// seen by an observer at barycentric velocity v (AU/day) and heliocentric
// position ph; q is the unit vector from the Sun to the source (equal to u
// for a star), null for no deflection (the Sun itself).
inline void ref_light_path(double u[3], const double q[3], const double ph[3], const double v[3],
                           double out[3]) {
    double em = std::sqrt(ph[0] * ph[0] + ph[1] * ph[1] + ph[2] * ph[2]);
    double e[3] = {ph[0] / em, ph[1] / em, ph[2] / em};
    double p1[3];
    if (q != nullptr) {
        double qq[3] = {q[0], q[1], q[2]};
        eraLd(1.0, u, qq, e, em, 1e-9, p1);
    } else {
        eraCp(u, p1);
    }
    const double k = ERFA_AULT / ERFA_DAYSEC;  // days per AU of light
    double vc[3] = {v[0] * k, v[1] * k, v[2] * k};
    const double bm1 = std::sqrt(1.0 - eraPdp(vc, vc));
    eraAb(p1, vc, em, bm1, out);
}

// Final angles of a reference direction.
inline void ref_angles(double tdb, RefReach reach, double p[3], double *ra, double *dec) {
    double w[3];
    if (reach == REF_APPARENT) {
        double rnp[3][3];
        ref_pn_matrix(tdb, rnp);
        eraRxp(rnp, p, w);
    } else {
        eraCp(p, w);
    }
    double a, d;
    eraC2s(w, &a, &d);
    *ra = eraAnp(a) * ERFA_DR2D / 15.0;
    *dec = d * ERFA_DR2D;
}

// Reference place of a catalog star (units of cat_entry, epoch and equinox
// J2000.0): proper motion and parallax by eraPmpx (which also allows for
// the Roemer delay of the observer), deflection by eraLd, aberration by
// eraAb, then the IAU 1976/1980 precession-nutation matrix.  The observer
// is the Earth's centre displaced by obs_dpos (AU) moving with the extra
// velocity obs_dvel (AU/day), both referred to J2000.0.
inline void ref_star(const EarthState &es, const cat_entry &s, RefReach reach,
                     const double obs_dpos[3], const double obs_dvel[3], double *ra, double *dec) {
    double pb[3], vb[3], ph[3];
    for (int i = 0; i < 3; ++i) {
        pb[i] = es.pb[i] + obs_dpos[i];
        vb[i] = es.vb[i] + obs_dvel[i];
        ph[i] = es.ph[i] + obs_dpos[i];
    }
    const double rc = s.ra * 15.0 * ERFA_DD2R, dc = s.dec * ERFA_DD2R;
    // pm_ra: seconds of time per Julian century of right ascension.
    const double pr = s.pm_ra * 15.0 / 100.0 * ERFA_DAS2R;
    const double pd = s.pm_dec / 100.0 * ERFA_DAS2R;
    double u[3], out[3];
    eraPmpx(rc, dc, pr, pd, s.parallax, s.radial_velocity, (es.tdb - ERFA_DJ00) / ERFA_DJY, pb, u);
    if (reach == REF_ASTROMETRIC) {
        eraCp(u, out);
    } else {
        ref_light_path(u, u, ph, vb, out);
    }
    ref_angles(es.tdb, reach, out, ra, dec);
}

// Reference place of a body (library numbering, 10 Sun, 11 Moon) with its
// own light-time iteration, converged to 1e-13 day, and deflection with the
// Sun taken at the retarded date.  dis: geometric distance at tdb.
inline bool ref_planet(const EarthState &es, short number, RefReach reach, const double obs_dpos[3],
                       const double obs_dvel[3], double *ra, double *dec, double *dis) {
    double pb[3], vb[3], ph[3];
    for (int i = 0; i < 3; ++i) {
        pb[i] = es.pb[i] + obs_dpos[i];
        vb[i] = es.vb[i] + obs_dvel[i];
        ph[i] = es.ph[i] + obs_dpos[i];
    }
    const double c = ERFA_DAYSEC / ERFA_AULT;  // AU/day
    double p[3], v[3], g[3];
    if (solarsystem(es.tdb, number, 0, p, v) != 0) return false;
    eraPmp(p, pb, g);
    *dis = eraPm(g);
    double tau = 0.0;
    for (int k = 0; k < 50; ++k) {
        if (solarsystem(es.tdb - tau, number, 0, p, v) != 0) return false;
        eraPmp(p, pb, g);
        const double next = eraPm(g) / c;
        const bool done = std::fabs(next - tau) < 1e-13;
        tau = next;
        if (done) break;
    }
    if (solarsystem(es.tdb - tau, number, 0, p, v) != 0) return false;
    eraPmp(p, pb, g);
    double u[3], out[3], gm;
    eraPn(g, &gm, u);
    if (reach == REF_ASTROMETRIC) {
        eraCp(u, out);
    } else if (number == 10) {
        ref_light_path(u, nullptr, ph, vb, out);
    } else {
        double sun[3], sv[3], q[3], qn;
        const double tl = gm / c;
        if (solarsystem(es.tdb - tl, 10, 0, sun, sv) != 0) return false;
        eraPmp(p, sun, q);
        eraPn(q, &qn, q);
        ref_light_path(u, q, ph, vb, out);
    }
    ref_angles(es.tdb, reach, out, ra, dec);
    return true;
}

// The site's geocentric position (AU) and velocity (AU/day) referred to
// J2000.0, built from ERFA: WGS84 geodetic to geocentric and the rotation
// by the apparent sidereal time (eraPvtob with the IAU 1982/1994 sidereal
// time), then the transpose of the precession-nutation matrix.
inline void ref_site(double tjd, double tdb, double delta_t, const site_info &s, double pos[3],
                     double vel[3]) {
    const double ut = tjd - delta_t / 86400.0;
    const double gast = eraGst94(ut, 0.0);
    double pv[2][3], rnp[3][3], p[3], v[3];
    eraPvtob(s.longitude * ERFA_DD2R, s.latitude * ERFA_DD2R, s.height, 0.0, 0.0, 0.0, gast, pv);
    for (int i = 0; i < 3; ++i) {
        p[i] = pv[0][i] / ERFA_DAU;
        v[i] = pv[1][i] / ERFA_DAU * ERFA_DAYSEC;
    }
    ref_pn_matrix(tdb, rnp);
    eraTrxp(rnp, p, pos);
    eraTrxp(rnp, v, vel);
}
#endif  // VELKAR_HAVE_ERFA

}  // namespace test
}  // namespace velkar

#endif
