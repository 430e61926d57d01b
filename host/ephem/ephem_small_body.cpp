// Small-body SPK files: the segments of comets and asteroids read whole
// into memory and evaluated on demand.
//
//  - Type 13 holds states (position km, velocity km/s) at unequal epochs;
//    a window of consecutive states around the date is interpolated by the
//    Hermite polynomial through their positions and velocities, and the
//    velocity is that polynomial's derivative.
//  - Types 1 and 21 hold the difference lines of a variable-step, variable-
//    order Adams integration: per record the final epoch TL, the step-size
//    function G (G(j) the time from the j-th earlier step to TL), the
//    reference state at TL and per component the modified divided
//    differences of the acceleration.  The acceleration at TL + d is the
//    Newton series sum DT(j) B_j(d), B_1 = 1, B_{j+1} = B_j (d + G(j-1)) /
//    G(j) with G(0) = 0, its nodes at TL, TL - G(1), TL - G(2) ...  The
//    velocity is the reference velocity plus its integral from TL, the
//    position the reference position plus d times the reference velocity
//    plus its double integral, both found by Gauss-Legendre quadrature,
//    exact for these polynomials.
//  - Types 2 and 3 are Chebyshev series as in the planetary files.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "ephem.h"

using velkar::host::put_msg;

namespace velkar::ephem {

namespace {

constexpr double J2000 = 2451545.0;
constexpr double DAY = 86400.0;
constexpr double AU_KM = 149597870.7;
constexpr double PI = 3.14159265358979323846;
constexpr int64_t MAX_FILE_BYTES = int64_t{1} << 30;
constexpr size_t MAX_SEGMENTS = 100000;
constexpr int FRAME_J2000 = 1;
constexpr int CENTRE_SSB = 0;
constexpr int CENTRE_SUN = 10;
constexpr int MAX_CHAIN = 8;
// Type 13: window sizes accepted.
constexpr int MIN_WINDOW = 2;
constexpr int MAX_WINDOW = 32;
// Types 1 and 21: the difference arrays' largest dimension, and the
// record's size for a dimension m: TL, G(m), the reference state (six
// words, position and velocity component by component), DT(m, 3),
// KQMAX1 and KQ(3).
constexpr int TYPE1_MAXDIM = 15;
constexpr int TYPE21_MAXDIM = 25;
constexpr int64_t dl_size(int m) { return 4 * int64_t{m} + 11; }
// Epoch directories: one entry per 100 epochs.
constexpr int64_t DIRECTORY_STEP = 100;
// Gauss-Legendre points for the difference lines: exact for polynomials
// of degree 2 * 13 - 1 = 25, the degree of (d - s) times an acceleration of
// at most 25 terms.
constexpr int QUAD_POINTS = 13;

struct BodySegment {
    SpkSegment seg;  // target, centre, type, span (s past J2000), Chebyshev trailer
    int frame = 0;
    std::string name;
    std::vector<double> words;  // the segment's words
    int64_t n = 0;              // states (13) or records (1, 21)
    int window = 0;             // type 13
    int maxdim = 0;             // types 1 and 21
    int64_t dlsize = 0;
};

const char *frame_name(int frame) {
    switch (frame) {
        case 1:
            return "J2000";
        case 2:
            return "B1950";
        case 3:
            return "FK4";
        case 13:
            return "GALACTIC";
        case 17:
            return "ECLIPJ2000";
        case 18:
            return "ECLIPB1950";
        default:
            return nullptr;
    }
}

bool whole_in(double x, double lo, double hi) { return x >= lo && x <= hi && x == std::floor(x); }

bool all_finite(const double *p, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        if (!std::isfinite(p[i])) return false;
    return true;
}

// Epochs strictly increasing (and finite); the index of the first that
// is not, or -1.
int64_t first_unordered(const double *t, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        if (!std::isfinite(t[i]) || (i > 0 && !(t[i] > t[i - 1]))) return i;
    return -1;
}

int narrow_span(Ephem &e, BodySegment &b, double lo, double hi, std::string &msg) {
    b.seg.start_s = std::max(b.seg.start_s, lo);
    b.seg.end_s = std::min(b.seg.end_s, hi);
    if (!(b.seg.end_s >= b.seg.start_s))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "segment '%s' (target %d): its data cover none of its span", b.name.c_str(),
                    b.seg.target);
    return 0;
}

// Type 13: N states of six words, N epochs, the directory, the window
// size less one, N.
int check_type13(Ephem &e, BodySegment &b, std::string &msg) {
    const int64_t len = static_cast<int64_t>(b.words.size());
    const double nd = b.words[len - 1], wd = b.words[len - 2] + 1.0;
    if (!whole_in(nd, 2, static_cast<double>(len) / 7))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "segment '%s' (target %d): state count %g invalid for its %lld words",
                    b.name.c_str(), b.seg.target, nd, static_cast<long long>(len));
    b.n = static_cast<int64_t>(nd);
    if (!whole_in(wd, MIN_WINDOW, std::min<double>(MAX_WINDOW, nd)))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "segment '%s' (target %d): window size %g is not from %d to %d and at most "
                    "the %lld states",
                    b.name.c_str(), b.seg.target, wd, MIN_WINDOW, MAX_WINDOW,
                    static_cast<long long>(b.n));
    b.window = static_cast<int>(wd);
    if (7 * b.n + (b.n - 1) / DIRECTORY_STEP + 2 != len)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "segment '%s' (target %d): %lld states do not fill its %lld words",
                    b.name.c_str(), b.seg.target, static_cast<long long>(b.n),
                    static_cast<long long>(len));
    const double *t = b.words.data() + 6 * b.n;
    if (int64_t i = first_unordered(t, b.n); i >= 0)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "segment '%s' (target %d): epoch %lld is not after the one before",
                    b.name.c_str(), b.seg.target, static_cast<long long>(i + 1));
    if (!all_finite(b.words.data(), 6 * b.n))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "segment '%s' (target %d): a state is not a number", b.name.c_str(),
                    b.seg.target);
    return narrow_span(e, b, t[0], t[b.n - 1], msg);
}

// One difference line of dimension m: finite, orders whole and within m,
// the step sizes the series uses nonzero.
bool difference_line_sound(const double *r, int m) {
    if (!all_finite(r, dl_size(m))) return false;
    const double *kq = r + 1 + m + 6 + 3 * m;
    if (!whole_in(kq[0], 1, m + 1)) return false;
    int most = 0;
    for (int c = 1; c <= 3; ++c) {
        if (!whole_in(kq[c], 0, m)) return false;
        most = std::max(most, static_cast<int>(kq[c]));
    }
    for (int j = 1; j < most; ++j)
        if (r[j] == 0.0) return false;
    return true;
}

// The type 21 trailer's second last word: MAXDIM, or in some writers the
// record size it gives; whichever fills the segment.
int type21_maxdim(const BodySegment &b, int64_t n, int64_t len) {
    const double v = b.words[len - 2];
    const int64_t rest = n + n / DIRECTORY_STEP + 2;
    for (int m = 1; m <= TYPE21_MAXDIM; ++m)
        if ((v == m || v == static_cast<double>(dl_size(m))) && n * dl_size(m) + rest == len)
            return m;
    return 0;
}

// Types 1 and 21: N records, N final epochs, the directory, (type 21)
// MAXDIM, N.
int check_difference_lines(Ephem &e, BodySegment &b, std::string &msg) {
    const int64_t len = static_cast<int64_t>(b.words.size());
    const double nd = b.words[len - 1];
    const int64_t tail = b.seg.type == 21 ? 2 : 1;
    if (!whole_in(nd, 1, static_cast<double>(len) / (dl_size(1) + 1)))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "segment '%s' (target %d): record count %g invalid for its %lld words",
                    b.name.c_str(), b.seg.target, nd, static_cast<long long>(len));
    b.n = static_cast<int64_t>(nd);
    b.maxdim = b.seg.type == 21 ? type21_maxdim(b, b.n, len) : TYPE1_MAXDIM;
    if (b.maxdim == 0 || b.n * dl_size(b.maxdim) + b.n + b.n / DIRECTORY_STEP + tail != len)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "segment '%s' (target %d): %lld difference lines of MAXDIM %g (at most %d) "
                    "do not fill its %lld words",
                    b.name.c_str(), b.seg.target, static_cast<long long>(b.n),
                    b.seg.type == 21 ? b.words[len - 2] : TYPE1_MAXDIM, TYPE21_MAXDIM,
                    static_cast<long long>(len));
    b.dlsize = dl_size(b.maxdim);
    const double *t = b.words.data() + b.n * b.dlsize;
    if (int64_t i = first_unordered(t, b.n); i >= 0)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "segment '%s' (target %d): final epoch of record %lld is not after the one "
                    "before",
                    b.name.c_str(), b.seg.target, static_cast<long long>(i + 1));
    for (int64_t i = 0; i < b.n; ++i)
        if (!difference_line_sound(b.words.data() + i * b.dlsize, b.maxdim))
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                        "segment '%s' (target %d): difference line %lld is damaged (a value not "
                        "a number, an order out of range or a zero step)",
                        b.name.c_str(), b.seg.target, static_cast<long long>(i + 1));
    return narrow_span(e, b, -1e300, t[b.n - 1], msg);
}

// Types 2 and 3: the planetary reader's trailer check, then the
// coefficients finite.
int check_chebyshev(Ephem &e, BodySegment &b, int index, std::string &msg) {
    if (int rc = read_chebyshev_trailer(e, b.seg, index, msg)) return rc;
    if (!all_finite(b.words.data(), b.seg.nrec * b.seg.rsize))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "segment '%s' (target %d): a coefficient is not a number", b.name.c_str(),
                    b.seg.target);
    // Each record's MID and RADIUS: the record's own interval.
    for (int64_t j = 0; j < b.seg.nrec; ++j) {
        const double *r = b.words.data() + j * b.seg.rsize;
        const double mid = b.seg.init + (static_cast<double>(j) + 0.5) * b.seg.intlen;
        if (!(std::fabs(r[1] - b.seg.intlen / 2) <= 1e-9 * b.seg.intlen &&
              std::fabs(r[0] - mid) <= 1e-9 * std::max(1.0, std::fabs(mid))))
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                        "segment '%s' (target %d), record %lld: MID %.9g RADIUS %.9g do not "
                        "match its directory",
                        b.name.c_str(), b.seg.target, static_cast<long long>(j + 1), r[0], r[1]);
    }
    return narrow_span(e, b, b.seg.start_s, b.seg.end_s, msg);
}

int take_body_segment(Ephem &e, const SpkSummary &sum, std::vector<BodySegment> &segs,
                      std::string &msg) {
    if (segs.size() >= MAX_SEGMENTS)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "more than %zu segments", MAX_SEGMENTS);
    const int type = sum.seg.type;
    if (type != 1 && type != 2 && type != 3 && type != 13 && type != 21)
        return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e,
                    "segment %d '%s' (target %d) has type %d; types 1, 2, 3, 13 and 21 are read",
                    sum.index, sum.name.c_str(), sum.seg.target, type);
    if (sum.frame != FRAME_J2000) {
        const char *f = frame_name(sum.frame);
        return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e,
                    "segment %d '%s' (target %d) is in frame %s (%d); only J2000 (1) is read",
                    sum.index, sum.name.c_str(), sum.seg.target, f ? f : "unknown", sum.frame);
    }
    BodySegment b;
    b.seg = sum.seg;
    b.frame = sum.frame;
    b.name = sum.name;
    const int64_t len = sum.seg.end - sum.seg.begin + 1;
    if (len < 8)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "segment %d (target %d) is too short", sum.index,
                    sum.seg.target);
    b.words.resize(static_cast<size_t>(len));
    if (int rc = read_words(e, sum.seg.begin, len, b.words.data(), msg)) return rc;
    int rc = type == 13                  ? check_type13(e, b, msg)
             : (type == 1 || type == 21) ? check_difference_lines(e, b, msg)
                                         : check_chebyshev(e, b, sum.index, msg);
    if (rc) return rc;
    segs.push_back(std::move(b));
    return 0;
}

// ---- Evaluation --------------------------------------------------------

// Chebyshev record: value and derivative (per unit of x) of each component.
void eval_chebyshev(const BodySegment &b, double t, double pos[3], double vel[3]) {
    const SpkSegment &s = b.seg;
    const int64_t j =
        std::clamp<int64_t>(whole_to_int64(std::floor((t - s.init) / s.intlen), 0), 0, s.nrec - 1);
    const double *r = b.words.data() + j * s.rsize;
    const double x = (t - r[0]) / r[1];
    const int n = s.ncoef;
    for (int c = 0; c < 3; ++c) {
        const double *a = r + 2 + c * n;
        // T_k and T_k' by their recurrences.
        double t0 = 1.0, t1 = x, d0 = 0.0, d1 = 1.0;
        double p = a[0] + (n > 1 ? a[1] * x : 0.0), v = n > 1 ? a[1] : 0.0;
        for (int k = 2; k < n; ++k) {
            const double t2 = 2.0 * x * t1 - t0, d2 = 2.0 * t1 + 2.0 * x * d1 - d0;
            p += a[k] * t2;
            v += a[k] * d2;
            t0 = t1;
            t1 = t2;
            d0 = d1;
            d1 = d2;
        }
        pos[c] = p;
        vel[c] = v / r[1];
    }
    if (s.type == 3)
        for (int c = 0; c < 3; ++c) {
            const double *a = r + 2 + (3 + c) * n;
            double t0 = 1.0, t1 = x, v = a[0] + (n > 1 ? a[1] * x : 0.0);
            for (int k = 2; k < n; ++k) {
                const double t2 = 2.0 * x * t1 - t0;
                v += a[k] * t2;
                t0 = t1;
                t1 = t2;
            }
            vel[c] = v;
        }
}

// Type 13: the window of states around t, interpolated.
void eval_hermite(const BodySegment &b, double t, double pos[3], double vel[3]) {
    const double *ep = b.words.data() + 6 * b.n;
    const int64_t last = b.n - 1;
    const int64_t i = std::clamp<int64_t>(std::upper_bound(ep, ep + b.n, t) - ep - 1, 0, last - 1);
    const int w = b.window;
    // An even window has as many states on each side of t; an odd one is
    // centred on the nearer epoch.
    int64_t first = w % 2 == 0 ? i - w / 2 + 1 : (t - ep[i] <= ep[i + 1] - t ? i : i + 1) - w / 2;
    first = std::clamp<int64_t>(first, 0, b.n - w);
    // Newton divided differences on doubled nodes z (times from the first
    // epoch of the window, in s).
    double z[2 * MAX_WINDOW], q[2 * MAX_WINDOW];
    const int m = 2 * w;
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < w; ++k) {
            const double *st = b.words.data() + 6 * (first + k);
            z[2 * k] = z[2 * k + 1] = ep[first + k] - ep[first];
            q[2 * k] = q[2 * k + 1] = st[c];
        }
        // First differences: the velocities at doubled nodes.
        for (int k = m - 1; k >= 1; --k)
            q[k] = k % 2 ? b.words[static_cast<size_t>(6 * (first + k / 2) + 3 + c)]
                         : (q[k] - q[k - 1]) / (z[k] - z[k - 1]);
        for (int order = 2; order < m; ++order)
            for (int k = m - 1; k >= order; --k) q[k] = (q[k] - q[k - 1]) / (z[k] - z[k - order]);
        const double x = t - ep[first];
        double p = q[m - 1], d = 0.0;
        for (int k = m - 2; k >= 0; --k) {
            d = d * (x - z[k]) + p;
            p = p * (x - z[k]) + q[k];
        }
        pos[c] = p;
        vel[c] = d;
    }
}

struct Quadrature {
    double x[QUAD_POINTS], w[QUAD_POINTS];  // nodes and weights on [0, 1]
};

// Gauss-Legendre nodes and weights on [0, 1], by Newton's method on the
// Legendre polynomial of degree QUAD_POINTS.
Quadrature make_quadrature() {
    Quadrature g{};
    const int n = QUAD_POINTS;
    for (int i = 0; i < n; ++i) {
        double x = std::cos(PI * (i + 0.75) / (n + 0.5)), dp = 1.0;
        for (int it = 0; it < 100; ++it) {
            double p0 = 1.0, p1 = x;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (x * p1 - p0) / (x * x - 1.0);
            const double dx = p1 / dp;
            x -= dx;
            if (std::fabs(dx) < 1e-16) break;
        }
        g.x[i] = 0.5 * (1.0 - x);
        g.w[i] = 1.0 / ((1.0 - x * x) * dp * dp);  // (2 / ((1 - x^2) p'^2)) / 2
    }
    return g;
}

// Types 1 and 21: the record whose span (TL before, TL] holds t.
void eval_difference_line(const BodySegment &b, double t, double pos[3], double vel[3]) {
    static const Quadrature g = make_quadrature();
    const double *tl = b.words.data() + b.n * b.dlsize;
    const int64_t i = std::min<int64_t>(std::lower_bound(tl, tl + b.n, t) - tl, b.n - 1);
    const int m = b.maxdim;
    const double *r = b.words.data() + i * b.dlsize;
    const double *gs = r + 1, *ref = r + 1 + m, *dt = r + 1 + m + 6, *kq = r + 1 + m + 6 + 3 * m;
    const double d = t - r[0];
    const int most = static_cast<int>(std::max({kq[1], kq[2], kq[3]}));
    double acc_int[3] = {0, 0, 0}, acc_int2[3] = {0, 0, 0};
    for (int k = 0; k < QUAD_POINTS; ++k) {
        const double s = g.x[k] * d;
        double basis[TYPE21_MAXDIM];
        basis[0] = 1.0;
        for (int j = 1; j < most; ++j)
            basis[j] = basis[j - 1] * (s + (j > 1 ? gs[j - 2] : 0.0)) / gs[j - 1];
        for (int c = 0; c < 3; ++c) {
            double a = 0.0;
            const int terms = static_cast<int>(kq[1 + c]);
            for (int j = terms - 1; j >= 0; --j) a += dt[c * m + j] * basis[j];
            acc_int[c] += g.w[k] * a;
            acc_int2[c] += g.w[k] * (1.0 - g.x[k]) * a;
        }
    }
    for (int c = 0; c < 3; ++c) {
        vel[c] = ref[2 * c + 1] + d * acc_int[c];
        pos[c] = ref[2 * c] + d * ref[2 * c + 1] + d * d * acc_int2[c];
    }
}

}  // namespace

}  // namespace velkar::ephem

struct velkar_ephem_bodies {
    std::string path;
    std::string title;
    std::vector<velkar::ephem::BodySegment> segs;
};

namespace velkar::ephem {
namespace {

// The segment of target covering t seconds: the last one in the file.
const BodySegment *find_segment(const velkar_ephem_bodies &f, int target, double t, bool &known) {
    known = false;
    for (auto it = f.segs.rbegin(); it != f.segs.rend(); ++it) {
        if (it->seg.target != target) continue;
        known = true;
        if (t >= it->seg.start_s && t <= it->seg.end_s) return &*it;
    }
    return nullptr;
}

void eval_segment(const BodySegment &b, double t, double pos[3], double vel[3]) {
    switch (b.seg.type) {
        case 13:
            eval_hermite(b, t, pos, vel);
            break;
        case 1:
        case 21:
            eval_difference_line(b, t, pos, vel);
            break;
        default:
            eval_chebyshev(b, t, pos, vel);
            break;
    }
}

// The span of target's segments, for messages.
std::string span_text(const velkar_ephem_bodies &f, int target) {
    double lo = 1e300, hi = -1e300;
    for (const BodySegment &b : f.segs)
        if (b.seg.target == target) {
            lo = std::min(lo, b.seg.start_s);
            hi = std::max(hi, b.seg.end_s);
        }
    return strprintf("TDB JD %.6f to %.6f", J2000 + lo / DAY, J2000 + hi / DAY);
}

int state_of(const velkar_ephem_bodies &f, int target, double tdb, int &centre, double pos[3],
             double vel[3], std::string &msg) {
    bool known = false;
    const double t = (tdb - J2000) * DAY;
    if (!std::isfinite(t)) {
        msg = f.path + ": " + strprintf("TDB date %g is not a number", tdb);
        return VELKAR_EPHEM_E_ARGUMENT;
    }
    const BodySegment *b = find_segment(f, target, t, known);
    if (!b) {
        msg = f.path + ": " +
              (known ? strprintf("no segment of target %d covers TDB JD %.6f; it covers %s", target,
                                 tdb, span_text(f, target).c_str())
                     : strprintf("no segment for target %d", target));
        return known ? VELKAR_EPHEM_E_RANGE : VELKAR_EPHEM_E_ARGUMENT;
    }
    eval_segment(*b, t, pos, vel);
    centre = b->seg.centre;
    return 0;
}

bool has_target(const velkar_ephem_bodies &f, int target) {
    for (const BodySegment &b : f.segs)
        if (b.seg.target == target) return true;
    return false;
}

// The body of the planetary ephemeris (solarsystem's numbers) that a NAIF
// centre is: the planets' barycentres 1, 2 and 4 to 9 (DE's planets, for
// Mercury and Venus the planets themselves), the Sun 10, the Earth 399 (3)
// and the Moon 301 (11); 0 for any other.
short planetary_body(int naif) {
    if (naif >= 1 && naif <= 9 && naif != 3) return static_cast<short>(naif);
    switch (naif) {
        case CENTRE_SUN:
            return 10;
        case 399:
            return 3;
        case 301:
            return 11;
        default:
            return 0;
    }
}

// A centre's barycentric state from the registered planetary ephemeris.
int planetary_state(int naif, double tdb, double pos[3], double vel[3], std::string &msg) {
    if (solarsystem(tdb, planetary_body(naif), 0, pos, vel) == 0) return 0;
    const std::string name = naif == CENTRE_SUN ? "the Sun" : strprintf("body %d", naif);
    msg = strprintf(
        "the planetary ephemeris gives no state of %s for TDB JD %.6f (none "
        "registered, or the date is outside it)",
        name.c_str(), tdb);
    return VELKAR_EPHEM_E_RANGE;
}

int barycentric(const velkar_ephem_bodies &f, int target, double tdb, double pos[3], double vel[3],
                std::string &msg) {
    double p[3] = {0, 0, 0}, v[3] = {0, 0, 0};
    int body = target;
    for (int link = 0; link < MAX_CHAIN; ++link) {
        double pk[3], vk[3];
        int centre = 0;
        const bool in_file = has_target(f, body);
        if (link > 0 && !in_file && planetary_body(body) != 0) {
            if (int rc = planetary_state(body, tdb, pk, vk, msg)) return rc;
            for (int c = 0; c < 3; ++c) {
                pos[c] = p[c] + pk[c];
                vel[c] = v[c] + vk[c];
            }
            return 0;
        }
        if (link > 0 && !in_file) {
            msg = f.path + ": " +
                  strprintf(
                      "target %d is given relative to %d, which is neither in the file "
                      "nor a body of the planetary ephemeris (the Sun 10, the planets' "
                      "barycentres 1, 2, 4 to 9, the Earth 399, the Moon 301) or the "
                      "barycentre (0)",
                      target, body);
            return VELKAR_EPHEM_E_UNSUPPORTED;
        }
        if (int rc = state_of(f, body, tdb, centre, pk, vk, msg)) return rc;
        for (int c = 0; c < 3; ++c) {
            p[c] += pk[c] / AU_KM;
            v[c] += vk[c] * DAY / AU_KM;
        }
        if (centre == CENTRE_SSB) {
            std::copy(p, p + 3, pos);
            std::copy(v, v + 3, vel);
            return 0;
        }
        body = centre;
    }
    msg = f.path + ": " +
          strprintf("the centres of target %d do not reach the barycentre in %d links", target,
                    MAX_CHAIN);
    return VELKAR_EPHEM_E_UNSUPPORTED;
}

short source_state(const void *context, double tdb, double pos[3], double vel[3]) {
    const auto *ref = static_cast<const velkar_ephem_body *>(context);
    std::string msg;
    return static_cast<short>(barycentric(*ref->file, ref->target, tdb, pos, vel, msg));
}

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Whether a segment name carries text (lower case): the whole name, or
// one of its words (split at blanks and brackets).
bool name_matches(const std::string &name, const std::string &text) {
    const std::string n = lower(name);
    if (n == text) return true;
    size_t i = 0;
    while (i < n.size()) {
        const size_t j = n.find_first_of(" ()[],;/", i);
        const size_t e = j == std::string::npos ? n.size() : j;
        if (n.compare(i, e - i, text) == 0 && e > i) return true;
        i = e + 1;
    }
    return false;
}

bool parse_id(const char *text, int &id) {
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno || v < -2147483647L || v > 2147483647L) return false;
    id = static_cast<int>(v);
    return true;
}

}  // namespace
}  // namespace velkar::ephem

using namespace velkar::ephem;

extern "C" {

int velkar_ephem_open_bodies(const char *path, velkar_ephem_bodies **out, char *msg,
                             size_t msg_size) {
    put_msg("", msg, msg_size);
    if (out) *out = nullptr;
    if (!path || !out) {
        put_msg("velkar_ephem_open_bodies: null argument", msg, msg_size);
        return VELKAR_EPHEM_E_ARGUMENT;
    }
    std::string m;
    int rc = 0;
    auto *h = new (std::nothrow) velkar_ephem_bodies;
    if (!h) {
        put_msg(std::string(path) + ": out of memory", msg, msg_size);
        return VELKAR_EPHEM_E_MEMORY;
    }
    Ephem e;
    e.path = path;
    e.fd = open_regular(e.path, e.file_size, m);
    if (e.fd < 0) {
        rc = VELKAR_EPHEM_E_IO;
    } else if (e.file_size > MAX_FILE_BYTES) {
        rc = fail(m, VELKAR_EPHEM_E_UNSUPPORTED, e, "%lld bytes: larger than the %lld read",
                  static_cast<long long>(e.file_size), static_cast<long long>(MAX_FILE_BYTES));
    } else {
        try {
            rc = walk_spk_summaries(
                e,
                [&](const SpkSummary &s, std::string &mm) {
                    return take_body_segment(e, s, h->segs, mm);
                },
                m);
        } catch (const std::bad_alloc &) {
            rc = fail(m, VELKAR_EPHEM_E_MEMORY, e, "out of memory");
        }
        if (!rc && h->segs.empty())
            rc = fail(m, VELKAR_EPHEM_E_FORMAT, e, "the file holds no segment");
    }
    if (e.fd >= 0) ::close(e.fd);
    if (rc) {
        put_msg(m, msg, msg_size);
        delete h;
        return rc;
    }
    h->path = e.path;
    h->title = e.title.size() > 5 ? e.title.substr(5) : "";  // without "SPK: "
    *out = h;
    return 0;
}

void velkar_ephem_close_bodies(velkar_ephem_bodies *file) { delete file; }

const char *velkar_ephem_bodies_title(const velkar_ephem_bodies *file) {
    return file ? file->title.c_str() : "";
}

size_t velkar_ephem_bodies_count(const velkar_ephem_bodies *file) {
    return file ? file->segs.size() : 0;
}

int velkar_ephem_bodies_segment(const velkar_ephem_bodies *file, size_t index,
                                velkar_ephem_segment *out) {
    if (!file || !out || index >= file->segs.size()) return VELKAR_EPHEM_E_ARGUMENT;
    const BodySegment &b = file->segs[index];
    std::memset(out, 0, sizeof *out);
    out->target = b.seg.target;
    out->centre = b.seg.centre;
    out->frame = b.frame;
    out->type = b.seg.type;
    out->start_jd = J2000 + b.seg.start_s / DAY;
    out->end_jd = J2000 + b.seg.end_s / DAY;
    std::snprintf(out->name, sizeof out->name, "%s", b.name.c_str());
    return 0;
}

size_t velkar_ephem_bodies_targets(const velkar_ephem_bodies *file, int *targets, size_t max) {
    if (!file) return 0;
    std::vector<int> seen;
    for (const BodySegment &b : file->segs)
        if (std::find(seen.begin(), seen.end(), b.seg.target) == seen.end())
            seen.push_back(b.seg.target);
    for (size_t i = 0; targets && i < std::min(max, seen.size()); ++i) targets[i] = seen[i];
    return seen.size();
}

int velkar_ephem_bodies_find(const velkar_ephem_bodies *file, const char *text, int *target,
                             char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!file || !text || !target) {
        put_msg("velkar_ephem_bodies_find: null argument", msg, msg_size);
        return VELKAR_EPHEM_E_ARGUMENT;
    }
    int id = 0;
    if (parse_id(text, id) && has_target(*file, id)) {
        *target = id;
        return 0;
    }
    const std::string want = lower(text);
    std::vector<int> found;
    std::string names;
    for (const BodySegment &b : file->segs)
        if (!want.empty() && name_matches(b.name, want) &&
            std::find(found.begin(), found.end(), b.seg.target) == found.end()) {
            found.push_back(b.seg.target);
            names +=
                strprintf("%s%d ('%s')", names.empty() ? "" : ", ", b.seg.target, b.name.c_str());
        }
    if (found.size() == 1) {
        *target = found[0];
        return 0;
    }
    put_msg(file->path + ": " +
                (found.empty() ? strprintf("no body '%s' in the file (give a NAIF id or a name "
                                           "its segments carry)",
                                           text)
                               : strprintf("'%s' names several bodies: %s", text, names.c_str())),
            msg, msg_size);
    return VELKAR_EPHEM_E_ARGUMENT;
}

int velkar_ephem_body_state(const velkar_ephem_bodies *file, int target, double tdb, int *centre,
                            double pos[3], double vel[3], char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!file || !pos || !vel) {
        put_msg("velkar_ephem_body_state: null argument", msg, msg_size);
        return VELKAR_EPHEM_E_ARGUMENT;
    }
    std::string m;
    double p[3], v[3];
    int c = 0;
    if (int rc = state_of(*file, target, tdb, c, p, v, m)) {
        put_msg(m, msg, msg_size);
        return rc;
    }
    std::copy(p, p + 3, pos);
    std::copy(v, v + 3, vel);
    if (centre) *centre = c;
    return 0;
}

int velkar_ephem_body_barycentric(const velkar_ephem_bodies *file, int target, double tdb,
                                  double pos[3], double vel[3], char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!file || !pos || !vel) {
        put_msg("velkar_ephem_body_barycentric: null argument", msg, msg_size);
        return VELKAR_EPHEM_E_ARGUMENT;
    }
    std::string m;
    double p[3], v[3];
    if (int rc = barycentric(*file, target, tdb, p, v, m)) {
        put_msg(m, msg, msg_size);
        return rc;
    }
    std::copy(p, p + 3, pos);
    std::copy(v, v + 3, vel);
    return 0;
}

int velkar_ephem_body_source(const velkar_ephem_bodies *file, int target, velkar_ephem_body *ref,
                             velkar_source *src) {
    if (!file || !ref || !src || !has_target(*file, target)) return VELKAR_EPHEM_E_ARGUMENT;
    ref->file = file;
    ref->target = target;
    src->state = source_state;
    src->context = ref;
    return 0;
}

}  // extern "C"
