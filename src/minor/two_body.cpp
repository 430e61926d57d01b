// Two-body motion in universal variables (Danby, Fundamentals of
// Celestial Mechanics, 2nd ed., ch. 6.9; Goodyear 1965).  With perihelion
// as the starting point (r0 = q, the radial velocity 0) the universal
// anomaly s at time dt after perihelion solves
//   dt = q G1(s) + GM G3(s),   G_k(s) = s^k c_k(beta s^2),
// the c_k being Stumpff's functions and beta = GM (1 - e) / q; then
//   r = q G0 + GM G2,  x = q - GM G2,  y = q v_p G1,
//   dx/dt = -GM G1 / r,  dy/dt = q v_p G0 / r
// in the perihelion frame (x toward perihelion, y along the motion there,
// v_p the speed at perihelion).  The same expressions hold for every
// conic, with nothing that divides by 1 - e.
#include "minor/two_body.h"

#include <cmath>

namespace velkar_minor {

namespace {

constexpr double DEG = 3.141592653589793238462643 / 180.0;
constexpr double TWO_PI = 6.283185307179586476925287;

// The obliquity of the ecliptic of the element catalogs to the equator of
// the ephemeris frame: 84381.448 arcseconds.
constexpr double OBLIQUITY = 84381.448 / 3600.0 * DEG;

// Laguerre's iteration converges from any start for these equations in a
// handful of steps (three to six from the starts below); more means a
// state beyond what doubles hold.
constexpr int MAX_STEPS = 50;

struct Stumpff {
    double c0, c1, c2, c3;
};

// c_k(x) for k = 0..3.  Near 0 by their series (which need no
// cancelling), elsewhere in closed form, where the differences of the
// closed forms lose at most two bits.
Stumpff stumpff(double x) {
    Stumpff c;
    if (std::fabs(x) <= 4.0) {
        // c2 = sum (-x)^j / (2j+2)!, c3 = sum (-x)^j / (2j+3)!, by Horner
        // from the 14th term (4^14 / 30! below 1e-24).
        double c2 = 1.0, c3 = 1.0;
        for (int j = 14; j >= 1; --j) {
            c2 = 1.0 - x * c2 / ((2.0 * j + 1.0) * (2.0 * j + 2.0));
            c3 = 1.0 - x * c3 / ((2.0 * j + 2.0) * (2.0 * j + 3.0));
        }
        c.c2 = c2 / 2.0;
        c.c3 = c3 / 6.0;
        c.c1 = 1.0 - x * c.c3;
        c.c0 = 1.0 - x * c.c2;
    } else if (x > 0.0) {
        const double y = std::sqrt(x);
        const double sh = std::sin(0.5 * y);
        const double sy = std::sin(y);
        c.c0 = std::cos(y);
        c.c1 = sy / y;
        c.c2 = 2.0 * sh * sh / x;
        c.c3 = (y - sy) / (x * y);
    } else {
        const double y = std::sqrt(-x);
        const double sh = std::sinh(0.5 * y);
        const double sy = std::sinh(y);
        c.c0 = std::cosh(y);
        c.c1 = sy / y;
        c.c2 = 2.0 * sh * sh / -x;
        c.c3 = (sy - y) / (-x * y);
    }
    return c;
}

struct GFunctions {
    double g0, g1, g2, g3;
};

GFunctions g_functions(double beta, double s) {
    const Stumpff c = stumpff(beta * s * s);
    const double s2 = s * s;
    return GFunctions{c.c0, s * c.c1, s2 * c.c2, s2 * s * c.c3};
}

// A start for the universal anomaly dt after perihelion.  Where beta s^2
// is small the cubic of the parabola (dt = q s + GM s^3 / 6, solved in
// closed form without cancelling) is already close; otherwise the
// eccentric or hyperbolic anomaly from the mean anomaly by the usual
// starts (Danby's E = M + 0.85 e for the ellipse).
double start_of(const Conic &c, double dt) {
    const double p = 6.0 * c.q / GM_SUN;
    const double q3 = -6.0 * dt / GM_SUN;
    const double k = 2.0 * std::sqrt(p / 3.0);
    const double parabolic = -k * std::sinh(std::asinh(1.5 * q3 / p * std::sqrt(3.0 / p)) / 3.0);
    if (std::fabs(c.beta * parabolic * parabolic) < 1.0 || c.beta == 0.0) return parabolic;
    const double root = std::sqrt(std::fabs(c.beta));
    const double mean = dt * std::fabs(c.beta) * root / GM_SUN;
    const double sign = mean < 0.0 ? -1.0 : 1.0;
    if (c.beta > 0.0) return (mean + 0.85 * c.e * sign) / root;
    return sign * std::log(2.0 * std::fabs(mean) / c.e + 1.8) / root;
}

bool finite3(const double v[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

}  // namespace

bool orbit_is_valid(const velkar_orbit &o) {
    return std::isfinite(o.q) && o.q > 0.0 && std::isfinite(o.e) && o.e >= 0.0 &&
           std::isfinite(o.i) && std::isfinite(o.node) && std::isfinite(o.peri) &&
           std::isfinite(o.tp);
}

void conic_of(const velkar_orbit &o, Conic &c) {
    c.q = o.q;
    c.e = o.e;
    c.tp = o.tp;
    c.beta = GM_SUN * (1.0 - o.e) / o.q;
    c.v_peri = std::sqrt(GM_SUN * (1.0 + o.e) / o.q);
    c.period = c.beta > 0.0 ? TWO_PI * GM_SUN / (c.beta * std::sqrt(c.beta)) : 0.0;
    const double cw = std::cos(o.peri * DEG), sw = std::sin(o.peri * DEG);
    const double cn = std::cos(o.node * DEG), sn = std::sin(o.node * DEG);
    const double ci = std::cos(o.i * DEG), si = std::sin(o.i * DEG);
    // Perihelion and the direction of motion there on the ecliptic ...
    const double pe[3] = {cw * cn - sw * sn * ci, cw * sn + sw * cn * ci, sw * si};
    const double qe[3] = {-sw * cn - cw * sn * ci, -sw * sn + cw * cn * ci, cw * si};
    // ... and turned about the equinox to the equator.
    const double ce = std::cos(OBLIQUITY), se = std::sin(OBLIQUITY);
    c.p[0] = pe[0];
    c.p[1] = ce * pe[1] - se * pe[2];
    c.p[2] = se * pe[1] + ce * pe[2];
    c.qv[0] = qe[0];
    c.qv[1] = ce * qe[1] - se * qe[2];
    c.qv[2] = se * qe[1] + ce * qe[2];
}

bool conic_state(const Conic &c, double tdb, double pos[3], double vel[3]) {
    double dt = tdb - c.tp;
    if (!std::isfinite(dt)) return false;
    // An ellipse repeats: the remainder (exact in floating point) keeps the
    // anomaly within half a turn however many periods have passed.
    if (c.period > 0.0) dt = std::remainder(dt, c.period);

    // Laguerre's method (n = 5) on f(s) = q G1 + GM G3 - dt, whose
    // derivative is r (never below q) and second derivative GM e G1.
    constexpr double N = 5.0;
    double s = start_of(c, dt);
    GFunctions g{};
    bool converged = false;
    for (int step = 0; step <= MAX_STEPS; ++step) {
        g = g_functions(c.beta, s);
        if (converged) break;
        const double f = c.q * g.g1 + GM_SUN * g.g3 - dt;
        const double f1 = c.q * g.g0 + GM_SUN * g.g2;
        const double f2 = GM_SUN * c.e * g.g1;
        const double root =
            std::sqrt(std::fabs((N - 1.0) * (N - 1.0) * f1 * f1 - N * (N - 1.0) * f * f2));
        const double ds = -N * f / (f1 + root);
        if (!std::isfinite(ds)) return false;
        s += ds;
        converged = std::fabs(ds) <= 1e-15 * std::fabs(s) || ds == 0.0;
    }
    if (!converged) return false;

    const double r = c.q * g.g0 + GM_SUN * g.g2;
    const double x = c.q - GM_SUN * g.g2;
    const double y = c.q * c.v_peri * g.g1;
    const double vx = -GM_SUN * g.g1 / r;
    const double vy = c.q * c.v_peri * g.g0 / r;
    double p[3], v[3];
    for (int k = 0; k < 3; ++k) {
        p[k] = x * c.p[k] + y * c.qv[k];
        v[k] = vx * c.p[k] + vy * c.qv[k];
    }
    if (!finite3(p) || !finite3(v)) return false;
    for (int k = 0; k < 3; ++k) {
        pos[k] = p[k];
        vel[k] = v[k];
    }
    return true;
}

short barycentric_position(const Conic &c, double tdb, double pos[3], velkar_jpl::DateHint &hint) {
    double sun[3], h[3], v[3];
    const short s = velkar_jpl::body_position(tdb, SUN_NUMBER, sun, hint);
    if (s != VELKAR_STATUS_OK) return s;
    if (!conic_state(c, tdb, h, v)) return VELKAR_ORBIT_UNSOLVED;
    for (int k = 0; k < 3; ++k) pos[k] = h[k] + sun[k];
    return VELKAR_STATUS_OK;
}

}  // namespace velkar_minor

extern "C" {

short velkar_orbit_state(const velkar_orbit *orbit, double tdb, double pos[3], double vel[3]) {
    if (!velkar_minor::orbit_is_valid(*orbit)) return 1;
    velkar_minor::Conic c;
    velkar_minor::conic_of(*orbit, c);
    return velkar_minor::conic_state(c, tdb, pos, vel) ? 0 : 2;
}

short velkar_orbit_from_mean_anomaly(double a, double e, double i, double node, double peri,
                                     double mean_anomaly, double epoch, velkar_orbit *orbit) {
    const double values[] = {a, e, i, node, peri, mean_anomaly, epoch};
    for (double v : values)
        if (!std::isfinite(v)) return 1;
    if (e < 0.0 || e == 1.0 || a == 0.0 || (a < 0.0 && e < 1.0)) return 1;
    const double axis = std::fabs(a);
    const double mean_motion = velkar_minor::GAUSS_K / (axis * std::sqrt(axis));  // rad/day
    double m = mean_anomaly;
    if (e < 1.0) m = std::remainder(m, 360.0);
    if (m == 180.0) m = -180.0;
    orbit->q = axis * std::fabs(1.0 - e);
    orbit->e = e;
    orbit->i = i;
    orbit->node = node;
    orbit->peri = peri;
    orbit->tp = epoch - m * velkar_minor::DEG / mean_motion;
    return 0;
}

}  // extern "C"
