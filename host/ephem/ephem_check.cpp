// Checking a whole ephemeris file: every record read once, in bounded
// chunks; the record grid, finiteness, the joins of every Chebyshev series
// at every sub-interval and record boundary, and physical bounds on the
// Earth-Moon system.
//
// A Chebyshev series sum c_k T_k(t) on [-1, 1] has at its ends exact
// values: T_k(1) = 1, T_k(-1) = (-1)^k, T_k'(1) = k^2, T_k'(-1) =
// (-1)^(k+1) k^2.  So the value and rate at both ends are plain sums of the
// coefficients, without any recurrence, and the rounding of each sum is
// bounded by a small multiple of 2^-52 times the sum of the absolute
// values of its terms.  JPL's fits are made to join in value and rate at
// every boundary, so sound files join to that rounding; a changed
// coefficient c_k changes the value at both ends of its sub-interval by
// exactly its change, which is also the largest change it makes anywhere
// in the sub-interval (|T_k| <= 1).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "ephem.h"

namespace velkar::ephem {
namespace {

constexpr double EPS = 2.220446049250313e-16;  // 2^-52
constexpr double DATE_TOLERANCE = 1e-6;        // days

// Physical bounds (see velkar_ephem.h).
constexpr double EMRAT_MIN = 81.0, EMRAT_MAX = 81.6;
constexpr double MOON_DIST_MIN = 340000.0, MOON_DIST_MAX = 420000.0;  // km
constexpr double MOON_AXIS_MIN = 360000.0, MOON_AXIS_MAX = 410000.0;  // km
constexpr double EMB_DIST_MIN = 0.95, EMB_DIST_MAX = 1.05;            // AU
constexpr double EMB_AXIS_MIN = 0.99, EMB_AXIS_MAX = 1.01;            // AU
constexpr double GAUSS = 0.01720209895;                               // AU^1.5 / day
constexpr double SUN_OVER_EMB = 328900.56;  // mass ratio Sun / (Earth + Moon)

// Values and rates (per unit of the series' argument) at both ends of one
// component's series, and the magnitudes that bound their rounding.
struct End {
    double lo = 0, hi = 0, dlo = 0, dhi = 0, mag = 0, dmag = 0;
};

void ends_of(const double *c, int n, End &e) {
    double lo = 0, hi = 0, dlo = 0, dhi = 0, mag = 0, dmag = 0;
    for (int k = 0; k < n; ++k) {
        const double v = c[k];
        const double k2 = static_cast<double>(k) * k;
        const double a = std::fabs(v);
        hi += v;
        dhi += k2 * v;
        if (k & 1) {
            lo -= v;
            dlo += k2 * v;
        } else {
            lo += v;
            dlo -= k2 * v;
        }
        mag += a;
        dmag += k2 * a;
    }
    e = End{lo, hi, dlo, dhi, mag, dmag};
}

double severity(const velkar_ephem_fault &f) {
    switch (f.kind) {
        case VELKAR_EPHEM_FAULT_DATES:
        case VELKAR_EPHEM_FAULT_NOT_FINITE:
            return std::numeric_limits<double>::infinity();
        case VELKAR_EPHEM_FAULT_PHYSICAL:
            return std::numeric_limits<double>::max();
        default:
            return f.tolerance > 0.0 ? f.size / f.tolerance : std::numeric_limits<double>::max();
    }
}

struct Checker {
    Ephem &e;
    velkar_ephem_check_result &r;
    double gms = GAUSS * GAUSS, gmb = GAUSS * GAUSS / SUN_OVER_EMB;  // AU^3/day^2
    std::vector<End> ends[VELKAR_EPHEM_GROUPS];  // per sub-interval and component
    End prev[VELKAR_EPHEM_GROUPS][3];            // last sub-interval of the previous record
    bool prev_ok[VELKAR_EPHEM_GROUPS] = {false};
    bool bad_group[VELKAR_EPHEM_GROUPS] = {false};

    velkar_ephem_fault_fn on_fault = nullptr;
    void *user = nullptr;

    Checker(Ephem &eph, velkar_ephem_check_result &res) : e(eph), r(res) {
        for (size_t i = 0; i < e.names.size() && i < e.values.size(); ++i) {
            const double v = e.values[i];
            if (!(std::isfinite(v) && v > 0.0)) continue;
            if (e.names[i] == "GMS") gms = v;
            if (e.names[i] == "GMB") gmb = v;
        }
        for (int g = 0; g < VELKAR_EPHEM_GROUPS; ++g)
            if (e.g[g].n) ends[g].resize(static_cast<size_t>(e.g[g].s) * COMPONENTS[g]);
    }

    void add(const velkar_ephem_fault &f) {
        if (on_fault) on_fault(&f, user);
        ++r.faults;
        if (f.kind >= 0 && f.kind < 6) ++r.faults_by_kind[f.kind];
        const double s = severity(f);
        if (r.num_worst < VELKAR_EPHEM_CHECK_WORST) {
            r.worst[r.num_worst++] = f;
            return;
        }
        int lo = 0;
        for (int i = 1; i < r.num_worst; ++i)
            if (severity(r.worst[i]) < severity(r.worst[lo])) lo = i;
        if (s > severity(r.worst[lo])) r.worst[lo] = f;
    }

    void fault(int kind, int group, int64_t rec, int sub, double size, double tol) {
        velkar_ephem_fault f;
        f.kind = kind;
        f.group = group;
        f.record = rec;
        f.sub_interval = sub;
        f.size = size;
        f.tolerance = tol;
        add(f);
    }

    // Rate per unit of the series' argument to rate per day for group g.
    double per_day(int g) const { return 2.0 * e.g[g].s / e.step; }

    // Compares the end a (components of one sub-interval) with the start b
    // of the next, each component with its own tolerance.  A fault reports
    // the component farthest beyond its tolerance: its difference and that
    // tolerance.
    void join(int g, int64_t rec, int sub, const End *a, const End *b) {
        const int nc = COMPONENTS[g];
        double d2 = 0, t2 = 0, v2 = 0, ratio = 0, vratio = 0;
        double worst_d = 0, worst_t = 0, worst_dv = 0, worst_tv = 0;
        // A difference that is not a number, or a tolerance that overflows
        // (coefficients whose sum does), is a fault: it never passes.
        auto share = [](double d, double t) {
            if (!(t < HUGE_VAL)) return HUGE_VAL;
            const double r = t > 0 ? std::fabs(d) / t : (d != 0 ? HUGE_VAL : 0.0);
            return std::isnan(r) ? HUGE_VAL : r;
        };
        for (int c = 0; c < nc; ++c) {
            const double d = a[c].hi - b[c].lo;
            const double t = VELKAR_EPHEM_CHECK_ULPS * EPS * (a[c].mag + b[c].mag);
            const double dv = a[c].dhi - b[c].dlo;
            const double tv = VELKAR_EPHEM_CHECK_RATE_ULPS * EPS * (a[c].dmag + b[c].dmag);
            d2 += d * d;
            t2 += t * t;
            v2 += dv * dv;
            const double rc = share(d, t), rv = share(dv, tv);
            if (c == 0 || rc > ratio) {
                worst_d = d;
                worst_t = t;
            }
            if (c == 0 || rv > vratio) {
                worst_dv = dv;
                worst_tv = tv;
            }
            ratio = std::max(ratio, rc);
            vratio = std::max(vratio, rv);
        }
        const double scale = per_day(g);
        double size = std::sqrt(d2), vsize = std::sqrt(v2) * scale;
        if (std::isnan(size)) size = HUGE_VAL;
        if (std::isnan(vsize)) vsize = HUGE_VAL;
        ++r.joins;
        r.max_jump[g] = std::max(r.max_jump[g], size);
        r.max_rate_jump[g] = std::max(r.max_rate_jump[g], vsize);
        r.max_ratio[g] = std::max(r.max_ratio[g], std::max(ratio, vratio));
        r.max_tolerance[g] = std::max(r.max_tolerance[g], std::sqrt(t2));
        auto magnitude = [](double v) { return std::isnan(v) ? HUGE_VAL : std::fabs(v); };
        if (!(ratio <= 1.0))
            fault(VELKAR_EPHEM_FAULT_POSITION, g, rec, sub, magnitude(worst_d), worst_t);
        else if (!(vratio <= 1.0))
            fault(VELKAR_EPHEM_FAULT_RATE, g, rec, sub, magnitude(worst_dv) * scale,
                  worst_tv * scale);
    }

    void bound(int which, int group, int64_t rec, double v, double lo, double hi) {
        if (!(v >= lo))
            fault(VELKAR_EPHEM_FAULT_PHYSICAL, group, rec, which, v, lo);
        else if (!(v <= hi))
            fault(VELKAR_EPHEM_FAULT_PHYSICAL, group, rec, which, v, hi);
    }

    void record(int64_t k, const double *rec) {
        ++r.records;
        check_dates(k, rec);
        check_finite(k, rec);
        check_joins(k, rec);
        if (!bad_group[9]) check_moon_orbit(k);
        if (!bad_group[2] && !bad_group[10]) check_emb_orbit(k);
    }

    // The record's dates on the grid.
    void check_dates(int64_t k, const double *rec) {
        const double want = e.start + static_cast<double>(k) * e.step;
        const double dev = std::max(std::fabs(rec[0] - want), std::fabs(rec[1] - (want + e.step)));
        if (!(dev <= DATE_TOLERANCE))
            fault(VELKAR_EPHEM_FAULT_DATES, -1, k, -1, std::isnan(dev) ? HUGE_VAL : dev,
                  DATE_TOLERANCE);
    }

    // Finiteness, charged to the group that holds the double.
    void check_finite(int64_t k, const double *rec) {
        std::fill(bad_group, bad_group + VELKAR_EPHEM_GROUPS, false);
        for (int i = 2; i < e.ncoeff; ++i) {
            if (std::isfinite(rec[i])) continue;
            int group = -1;
            for (int g = 0; g < VELKAR_EPHEM_GROUPS; ++g) {
                const Group &gg = e.g[g];
                if (gg.n && i + 1 >= gg.first &&
                    i + 1 < gg.first + static_cast<int64_t>(gg.n) * gg.s * COMPONENTS[g])
                    group = g;
            }
            if (group >= 0) bad_group[group] = true;
            fault(VELKAR_EPHEM_FAULT_NOT_FINITE, group, k, i, rec[i], 0.0);
        }
    }

    // Joins: each group's sub-intervals with each other and with the
    // previous record's last.
    void check_joins(int64_t k, const double *rec) {
        for (int g = 0; g < VELKAR_EPHEM_GROUPS; ++g) {
            const Group &gg = e.g[g];
            if (!gg.n) continue;
            if (bad_group[g]) {
                prev_ok[g] = false;
                continue;
            }
            const int nc = COMPONENTS[g];
            std::vector<End> &en = ends[g];
            for (int j = 0; j < gg.s; ++j)
                for (int c = 0; c < nc; ++c)
                    ends_of(rec + gg.first - 1 + (static_cast<int64_t>(j) * nc + c) * gg.n, gg.n,
                            en[static_cast<size_t>(j) * nc + c]);
            if (prev_ok[g]) join(g, k, 0, prev[g], en.data());
            for (int j = 1; j < gg.s; ++j)
                join(g, k, j, en.data() + static_cast<size_t>(j - 1) * nc,
                     en.data() + static_cast<size_t>(j) * nc);
            std::copy(en.end() - nc, en.end(), prev[g]);
            prev_ok[g] = true;
        }
    }

    // The Earth-Moon system at the record's start: the Moon's distance and
    // the semi-major axis of its orbit about the Earth.
    void check_moon_orbit(int64_t k) {
        const End *m = ends[9].data();
        const double dist = std::sqrt(m[0].lo * m[0].lo + m[1].lo * m[1].lo + m[2].lo * m[2].lo);
        const double s = per_day(9);
        const double v2 = (m[0].dlo * m[0].dlo + m[1].dlo * m[1].dlo + m[2].dlo * m[2].dlo) * s * s;
        const double mu = gmb * e.au * e.au * e.au;  // km^3/day^2
        const double axis = 1.0 / (2.0 / dist - v2 / mu);
        r.moon_distance[0] = r.records == 1 ? dist : std::min(r.moon_distance[0], dist);
        r.moon_distance[1] = r.records == 1 ? dist : std::max(r.moon_distance[1], dist);
        bound(VELKAR_EPHEM_BOUND_MOON_DISTANCE, 9, k, dist, MOON_DIST_MIN, MOON_DIST_MAX);
        bound(VELKAR_EPHEM_BOUND_MOON_AXIS, 9, k, axis, MOON_AXIS_MIN, MOON_AXIS_MAX);
    }

    // The Earth-Moon barycentre about the Sun: its distance and the
    // semi-major axis of its orbit.
    void check_emb_orbit(int64_t k) {
        const End *b = ends[2].data(), *s = ends[10].data();
        const double sb = per_day(2), ss = per_day(10);
        double p2 = 0, v2 = 0;
        for (int c = 0; c < 3; ++c) {
            const double p = (b[c].lo - s[c].lo) / e.au;
            const double v = (b[c].dlo * sb - s[c].dlo * ss) / e.au;
            p2 += p * p;
            v2 += v * v;
        }
        const double dist = std::sqrt(p2);
        const double axis = 1.0 / (2.0 / dist - v2 / (gms + gmb));
        r.emb_distance[0] = r.records == 1 ? dist : std::min(r.emb_distance[0], dist);
        r.emb_distance[1] = r.records == 1 ? dist : std::max(r.emb_distance[1], dist);
        bound(VELKAR_EPHEM_BOUND_EMB_DISTANCE, 2, k, dist, EMB_DIST_MIN, EMB_DIST_MAX);
        bound(VELKAR_EPHEM_BOUND_EMB_AXIS, 2, k, axis, EMB_AXIS_MIN, EMB_AXIS_MAX);
    }
};

const char *const UNITS[VELKAR_EPHEM_GROUPS] = {
    "km", "km", "km", "km", "km", "km", "km", "km", "km", "km", "km", "rad", "rad", "rad/day", "s"};

}  // namespace
}  // namespace velkar::ephem

using namespace velkar::ephem;

static void put(const std::string &m, char *msg, size_t size) {
    if (msg && size) std::snprintf(msg, size, "%s", m.c_str());
}

extern "C" {

const char *velkar_ephem_group_name(int group) {
    return group >= 0 && group < VELKAR_EPHEM_GROUPS ? GROUP_NAMES[group] : "";
}

const char *velkar_ephem_group_unit(int group) {
    return group >= 0 && group < VELKAR_EPHEM_GROUPS ? UNITS[group] : "";
}

char *velkar_ephem_describe_fault(const velkar_ephem *eph, const velkar_ephem_fault *f, char *buf,
                                  size_t size) {
    if (!buf || !size) return buf;
    buf[0] = '\0';
    if (!eph || !f) return buf;
    const Ephem &e = eph->e;
    const long long n = static_cast<long long>(f->record) + 1;
    const double a = e.start + static_cast<double>(f->record) * e.step;
    const char *name = velkar_ephem_group_name(f->group);
    const char *unit = velkar_ephem_group_unit(f->group);
    char where[160];
    std::snprintf(where, sizeof where, "record %lld (JD %.1f to %.1f)", n, a, a + e.step);
    switch (f->kind) {
        case VELKAR_EPHEM_FAULT_DATES:
            std::snprintf(buf, size, "%s: its dates are %.3g days off the grid of %g-day records",
                          where, f->size, e.step);
            break;
        case VELKAR_EPHEM_FAULT_NOT_FINITE:
            std::snprintf(buf, size, "%s: %s%s%g at position %d", where, *name ? name : "padding",
                          ": not a number: ", f->size, f->sub_interval + 1);
            break;
        case VELKAR_EPHEM_FAULT_POSITION:
        case VELKAR_EPHEM_FAULT_RATE: {
            char at[96];
            if (f->sub_interval == 0)
                std::snprintf(at, sizeof at, "at its boundary with record %lld", n - 1);
            else
                std::snprintf(at, sizeof at, "between its sub-intervals %d and %d", f->sub_interval,
                              f->sub_interval + 1);
            const bool rate = f->kind == VELKAR_EPHEM_FAULT_RATE;
            std::snprintf(buf, size, "%s: %s: %s jump by %.3e %s%s %s (tolerance %.3e %s%s)", where,
                          name, rate ? "rates" : "values", f->size, unit, rate ? "/day" : "", at,
                          f->tolerance, unit, rate ? "/day" : "");
            break;
        }
        case VELKAR_EPHEM_FAULT_PHYSICAL: {
            static const char *const what[5] = {
                "EMRAT", "the Moon's geocentric distance",
                "the semi-major axis of the Moon's orbit",
                "the Earth-Moon barycentre's distance from the Sun",
                "the semi-major axis of the Earth-Moon barycentre's orbit"};
            static const char *const units[5] = {"", " km", " km", " AU", " AU"};
            const int w = f->sub_interval >= 0 && f->sub_interval < 5 ? f->sub_interval : 0;
            if (w == 0)
                std::snprintf(buf, size, "EMRAT %.10g is outside the physical bounds %g to %g",
                              f->size, EMRAT_MIN, EMRAT_MAX);
            else
                std::snprintf(buf, size, "%s: %s is %.6g%s, beyond the physical bound %.6g%s",
                              where, what[w], f->size, units[w], f->tolerance, units[w]);
            break;
        }
        default:
            std::snprintf(buf, size, "%s: unknown fault", where);
    }
    return buf;
}

int velkar_ephem_check(velkar_ephem *eph, velkar_ephem_check_result *result,
                       velkar_ephem_progress_fn progress, velkar_ephem_fault_fn on_fault,
                       void *user, char *msg, size_t msg_size) {
    put("", msg, msg_size);
    if (!eph || !result) {
        put("velkar_ephem_check: null argument", msg, msg_size);
        return VELKAR_EPHEM_E_ARGUMENT;
    }
    Ephem &e = eph->e;
    std::memset(result, 0, sizeof *result);
    result->ulps = VELKAR_EPHEM_CHECK_ULPS;
    std::string m;
    int rc = 0;
    try {
        Checker ck(e, *result);
        ck.on_fault = on_fault;
        ck.user = user;
        if (!(e.emrat >= EMRAT_MIN && e.emrat <= EMRAT_MAX))
            ck.fault(VELKAR_EPHEM_FAULT_PHYSICAL, -1, 0, VELKAR_EPHEM_BOUND_EMRAT, e.emrat,
                     e.emrat < EMRAT_MIN ? EMRAT_MIN : EMRAT_MAX);
        const size_t n = static_cast<size_t>(e.ncoeff);
        const int64_t chunk = std::max<int64_t>(1, (int64_t{1} << 19) / e.ncoeff);  // 4 MiB
        std::vector<double> buf;
        for (int64_t k = 0; k < e.nrec && rc == 0; k += chunk) {
            const int64_t cnt = std::min(chunk, e.nrec - k);
            if ((rc = read_records(e, k, cnt, buf, m))) break;
            for (int64_t i = 0; i < cnt; ++i)
                ck.record(k + i, buf.data() + static_cast<size_t>(i) * n);
            if (progress && progress(k + cnt, e.nrec, user)) {
                rc = fail(m, VELKAR_EPHEM_E_CANCELLED, e,
                          "check cancelled after %lld of %lld records",
                          static_cast<long long>(k + cnt), static_cast<long long>(e.nrec));
            }
        }
    } catch (const std::bad_alloc &) {
        rc = fail(m, VELKAR_EPHEM_E_MEMORY, e, "out of memory");
    }
    std::sort(result->worst, result->worst + result->num_worst,
              [](const velkar_ephem_fault &a, const velkar_ephem_fault &b) {
                  const double sa = severity(a), sb = severity(b);
                  if (sa != sb) return sa > sb;
                  return a.record < b.record;
              });
    result->sound = rc == 0 && result->faults == 0;
    if (rc) {
        put(m, msg, msg_size);
        return rc;
    }
    if (!result->sound) {
        char d[512];
        velkar_ephem_describe_fault(eph, &result->worst[0], d, sizeof d);
        put(strprintf("%s: unsound: %lld faults; the worst: %s", e.path.c_str(),
                      static_cast<long long>(result->faults), d),
            msg, msg_size);
    }
    return 0;
}

}  // extern "C"
