// Occultations by the Moon of the planets and the bright stars, seen from a
// site, in the almanac's own places.
//
// An occultation needs the topocentric angle between the Moon's centre and
// the object under the Moon's topocentric semi-diameter.  Seen from the
// Earth's centre instead, the Moon is displaced by at most its horizontal
// parallax (1.03 degrees at the closest perigee) and its semi-diameter is
// at most 0.29 degrees, so the geocentric angle must then be under
// GEO_LIMIT.  The search runs in two passes:
//
//  1. The Moon's apparent geocentric place on an hourly grid.  The
//     geocentric angle to an object changes by less than MAX_RATE degrees
//     an hour (the Moon's own motion is at most 0.64 degrees an hour, a
//     planet's against the stars under 0.1), so an object found s degrees
//     from the Moon cannot come within GEO_LIMIT for (s - GEO_LIMIT) /
//     MAX_RATE hours: the next look at it is that many grid steps later.
//     Looks closer than GEO_LIMIT + MAX_RATE * 1 h mark the hours around
//     them as a window.  Every moment with the angle under GEO_LIMIT is
//     inside a window, so no occultation is passed over; most objects are
//     looked at a dozen times a month.
//  2. In each window, f(t) = topocentric angle - the Moon's topocentric
//     semi-diameter, from velkar_almanac_place with the site, is sampled
//     every 10 minutes.  The Moon always moves east against the sky faster
//     than the site's parallax turns it back, so f has one minimum there:
//     the least sample's neighbourhood is searched by golden section to
//     1e-7 day, and a negative minimum brackets the two contacts, each
//     refined by the Illinois method to 1e-7 day.
//
// A planet's contacts are those of its centre: the moment half its disk
// is covered, which is what an observer times for a planet's
// disappearance; an occultation that covers less than half the disk is
// not reported.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "almanac_context.h"
#include "event_roots.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;
constexpr double KM_PER_AU = 149597870.7;
constexpr double NOT_KNOWN = std::numeric_limits<double>::quiet_NaN();
constexpr double HOUR = 1.0 / 24.0;

// The Moon's mean radius (IAU WGCCRE 2015), km: the radius of the limb
// the contacts are found on (the mean limb; valleys and mountains of the
// real profile move a contact by up to a few seconds).
constexpr double MOON_RADIUS_KM = 1737.4;
constexpr double GEO_LIMIT = 1.35;  // degrees: 1.03 + 0.29 + margin
constexpr double MAX_RATE = 0.8;    // degrees an hour, the angle's change
constexpr double GRID_STEP = HOUR;
constexpr double FINE_STEP = 10.0 / 1440.0;
constexpr double TOLERANCE_DAYS = 1e-7;
// The grid reaches beyond the span by more than an occultation lasts (at
// most some two hours), so that both contacts of one at either end are
// bracketed inside it.
constexpr double REACH = 4.0 * HOUR;

const char *const PLANETS[] = {"Mercury", "Venus",  "Mars",    "Jupiter",
                               "Saturn",  "Uranus", "Neptune", "Pluto"};

struct Vec {
    double x, y, z;
};

Vec unit(double ra_hours, double dec_degrees) {
    const double a = ra_hours * 15.0 * DEG, d = dec_degrees * DEG;
    return {std::cos(d) * std::cos(a), std::cos(d) * std::sin(a), std::sin(d)};
}

// The angle between two unit vectors, degrees; atan2 keeps small angles
// exact.
double angle(const Vec &a, const Vec &b) {
    const double cx = a.y * b.z - a.z * b.y, cy = a.z * b.x - a.x * b.z, cz = a.x * b.y - a.y * b.x;
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), a.x * b.x + a.y * b.y + a.z * b.z) /
           DEG;
}

// The position angle of place 2 seen from place 1, degrees north through
// east, [0, 360).
double position_angle(double ra1_h, double dec1_d, double ra2_h, double dec2_d) {
    const double da = (ra2_h - ra1_h) * 15.0 * DEG, d1 = dec1_d * DEG, d2 = dec2_d * DEG;
    const double pa =
        std::atan2(std::cos(d2) * std::sin(da),
                   std::sin(d2) * std::cos(d1) - std::cos(d2) * std::sin(d1) * std::cos(da)) /
        DEG;
    return pa < 0.0 ? pa + 360.0 : pa;
}

struct Target {
    velkar_object obj{};
    const char *name = nullptr;
    double magnitude = NOT_KNOWN;
    int star_index = -1;
};

using Contact = velkar::almanac::OccultationContact;

class OccultationSearch {
   public:
    OccultationSearch(const velkar::almanac::OccultationQuery &q,
                      velkar::almanac::Occultations &out)
        : q_(q), out_(out) {}

    int run() {
        if (velkar_almanac_object_by_name("Moon", &moon_, nullptr, 0) ||
            velkar_almanac_object_by_name("Sun", &sun_, nullptr, 0))
            return VELKAR_ALMANAC_E_COMPUTE;
        first_contact_ = out_.contacts.size();
        if (int rc = targets()) return rc;
        if (int rc = moon_grid()) return rc;
        for (const Target &t : targets_)
            if (int rc = scan(t)) return rc;
        std::stable_sort(out_.contacts.begin() + static_cast<long>(first_contact_),
                         out_.contacts.end(),
                         [](const Contact &a, const Contact &b) { return a.jd_tt < b.jd_tt; });
        return 0;
    }

   private:
    const velkar::almanac::OccultationQuery &q_;
    velkar::almanac::Occultations &out_;
    velkar_object moon_{}, sun_{};
    std::vector<Target> targets_;
    double grid_from_ = 0;
    size_t first_contact_ = 0;  // the first of this part's contacts
    std::vector<Vec> moon_at_;  // the Moon's geocentric unit vectors on the grid

    int fail(const char *what) const {
        velkar::almanac::put_msg(what, q_.msg, q_.msg_size);
        return VELKAR_ALMANAC_E_COMPUTE;
    }

    int targets() {
        for (const char *name : PLANETS) {
            Target t;
            if (velkar_almanac_object_by_name(name, &t.obj, nullptr, 0))
                return fail("occultations: a planet unknown to the almanac");
            t.name = name;
            targets_.push_back(t);
        }
        const int n = velkar_almanac_bright_star_count();
        size_t named = 0;  // the stars' names kept by an earlier part of the span
        for (int i = 0; i < n; ++i) {
            velkar_bright_star b;
            if (velkar_almanac_bright_star(i, &b)) continue;
            if (!(b.vmag <= q_.star_mag_limit) && !std::isnan(q_.star_mag_limit)) continue;
            Target t;
            t.obj.type = VELKAR_OBJECT_STAR;
            if (velkar_almanac_catalog_to_entry(&b.star, &t.obj.star, q_.msg, q_.msg_size))
                return VELKAR_ALMANAC_E_COMPUTE;
            std::memcpy(t.obj.name, b.star.name, sizeof t.obj.name);
            t.obj.name[sizeof t.obj.name - 1] = '\0';
            if (named == out_.names.size()) out_.names.emplace_back(b.star.name);
            t.name = out_.names[named++].c_str();
            t.magnitude = b.vmag;
            t.star_index = i;
            targets_.push_back(t);
        }
        return 0;
    }

    int instant(double jd_tt, velkar_instant &t) const {
        return velkar_almanac_instant(q_.alm, VELKAR_SCALE_TT, jd_tt, q_.ov, &t, q_.msg,
                                      q_.msg_size);
    }

    int place(const velkar_instant &t, const velkar_object &o, bool topo, velkar_place &p) const {
        return velkar_almanac_place(&t, &o, topo ? VELKAR_TOPOCENTRIC : VELKAR_APPARENT,
                                    topo ? q_.site : nullptr, VELKAR_REFRACTION_NONE, q_.eph,
                                    q_.image, &p, q_.msg, q_.msg_size);
    }

    double grid_time(size_t i) const { return grid_from_ + static_cast<double>(i) * GRID_STEP; }

    int moon_grid() {
        grid_from_ = q_.from - REACH;
        const auto n = static_cast<size_t>(std::ceil((q_.to + REACH - grid_from_) / GRID_STEP)) + 1;
        moon_at_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            velkar_instant t;
            velkar_place p;
            if (int rc = instant(grid_time(i), t)) return rc;
            if (int rc = place(t, moon_, false, p)) return rc;
            moon_at_[i] = unit(p.ra_hours, p.dec_degrees);
        }
        return 0;
    }

    // Pass 1 for one object: the windows of grid steps around its close
    // approaches, each examined in turn.
    int scan(const Target &target) {
        constexpr double NEAR = GEO_LIMIT + MAX_RATE * GRID_STEP * 24.0;
        const size_t n = moon_at_.size();
        size_t i = 0;
        long first_near = -1, last_near = -1;
        while (i < n) {
            velkar_instant t;
            velkar_place p;
            if (int rc = instant(grid_time(i), t)) return rc;
            if (int rc = place(t, target.obj, false, p)) return rc;
            const double s = angle(moon_at_[i], unit(p.ra_hours, p.dec_degrees));
            // Grid steps the object cannot come within GEO_LIMIT in.
            const double clear = std::floor((s - GEO_LIMIT) / (MAX_RATE * GRID_STEP * 24.0));
            const size_t skip = clear >= 1.0 ? static_cast<size_t>(clear) : 1;
            if (s < NEAR) {
                if (first_near < 0) first_near = static_cast<long>(i);
                last_near = static_cast<long>(i);
            } else if (first_near >= 0) {
                if (int rc = examine(target, grid_time(static_cast<size_t>(first_near)) - GRID_STEP,
                                     grid_time(static_cast<size_t>(last_near)) + GRID_STEP))
                    return rc;
                first_near = last_near = -1;
            }
            i += skip;
        }
        if (first_near >= 0)
            return examine(target, grid_time(static_cast<size_t>(first_near)) - GRID_STEP,
                           grid_time(static_cast<size_t>(last_near)) + GRID_STEP);
        return 0;
    }

    // f(t): the topocentric angle between the object and the Moon's centre
    // less the Moon's topocentric semi-diameter, degrees.
    int depth(const Target &target, double jd_tt, double &f) const {
        velkar_instant t;
        velkar_place mp, op;
        if (int rc = instant(jd_tt, t)) return rc;
        if (int rc = place(t, moon_, true, mp)) return rc;
        if (int rc = place(t, target.obj, true, op)) return rc;
        f = angle(unit(mp.ra_hours, mp.dec_degrees), unit(op.ra_hours, op.dec_degrees)) -
            std::asin(MOON_RADIUS_KM / (mp.distance_au * KM_PER_AU)) / DEG;
        return 0;
    }

    // The least f in [a, b] (f unimodal there) by golden-section search.
    int least(const Target &target, double a, double b, double &tmin, double &fmin) const {
        const double g = 0.5 * (std::sqrt(5.0) - 1.0);
        double c = b - g * (b - a), d = a + g * (b - a), fc = 0, fd = 0;
        if (int rc = depth(target, c, fc)) return rc;
        if (int rc = depth(target, d, fd)) return rc;
        while (b - a > TOLERANCE_DAYS) {
            if (fc < fd) {
                b = d;
                d = c;
                fd = fc;
                c = b - g * (b - a);
                if (int rc = depth(target, c, fc)) return rc;
            } else {
                a = c;
                c = d;
                fc = fd;
                d = a + g * (b - a);
                if (int rc = depth(target, d, fd)) return rc;
            }
        }
        tmin = 0.5 * (a + b);
        return depth(target, tmin, fmin);
    }

    // Pass 2 for one window [a, b].
    int examine(const Target &target, double a, double b) {
        std::vector<double> ts, fs;
        for (double t = a; t < b + 0.5 * FINE_STEP; t += FINE_STEP) {
            double f = 0;
            if (int rc = depth(target, t, f)) return rc;
            ts.push_back(t);
            fs.push_back(f);
        }
        size_t k = 0;
        for (size_t j = 1; j < fs.size(); ++j)
            if (fs[j] < fs[k]) k = j;
        const double lo = ts[k > 0 ? k - 1 : 0], hi = ts[std::min(k + 1, ts.size() - 1)];
        double tmin = ts[k], fmin = fs[k];
        if (hi > lo)
            if (int rc = least(target, lo, hi, tmin, fmin)) return rc;
        if (!(fmin < 0.0)) return 0;
        // The last sample before the minimum that is still clear of the
        // limb, and the first after it.
        long before = -1;
        size_t after = ts.size();
        for (size_t j = 0; j < ts.size(); ++j) {
            if (ts[j] < tmin && fs[j] > 0.0) before = static_cast<long>(j);
            if (ts[j] > tmin && fs[j] > 0.0 && after == ts.size()) after = j;
        }
        if (before >= 0) {
            const auto j = static_cast<size_t>(before);
            if (int rc =
                    contact(target, VELKAR_SKY_OCCULTATION_DISAPPEARANCE, ts[j], tmin, fs[j], fmin))
                return rc;
        }
        if (after < ts.size())
            return contact(target, VELKAR_SKY_OCCULTATION_REAPPEARANCE, tmin, ts[after], fmin,
                           fs[after]);
        return 0;
    }

    // The zero of f between t0 and t1 (f of opposite signs there), kept
    // with its details when it falls in the span with the Moon up.
    int contact(const Target &target, int kind, double t0, double t1, double f0, double f1) {
        if (!(q_.kinds & (1u << kind))) return 0;
        auto f = [&](double t, double &v) { return depth(target, t, v); };
        double root = 0;
        if (int rc = velkar::almanac::illinois(f, t0, t1, f0, f1, TOLERANCE_DAYS, root)) return rc;
        if (root < q_.from || root >= q_.to) return 0;
        velkar_instant t;
        velkar_place mp, op, sp;
        if (int rc = instant(root, t)) return rc;
        if (int rc = place(t, moon_, true, mp)) return rc;
        if (mp.altitude_degrees <= 0.0) return 0;
        if (int rc = place(t, target.obj, true, op)) return rc;
        if (int rc = place(t, sun_, true, sp)) return rc;
        Contact c{};
        c.kind = kind;
        c.jd_tt = root;
        c.object = target.name;
        velkar_occultation &d = c.detail;
        d.position_angle_degrees =
            position_angle(mp.ra_hours, mp.dec_degrees, op.ra_hours, op.dec_degrees);
        // The sunlit half of the limb is centred on the direction of the
        // Sun: the terminator meets the limb 90 degrees either side of it.
        const double sun_pa =
            position_angle(mp.ra_hours, mp.dec_degrees, sp.ra_hours, sp.dec_degrees);
        d.limb = std::cos((d.position_angle_degrees - sun_pa) * DEG) > 0.0 ? "bright" : "dark";
        d.moon_altitude_degrees = mp.altitude_degrees;
        d.object_altitude_degrees = op.altitude_degrees;
        d.moon_azimuth_degrees = mp.azimuth_degrees;
        d.moon_semidiameter_arcsec =
            std::asin(MOON_RADIUS_KM / (mp.distance_au * KM_PER_AU)) / DEG * 3600.0;
        d.magnitude = target.magnitude;
        d.star_index = target.star_index;
        velkar_physical ph;
        if (int rc = velkar_almanac_physical(&t, &moon_, nullptr, NOT_KNOWN, q_.eph, q_.image, &ph,
                                             q_.msg, q_.msg_size))
            return rc;
        d.illuminated_fraction = ph.illuminated_fraction;
        out_.contacts.push_back(c);
        return 0;
    }
};

}  // namespace

namespace velkar::almanac {

int find_occultations(const OccultationQuery &q, Occultations &out) {
    // A year at a time, so that the Moon's grid stays small over a long
    // span; each part finds exactly the contacts inside it.
    constexpr double PART_DAYS = 366.0;
    out.contacts.clear();
    out.names.clear();
    for (double from = q.from; from < q.to; from += PART_DAYS) {
        OccultationQuery part = q;
        part.from = from;
        part.to = std::min(q.to, from + PART_DAYS);
        if (int rc = OccultationSearch(part, out).run()) return rc;
    }
    return 0;
}

}  // namespace velkar::almanac
