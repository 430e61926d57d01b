// The root finder the event searches share: a zero of a smooth function of
// time bracketed between two dates.
#ifndef VELKAR_ALMANAC_EVENT_ROOTS_H
#define VELKAR_ALMANAC_EVENT_ROOTS_H

namespace velkar::almanac {

// Days: under 0.01 s.
constexpr double ROOT_TOLERANCE_DAYS = 1e-7;

// The zero of f in [a, b], f(a) = fa and f(b) = fb of opposite signs (or
// fa zero), to within tolerance (days), by the Illinois method: regula
// falsi that halves the weight of an end kept twice, so that convergence
// stays superlinear.  f(t, v) sets v and returns a status; a nonzero one
// ends the search with it.
template <class F>
int illinois(const F &f, double a, double b, double fa, double fb, double tolerance, double &root) {
    if (fa == 0.0) {
        root = a;
        return 0;
    }
    int side = 0;
    for (int i = 0; i < 100 && b - a > tolerance; ++i) {
        double c = (a * fb - b * fa) / (fb - fa);
        if (!(c > a && c < b)) c = 0.5 * (a + b);
        double fc = 0;
        if (int rc = f(c, fc)) return rc;
        if (fc == 0.0) {
            a = b = c;
            break;
        }
        if ((fc < 0.0) == (fa < 0.0)) {
            a = c;
            fa = fc;
            if (side == -1) fb *= 0.5;
            side = -1;
        } else {
            b = c;
            fb = fc;
            if (side == 1) fa *= 0.5;
            side = 1;
        }
    }
    root = 0.5 * (a + b);
    return 0;
}

// illinois to ROOT_TOLERANCE_DAYS.
template <class F>
int refine(const F &f, double a, double b, double fa, double fb, double &root) {
    return illinois(f, a, b, fa, fb, ROOT_TOLERANCE_DAYS, root);
}

}  // namespace velkar::almanac

#endif
