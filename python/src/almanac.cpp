// Time scales, Earth orientation, catalog units, the bright-star list and
// risings and settings: bindings of the host library libvelkar_almanac.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "buffers.h"
#include "common.h"
#include "velkar_almanac.h"

namespace velkar_py {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const char *opt_path(const py::object &o, std::string &keep) {
    if (o.is_none()) return nullptr;
    keep = o.cast<std::string>();
    return keep.c_str();
}

// Raises the Python error of an almanac status: EphemerisRangeError for a
// date outside the ephemeris, ValueError for the others; nothing for 0.
void raise_for_status(int rc, const char *msg) {
    if (rc == VELKAR_ALMANAC_E_RANGE) {
        py::object err = py::module_::import("velkar._errors").attr("EphemerisRangeError");
        PyErr_SetString(err.ptr(), msg);
        throw py::error_already_set();
    }
    if (rc != 0) throw py::value_error(msg);
}

// The comets' and asteroids' records that MinorList.records gives.
std::vector<velkar_minor_body> minor_records(const py::bytes &b) {
    const std::string raw = b;
    if (raw.size() % sizeof(velkar_minor_body) != 0)
        throw py::value_error("minor body records of the wrong size");
    std::vector<velkar_minor_body> out(raw.size() / sizeof(velkar_minor_body));
    if (!out.empty()) std::memcpy(out.data(), raw.data(), raw.size());
    return out;
}

class Almanac {
   public:
    Almanac(const py::object &leap, const py::object &eop) {
        std::string l, e;
        const char *lp = opt_path(leap, l), *ep = opt_path(eop, e);
        char msg[512];
        if (velkar_almanac_open(lp, ep, &alm_, msg, sizeof msg) != 0) throw py::value_error(msg);
    }
    ~Almanac() { velkar_almanac_close(alm_); }
    Almanac(const Almanac &) = delete;
    Almanac &operator=(const Almanac &) = delete;

    py::dict sources() const {
        velkar_almanac_sources s;
        velkar_almanac_get_sources(alm_, &s);
        py::dict d;
        d["leap_origin"] = s.leap_origin == VELKAR_SOURCE_FILE ? "file" : "built-in";
        d["leap_path"] = std::string(s.leap_path);
        d["leap_expiry_jd"] = s.leap_expiry_jd;
        d["leap_updated_jd"] = s.leap_updated_jd;
        d["leap_count"] = s.leap_count;
        d["leap_last_jd"] = s.leap_last_jd;
        d["eop_origin"] = s.eop_origin == VELKAR_SOURCE_FILE ? "file" : "none";
        d["eop_format"] = s.eop_format == VELKAR_EOP_C04           ? "C04"
                          : s.eop_format == VELKAR_EOP_FINALS2000A ? "finals2000A"
                                                                   : "none";
        d["eop_path"] = std::string(s.eop_path);
        d["eop_first_mjd"] = s.eop_first_mjd;
        d["eop_last_mjd"] = s.eop_last_mjd;
        d["eop_days"] = s.eop_days;
        return d;
    }

    // Every time scale of n instants given in one scale.  Overrides: dut1
    // (seconds) and pole (x, y arcseconds) when not NaN.  The rows are
    // independent, so they are shared among `threads` threads (0: every
    // core); the message is that of the first row refused, in row order.
    py::dict instants(int scale, const DArray &jd_a, double dut1, double px, double py_,
                      int threads) const {
        if (threads < 0)
            throw py::value_error("threads: expected 0 (all cores) or a positive count");
        const std::size_t n = static_cast<std::size_t>(jd_a.size());
        const double *jd = column(jd_a, n, "jd");
        velkar_eop_override ov{};
        ov.have_dut1 = !std::isnan(dut1);
        ov.dut1 = dut1;
        ov.have_pole = !std::isnan(px) || !std::isnan(py_);
        ov.pole_x = std::isnan(px) ? 0.0 : px;
        ov.pole_y = std::isnan(py_) ? 0.0 : py_;
        const char *names[] = {"utc",         "tai",           "tt",           "tdb",
                               "ut1",         "tai_minus_utc", "tt_minus_utc", "ut1_minus_utc",
                               "delta_t",     "tdb_minus_tt",  "pole_x",       "pole_y",
                               "cel_pole_dx", "cel_pole_dy",   "jd_tt_low",    "jd_ut1_low"};
        constexpr int kCols = 16;
        std::vector<DArray> cols;
        std::vector<double *> p;
        for (int i = 0; i < kCols; ++i) {
            cols.push_back(new_doubles(n));
            p.push_back(cols.back().mutable_data());
        }
        SArray st = new_shorts(n), utc_def = new_shorts(n), dsrc = new_shorts(n),
               psrc = new_shorts(n), expired = new_shorts(n);
        short *s = st.mutable_data(), *u = utc_def.mutable_data(), *ds = dsrc.mutable_data(),
              *ps = psrc.mutable_data(), *ex = expired.mutable_data();
        std::string first_msg;
        {
            py::gil_scoped_release nogil;
            // Each block's first message; the earliest block's wins.
            constexpr std::size_t kMinRows = 4096;
            std::vector<std::string> block_msg(block_count(n, threads, kMinRows));
            in_blocks(n, threads, kMinRows, [&](std::size_t b, std::size_t lo, std::size_t hi) {
                char msg[512];
                for (std::size_t k = lo; k < hi; ++k) {
                    velkar_instant t;
                    int rc = velkar_almanac_instant(alm_, scale, jd[k], &ov, &t, msg, sizeof msg);
                    s[k] = static_cast<short>(rc);
                    if (rc != 0) {
                        if (block_msg[b].empty()) block_msg[b] = msg;
                        for (int i = 0; i < kCols; ++i) p[i][k] = kNaN;
                        u[k] = ds[k] = ps[k] = ex[k] = 0;
                        continue;
                    }
                    const double v[kCols] = {
                        t.jd_utc,      t.jd_tai,        t.jd_tt,        t.jd_tdb,
                        t.jd_ut1,      t.tai_minus_utc, t.tt_minus_utc, t.ut1_minus_utc,
                        t.delta_t,     t.tdb_minus_tt,  t.pole_x,       t.pole_y,
                        t.cel_pole_dx, t.cel_pole_dy,   t.jd_tt_low,    t.jd_ut1_low};
                    for (int i = 0; i < kCols; ++i) p[i][k] = v[i];
                    u[k] = static_cast<short>(t.utc_defined);
                    ds[k] = static_cast<short>(t.dut1_source);
                    ps[k] = static_cast<short>(t.pole_source);
                    ex[k] = static_cast<short>(t.leap_expired);
                }
            });
            for (const std::string &m : block_msg)
                if (!m.empty()) {
                    first_msg = m;
                    break;
                }
        }
        py::dict d;
        for (int i = 0; i < kCols; ++i) d[names[i]] = cols[static_cast<std::size_t>(i)];
        d["status"] = st;
        d["utc_defined"] = utc_def;
        d["dut1_source"] = dsrc;
        d["pole_source"] = psrc;
        d["leap_expired"] = expired;
        d["message"] = first_msg;
        return d;
    }

    // The celestial-pole offsets dX, dY (arcseconds) and their source at n
    // TT dates, as instants() gives them, on `threads` threads.
    py::tuple cel_pole_tt(const DArray &jd_a, int threads) const {
        if (threads < 0)
            throw py::value_error("threads: expected 0 (all cores) or a positive count");
        const std::size_t n = static_cast<std::size_t>(jd_a.size());
        const double *jd = column(jd_a, n, "jd");
        DArray dx_o = new_doubles(n), dy_o = new_doubles(n);
        SArray src_o = new_shorts(n);
        double *dx = dx_o.mutable_data(), *dy = dy_o.mutable_data();
        short *src = src_o.mutable_data();
        {
            py::gil_scoped_release nogil;
            in_blocks(n, threads, 4096, [&](std::size_t, std::size_t lo, std::size_t hi) {
                for (std::size_t k = lo; k < hi; ++k) {
                    int source = 0;
                    if (velkar_almanac_cel_pole_tt(alm_, jd[k], &dx[k], &dy[k], &source) != 0) {
                        dx[k] = dy[k] = kNaN;
                        source = -1;
                    }
                    src[k] = static_cast<short>(source);
                }
            });
        }
        return py::make_tuple(dx_o, dy_o, src_o);
    }

    // Parses date texts, a clock time without an offset being one of the
    // time zone `zone`: (scale, jd) arrays; raises ValueError naming the
    // first text refused.
    py::tuple parse_dates(const std::vector<std::string> &texts, const std::string &zone) const {
        const std::size_t n = texts.size();
        SArray sc = new_shorts(n);
        DArray jd = new_doubles(n);
        short *s = sc.mutable_data();
        double *j = jd.mutable_data();
        char msg[512];
        for (std::size_t k = 0; k < n; ++k) {
            int scale = 0;
            if (velkar_almanac_parse_date_in_zone(alm_, texts[k].c_str(), zone.c_str(), &scale,
                                                  &j[k], msg, sizeof msg) != 0)
                throw py::value_error(msg);
            s[k] = static_cast<short>(scale);
        }
        return py::make_tuple(sc, jd);
    }

    // The UTC Julian date of the local midnight that begins the local day
    // `text` names (velkar_almanac_local_day: a calendar date alone names
    // that day, an instant the day that holds it), local time being UTC +
    // utc_offset_hours; and the instant's warning ("" for none).
    py::tuple local_day(const std::string &text, double utc_offset_hours) const {
        char msg[512];
        double start = 0.0;
        if (velkar_almanac_local_day(alm_, text.c_str(), utc_offset_hours, nullptr, &start, msg,
                                     sizeof msg) != 0)
            throw py::value_error(msg);
        return py::make_tuple(start, std::string(msg));
    }

    // The span of the local day (start_hour 0) or night (12) of the zone
    // that `text` names (velkar_almanac_zone_day): (from, to, warning).
    py::tuple zone_day(const std::string &text, const std::string &zone, double start_hour) const {
        char msg[512];
        double from = 0.0, to = 0.0;
        if (velkar_almanac_zone_day(alm_, text.c_str(), zone.c_str(), start_hour, nullptr, &from,
                                    &to, msg, sizeof msg) != 0)
            throw py::value_error(msg);
        return py::make_tuple(from, to, std::string(msg));
    }

    // Clock times of UTC Julian dates at offsets from UTC (hours, one per
    // date), as "2026-12-21T23:00:00.000+01:00"; "" for a date that cannot
    // be printed.
    std::vector<std::string> format_offset(const DArray &jd_a, const DArray &off_a,
                                           int decimals) const {
        const std::size_t n = static_cast<std::size_t>(jd_a.size());
        const double *jd = column(jd_a, n, "jd_utc");
        const double *off = column(off_a, n, "utc_offset_hours");
        std::vector<std::string> out(n);
        char buf[64];
        for (std::size_t k = 0; k < n; ++k)
            if (velkar_almanac_format_offset(alm_, jd[k], off[k], decimals, buf, sizeof buf) == 0)
                out[k] = buf;
        return out;
    }

    std::vector<std::string> format_utc(const DArray &jd_a, int decimals) const {
        const std::size_t n = static_cast<std::size_t>(jd_a.size());
        const double *jd = column(jd_a, n, "jd_utc");
        std::vector<std::string> out(n);
        char buf[64];
        for (std::size_t k = 0; k < n; ++k) {
            if (velkar_almanac_format_utc(alm_, jd[k], decimals, buf, sizeof buf) != 0)
                out[k] = "";
            else
                out[k] = buf;
        }
        return out;
    }

    // Events of the object `name` at a site between two UTC dates; lower
    // transits too when `lower`.
    py::list events(const std::string &name, const std::vector<double> &site_v, double jd_from,
                    double jd_to, bool twilight, Ephemeris &e, int model, bool lower) const {
        check_model(model);
        velkar_object obj;
        char msg[512];
        if (velkar_almanac_object_by_name(name.c_str(), &obj, msg, sizeof msg) != 0)
            throw py::value_error(msg);
        if (site_v.size() != 5) throw py::value_error("site: expected five values");
        site_info site{site_v[0], site_v[1], site_v[2], site_v[3], site_v[4]};
        std::vector<velkar_event> ev(64);
        int count = 0, rc = 0;
        {
            py::gil_scoped_release nogil;
            std::lock_guard<std::mutex> lock(library_lock());
            // The events follow the library's model; under IAU 2006 they set
            // each instant's celestial-pole offsets themselves.
            ModelScope scope(model);
            scope.offsets_touched();
            for (;;) {
                e.claim();
                const unsigned kinds = (twilight ? unsigned(VELKAR_EVENTS_TWILIGHT) : 0u) |
                                       (lower ? unsigned(VELKAR_EVENTS_LOWER_TRANSIT) : 0u);
                rc = velkar_almanac_events_with(
                    alm_, &obj, &site, jd_from, jd_to, kinds, nullptr, e.handle(), e.image(),
                    ev.data(), static_cast<int>(ev.size()), &count, msg, sizeof msg);
                e.after_external_use(rc == 0 || rc == VELKAR_ALMANAC_E_CAPACITY);
                if (rc == VELKAR_ALMANAC_E_CAPACITY && count > static_cast<int>(ev.size())) {
                    ev.resize(static_cast<std::size_t>(count));
                    continue;
                }
                break;
            }
        }
        raise_for_status(rc, msg);
        py::list out;
        for (int i = 0; i < count; ++i) {
            py::dict d;
            d["object"] = std::string(obj.name);
            d["event"] =
                std::string(velkar_almanac_event_name(ev[static_cast<std::size_t>(i)].event));
            d["jd_utc"] = ev[static_cast<std::size_t>(i)].jd_utc;
            d["azimuth_degrees"] = ev[static_cast<std::size_t>(i)].azimuth_degrees;
            d["altitude_degrees"] = ev[static_cast<std::size_t>(i)].altitude_degrees;
            out.append(d);
        }
        return out;
    }

    // The night between the UTC dates jd_from and jd_to at the site and
    // the objects up in its dark brighter than mag (velkar_almanac_tonight):
    // (night dict, list of object dicts), times as UTC Julian dates (NaN:
    // none).
    // minor: the records of comets and asteroids to list too
    // (MinorList.records).
    py::tuple tonight(const std::vector<double> &site_v, double jd_from, double jd_to, double mag,
                      Ephemeris &e, int model, const py::bytes &minor) const {
        check_model(model);
        const std::vector<velkar_minor_body> bodies = minor_records(minor);
        if (site_v.size() != 5) throw py::value_error("site: expected five values");
        site_info site{site_v[0], site_v[1], site_v[2], site_v[3], site_v[4]};
        velkar_tonight n{};
        std::vector<velkar_tonight_object> objs(64);
        int count = 0, rc = 0;
        char msg[600];
        {
            py::gil_scoped_release nogil;
            std::lock_guard<std::mutex> lock(library_lock());
            ModelScope scope(model);
            scope.offsets_touched();
            for (;;) {
                e.claim();
                rc = velkar_almanac_tonight_with(alm_, &site, jd_from, jd_to, mag, bodies.data(),
                                                 bodies.size(), nullptr, e.handle(), e.image(), &n,
                                                 objs.data(), static_cast<int>(objs.size()), &count,
                                                 msg, sizeof msg);
                e.after_external_use(rc == 0 || rc == VELKAR_ALMANAC_E_CAPACITY);
                if (rc == VELKAR_ALMANAC_E_CAPACITY) {
                    objs.resize(static_cast<std::size_t>(count));
                    continue;
                }
                break;
            }
        }
        raise_for_status(rc, msg);
        py::dict night;
        const std::pair<const char *, double> times[] = {
            {"sunset", n.sunset},
            {"civil_dusk", n.civil_dusk},
            {"nautical_dusk", n.nautical_dusk},
            {"astronomical_dusk", n.astronomical_dusk},
            {"astronomical_dawn", n.astronomical_dawn},
            {"nautical_dawn", n.nautical_dawn},
            {"civil_dawn", n.civil_dawn},
            {"sunrise", n.sunrise},
            {"dark_from", n.dark_from},
            {"dark_to", n.dark_to},
            {"middle", n.jd_middle},
            {"moonrise", n.moonrise},
            {"moonset", n.moonset},
        };
        for (const auto &[name, jd] : times) night[name] = jd;
        night["moon_illuminated_fraction"] = n.moon_illuminated_fraction;
        night["moon_magnitude"] = n.moon_magnitude;
        night["moon_phase"] =
            n.moon_phase_name ? py::object(py::str(n.moon_phase_name)) : py::none();
        py::list out;
        for (int i = 0; i < count; ++i) {
            const velkar_tonight_object &o = objs[static_cast<std::size_t>(i)];
            py::dict d;
            d["name"] = std::string(o.object.name);
            d["kind"] = o.kind == VELKAR_TONIGHT_MINOR    ? "minor"
                        : o.kind == VELKAR_TONIGHT_PLANET ? "planet"
                                                          : "star";
            d["magnitude"] = o.magnitude;
            d["constellation"] = std::string(o.constellation);
            d["rise"] = o.rise;
            d["transit"] = o.transit;
            d["transit_altitude_degrees"] = o.transit_altitude_degrees;
            d["set"] = o.set;
            out.append(d);
        }
        return py::make_tuple(night, out);
    }

    // The Moon's phases, the seasons, the Moon's apsides, the planets'
    // events and the eclipses from TT dates jd_from to jd_to (kinds: a mask
    // of velkar_almanac_sky_event_mask); with a site (five values, or none)
    // the solar eclipses' local circumstances and the occultations too, of
    // the stars up to mag_limit; with minor (MinorList.records) the events
    // of those comets and asteroids of the kinds minor_kinds as well, merged
    // in time order (kinds 0: theirs alone).
    py::list sky_events(double jd_from, double jd_to, unsigned kinds, Ephemeris &e, int model,
                        const std::vector<double> &site_v, double mag_limit, const py::bytes &minor,
                        unsigned minor_kinds) const {
        const std::vector<velkar_minor_body> bodies = minor_records(minor);
        check_model(model);
        if (!site_v.empty() && site_v.size() != 5)
            throw py::value_error("site: expected five values");
        site_info site{};
        if (!site_v.empty()) site = {site_v[0], site_v[1], site_v[2], site_v[3], site_v[4]};
        // Each event with copies of what its pointers reach only during the
        // callback.
        struct Event {
            velkar_sky_event e;
            bool has_eclipse;
            velkar_eclipse eclipse;
            std::string object;
            std::optional<velkar_occultation> occultation;
        };
        std::vector<Event> ev, minor_ev;
        char msg[600];
        int rc = 0;
        const velkar_sky_event_fn keep = [](const velkar_sky_event *x, void *user) {
            Event copy{*x,
                       x->eclipse != nullptr,
                       {},
                       x->object,
                       x->occultation ? std::optional(*x->occultation) : std::nullopt};
            if (x->eclipse) copy.eclipse = *x->eclipse;
            copy.e.eclipse = nullptr;
            copy.e.occultation = nullptr;
            copy.e.object = nullptr;
            static_cast<std::vector<Event> *>(user)->push_back(copy);
            return 0;
        };
        {
            py::gil_scoped_release nogil;
            std::lock_guard<std::mutex> lock(library_lock());
            ModelScope scope(model);
            scope.offsets_touched();
            e.claim();
            if (kinds)
                rc = velkar_almanac_sky_events_at(alm_, nullptr, site_v.empty() ? nullptr : &site,
                                                  mag_limit, jd_from, jd_to, kinds, e.handle(),
                                                  e.image(), keep, &ev, msg, sizeof msg);
            if (!rc && !bodies.empty())
                rc = velkar_almanac_minor_events(alm_, nullptr, bodies.data(), bodies.size(),
                                                 jd_from, jd_to, minor_kinds, e.handle(), e.image(),
                                                 keep, &minor_ev, msg, sizeof msg);
            e.after_external_use(rc == 0);
        }
        raise_for_status(rc, msg);
        if (!minor_ev.empty()) {
            std::vector<Event> all;
            std::merge(ev.begin(), ev.end(), minor_ev.begin(), minor_ev.end(),
                       std::back_inserter(all),
                       [](const Event &x, const Event &y) { return x.e.jd_tt < y.e.jd_tt; });
            ev = std::move(all);
        }
        py::list out;
        for (const Event &item : ev) {
            const velkar_sky_event &x = item.e;
            py::dict d;
            d["event"] = std::string(velkar_almanac_sky_event_name(x.kind));
            d["object"] = item.object;
            d["jd_tt"] = x.jd_tt;
            d["jd_utc"] = x.jd_utc;
            d["distance_km"] = std::isnan(x.distance_km) ? py::object(py::none())
                                                         : py::object(py::float_(x.distance_km));
            d["elongation_degrees"] = std::isnan(x.elongation_degrees)
                                          ? py::object(py::none())
                                          : py::object(py::float_(x.elongation_degrees));
            d["distance_au"] = std::isnan(x.distance_au) ? py::object(py::none())
                                                         : py::object(py::float_(x.distance_au));
            d["eclipse"] =
                item.has_eclipse ? py::object(eclipse_dict(item.eclipse)) : py::object(py::none());
            occultation_fields(item.occultation, d);
            out.append(d);
        }
        return out;
    }

   private:
    // An occultation's details in the row (None for the other kinds).
    static void occultation_fields(const std::optional<velkar_occultation> &o, py::dict &d) {
        auto num = [&](bool have, double v) {
            return have && !std::isnan(v) ? py::object(py::float_(v)) : py::object(py::none());
        };
        const bool have = o.has_value();
        d["limb"] = have ? py::object(py::str(o->limb)) : py::object(py::none());
        d["position_angle_degrees"] = num(have, have ? o->position_angle_degrees : 0);
        d["moon_altitude_degrees"] = num(have, have ? o->moon_altitude_degrees : 0);
        d["object_altitude_degrees"] = num(have, have ? o->object_altitude_degrees : 0);
        d["illuminated_fraction"] = num(have, have ? o->illuminated_fraction : 0);
    }

    velkar_almanac *alm_ = nullptr;

    static py::object number(double v) {
        return std::isnan(v) ? py::object(py::none()) : py::object(py::float_(v));
    }
    static py::list numbers(const double *v, int n) {
        py::list l;
        for (int k = 0; k < n; ++k) l.append(number(v[k]));
        return l;
    }
    static py::object text(const char *s) {
        return s ? py::object(py::str(s)) : py::object(py::none());
    }

    // An eclipse's record as a dict: contacts as lists of UTC Julian dates
    // (None those that do not occur).
    static py::dict eclipse_dict(const velkar_eclipse &x) {
        py::dict d;
        d["kind"] = text(x.kind);
        d["magnitude"] = number(x.magnitude);
        d["umbral_magnitude"] = number(x.umbral_magnitude);
        d["penumbral_magnitude"] = number(x.penumbral_magnitude);
        d["gamma"] = number(x.gamma);
        d["contacts_utc"] = numbers(x.contacts_utc, 6);
        d["latitude_degrees"] = number(x.latitude_degrees);
        d["longitude_degrees"] = number(x.longitude_degrees);
        d["sun_altitude_degrees"] = number(x.sun_altitude_degrees);
        if (!x.has_local) {
            d["local"] = py::none();
            return d;
        }
        const velkar_eclipse_local &l = x.local;
        py::dict loc;
        loc["eclipsed"] = l.eclipsed != 0;
        loc["visible"] = l.visible != 0;
        loc["kind"] = text(l.kind);
        loc["contacts_utc"] = numbers(l.contacts_utc, 4);
        loc["maximum_utc"] = number(l.maximum_utc);
        loc["magnitude"] = l.magnitude;
        loc["obscuration"] = l.obscuration;
        loc["contact_altitudes_degrees"] = numbers(l.contact_altitudes_degrees, 4);
        loc["maximum_altitude_degrees"] = number(l.maximum_altitude_degrees);
        d["local"] = loc;
        return d;
    }
};

// Rows lo .. hi - 1 of a catalog in catalog units to library entries, by
// the library's batch conversion on this thread; the first refused row (or
// -1) and the almanac's message for it (a refused row's status is the
// almanac's code).
void convert_rows(const double *const in[7], double *const op[6], short *s, std::size_t lo,
                  std::size_t hi, long *first_row, std::string *first_msg) {
    *first_row = -1;
    const short r = velkar_catalog_entries(
        hi - lo, in[0] + lo, in[1] + lo, in[2] + lo, in[3] + lo, in[4] + lo, in[5] + lo, in[6] + lo,
        2000.0, op[0] + lo, op[1] + lo, op[2] + lo, op[3] + lo, op[4] + lo, op[5] + lo, s + lo, 1);
    if (r == 0) return;
    char msg[256];
    velkar_catalog_star c{};
    cat_entry e;
    for (std::size_t k = lo; k < hi; ++k) {
        if (s[k] == 0) continue;
        c.ra_deg = in[0][k];
        c.dec_deg = in[1][k];
        c.pmra_mas = in[2][k];
        c.pmdec_mas = in[3][k];
        c.parallax_mas = in[4][k];
        c.rv_kms = in[5][k];
        c.epoch = in[6][k];
        s[k] = static_cast<short>(velkar_almanac_catalog_to_entry(&c, &e, msg, sizeof msg));
        if (*first_row < 0) {
            *first_row = static_cast<long>(k);
            *first_msg = msg;
        }
    }
}

namespace {

// A catalog's rows in catalog units converted by gaia_to_library on the
// module's threads: the input columns (a column not given is null), the
// six outputs and the statuses, and what the chunks found: the first
// refused row with its message, the count of negative parallaxes.
struct GaiaRows {
    const double *ra, *dec, *col[5];
    double epoch;
    double *op[6];
    short *s;
    std::mutex found;  // guards first_row, first_msg (taken only for a refused row)
    long first_row = -1;
    std::string first_msg;
    std::atomic<std::size_t> negative{0};
};

// Rows of a slice cleaned into buffers that stay in the first-level cache
// for the conversion.
constexpr std::size_t kGaiaSlice = 512;

void gaia_slice(GaiaRows &g, std::size_t a, std::size_t m, std::size_t *negative) {
    double buf[4][kGaiaSlice];
    for (int i = 0; i < 4; ++i) {
        if (!g.col[i]) {
            std::fill(buf[i], buf[i] + m, 0.0);
            continue;
        }
        for (std::size_t k = 0; k < m; ++k) {
            const double v = g.col[i][a + k];
            buf[i][k] = std::isnan(v) ? 0.0 : v;
        }
    }
    double epochs[kGaiaSlice];
    const double *epoch = g.col[4] != nullptr ? g.col[4] + a : epochs;
    if (g.col[4] == nullptr) std::fill(epochs, epochs + m, g.epoch);
    for (std::size_t k = 0; k < m; ++k) *negative += buf[2][k] < 0.0;
    const double *in[7] = {g.ra + a, g.dec + a, buf[0], buf[1], buf[2], buf[3], epoch};
    double *out[6] = {g.op[0] + a, g.op[1] + a, g.op[2] + a, g.op[3] + a, g.op[4] + a, g.op[5] + a};
    long row = -1;
    std::string msg;
    convert_rows(in, out, g.s + a, 0, m, &row, &msg);
    if (row < 0) return;
    std::lock_guard<std::mutex> lock(g.found);
    if (g.first_row < 0 || static_cast<long>(a) + row < g.first_row) {
        g.first_row = static_cast<long>(a) + row;
        g.first_msg = msg;
    }
}

void gaia_chunk(void *context, std::size_t lo, std::size_t hi) {
    GaiaRows &g = *static_cast<GaiaRows *>(context);
    std::size_t negative = 0;
    for (std::size_t a = lo; a < hi; a += kGaiaSlice)
        gaia_slice(g, a, std::min(kGaiaSlice, hi - a), &negative);
    g.negative.fetch_add(negative, std::memory_order_relaxed);
}

}  // namespace

// Catalog values in the units catalogs use (degrees, mas/yr with pmra
// multiplied by cos(dec), mas, km/s, Julian epoch years) to library
// entries at J2000.0, in one pass: a NaN in the motions, the parallax or
// the radial velocity (Gaia's "not measured") counts as zero, a column
// given as None is zeros (ref_epoch: `epoch` for every row), and the
// negative parallaxes are counted.  The rows go in chunks over `threads`
// threads (0: every processor), the chunks shrinking toward the end of the
// call, each cleaned a slice at a time into buffers that stay in the cache
// for the conversion.  Returns six columns, a status column (0, or the
// almanac's code), the first refused row (-1 for none), its message and
// the count of negative parallaxes.
py::tuple gaia_to_library(const DArray &ra_a, const DArray &dec_a, const py::object &pmra_o,
                          const py::object &pmdec_o, const py::object &par_o,
                          const py::object &rv_o, const py::object &epoch_o, double epoch,
                          int threads) {
    if (threads < 0) throw py::value_error("threads: expected 0 (all cores) or a positive count");
    const std::size_t n = static_cast<std::size_t>(ra_a.size());
    const py::object opt[5] = {pmra_o, pmdec_o, par_o, rv_o, epoch_o};
    static const char *const names[5] = {"pmra", "pmdec", "parallax", "radial_velocity",
                                         "ref_epoch"};
    DArray held[5];
    GaiaRows g;
    for (int i = 0; i < 5; ++i) {
        g.col[i] = nullptr;
        if (!opt[i].is_none()) {
            held[i] = opt[i].cast<DArray>();
            g.col[i] = column(held[i], n, names[i]);
        }
    }
    g.ra = column(ra_a, n, "ra");
    g.dec = column(dec_a, n, "dec");
    g.epoch = epoch;
    DArray o[6];
    for (int i = 0; i < 6; ++i) {
        o[i] = kept_doubles(n);
        g.op[i] = o[i].mutable_data();
    }
    SArray st = kept_shorts(n);
    g.s = st.mutable_data();
    {
        py::gil_scoped_release nogil;
        // Chunks of at most 4096 rows, shrinking to 1024 near the end.
        const std::size_t t = static_cast<std::size_t>(pool_threads(threads));
        const std::size_t chunk =
            std::max<std::size_t>(1024, std::min<std::size_t>(4096, n / (8 * t)));
        pool_run(n, threads, chunk / 64 * 64, 4096, gaia_chunk, &g, 1024);
    }
    return py::make_tuple(o[0], o[1], o[2], o[3], o[4], o[5], st, g.first_row, g.first_msg,
                          g.negative.load());
}

py::list bright_stars() {
    py::list out;
    const int n = velkar_almanac_bright_star_count();
    for (int i = 0; i < n; ++i) {
        velkar_bright_star b;
        if (velkar_almanac_bright_star(i, &b) != 0) continue;
        py::dict d;
        d["name"] = std::string(b.star.name);
        d["designation"] = std::string(b.designation);
        int hip = 0;
        char con[4] = "";
        velkar_almanac_bright_star_catalog(i, &hip, con);
        d["hip"] = hip;
        d["constellation"] = std::string(con);
        d["vmag"] = b.vmag;
        d["ra"] = b.star.ra_deg;
        d["dec"] = b.star.dec_deg;
        d["pmra"] = b.star.pmra_mas;
        d["pmdec"] = b.star.pmdec_mas;
        d["parallax"] = b.star.parallax_mas;
        d["radial_velocity"] = b.star.rv_kms;
        d["ref_epoch"] = b.star.epoch;
        out.append(d);
    }
    return out;
}

py::list observatories() {
    py::list out;
    const int n = velkar_almanac_observatory_count();
    for (int i = 0; i < n; ++i) {
        velkar_observatory o;
        if (velkar_almanac_observatory(i, &o) != 0) continue;
        py::dict d;
        d["name"] = std::string(o.name);
        d["full_name"] = std::string(o.full_name);
        d["latitude"] = o.latitude;
        d["longitude"] = o.longitude;
        d["height"] = o.height;
        d["time_zone"] = std::string(o.time_zone);
        out.append(d);
    }
    return out;
}

py::tuple parse_site(const std::string &text) {
    site_info s;
    char name[128], msg[512];
    if (velkar_almanac_parse_site(text.c_str(), &s, name, sizeof name, msg, sizeof msg) != 0)
        throw py::value_error(msg);
    return py::make_tuple(s.latitude, s.longitude, s.height, std::string(name));
}

}  // namespace

// Every table the default lookup sees, as dictionaries (see
// velkar_data_table); ValueError when a VELKAR_* variable names a file that
// cannot be used.
py::list data_tables() {
    std::vector<velkar_data_table> t(16);
    int n = 0;
    char msg[600];
    if (velkar_almanac_data_tables(t.data(), static_cast<int>(t.size()), &n, msg, sizeof msg))
        throw py::value_error(msg);
    py::list out;
    for (int i = 0; i < n; ++i) {
        const velkar_data_table &r = t[static_cast<std::size_t>(i)];
        py::dict d;
        d["kind"] = r.kind == VELKAR_DATA_EOP ? "earth_orientation" : "leap_seconds";
        const char *places[] = {"environment", "user", "installed", "system", "built-in"};
        d["place"] = places[std::min(std::max(r.place, 0), 4)];
        d["path"] = r.place == VELKAR_DATA_FROM_BUILTIN ? py::object(py::none())
                                                        : py::object(py::str(r.path));
        d["in_use"] = r.in_use != 0;
        d["problem"] = r.problem[0] ? py::object(py::str(r.problem)) : py::object(py::none());
        d["expiry_jd"] = r.expiry_jd;
        d["updated_jd"] = r.updated_jd;
        d["first_mjd"] = r.first_mjd;
        d["last_mjd"] = r.last_mjd;
        d["eop_format"] = r.eop_format == VELKAR_EOP_C04           ? "C04"
                          : r.eop_format == VELKAR_EOP_FINALS2000A ? "finals2000A"
                                                                   : "none";
        d["modified_unix"] = r.modified_unix;
        out.append(d);
    }
    return out;
}

// Fetches one table (velkar_almanac_data_update) without the GIL; the path
// written, or OSError (download, folder) / ValueError (a download that is
// not sound, a bad argument) with the library's message.
std::string data_update(int kind, const std::string &url, const std::string &dest_dir,
                        double connect_timeout, double total_timeout) {
    velkar_data_fetch f{url.c_str(), dest_dir.c_str(), connect_timeout, total_timeout};
    char path[1024], msg[1024];
    int rc;
    {
        py::gil_scoped_release nogil;
        rc = velkar_almanac_data_update(kind, &f, path, sizeof path, msg, sizeof msg);
    }
    if (rc == VELKAR_ALMANAC_E_IO) {
        PyErr_SetString(PyExc_OSError, msg);
        throw py::error_already_set();
    }
    if (rc) throw py::value_error(msg);
    return path;
}

void bind_almanac(py::module_ &m) {
    py::class_<Almanac>(m, "Almanac", "Leap seconds and Earth orientation data.")
        .def(py::init<const py::object &, const py::object &>(),
             py::arg("leap_seconds") = py::none(), py::arg("eop") = py::none())
        .def("sources", &Almanac::sources)
        .def("instants", &Almanac::instants, py::arg("scale"), py::arg("jd"), py::arg("dut1"),
             py::arg("pole_x"), py::arg("pole_y"), py::arg("threads") = 1)
        .def("cel_pole_tt", &Almanac::cel_pole_tt, py::arg("jd"), py::arg("threads") = 1)
        .def("parse_dates", &Almanac::parse_dates, py::arg("texts"), py::arg("zone") = "UTC")
        .def("zone_day", &Almanac::zone_day, py::arg("text"), py::arg("zone"),
             py::arg("start_hour"))
        .def("format_offset", &Almanac::format_offset, py::arg("jd_utc"),
             py::arg("utc_offset_hours"), py::arg("decimals") = 3)
        .def("format_utc", &Almanac::format_utc, py::arg("jd_utc"), py::arg("decimals") = 3)
        .def("local_day", &Almanac::local_day, py::arg("text"), py::arg("utc_offset_hours"))
        .def("tonight", &Almanac::tonight, py::arg("site"), py::arg("jd_from"), py::arg("jd_to"),
             py::arg("mag"), py::arg("ephemeris"), py::arg("model"), py::arg("minor") = py::bytes())
        .def("sky_events", &Almanac::sky_events, py::arg("jd_from"), py::arg("jd_to"),
             py::arg("kinds"), py::arg("ephemeris"), py::arg("model"),
             py::arg("site") = std::vector<double>{},
             py::arg("mag_limit") = std::numeric_limits<double>::quiet_NaN(),
             py::arg("minor") = py::bytes(), py::arg("minor_kinds") = 0u)
        .def("events", &Almanac::events, py::arg("name"), py::arg("site"), py::arg("jd_from"),
             py::arg("jd_to"), py::arg("twilight"), py::arg("eph"), py::arg("model"),
             py::arg("lower") = false);
    m.def("gaia_to_library", &gaia_to_library, py::arg("ra"), py::arg("dec"), py::arg("pmra"),
          py::arg("pmdec"), py::arg("parallax"), py::arg("radial_velocity"), py::arg("ref_epoch"),
          py::arg("epoch"), py::arg("threads") = 1);
    m.def("bright_stars", &bright_stars);
    m.def("find_star",
          [](const std::string &name) { return velkar_almanac_find_bright_star(name.c_str()); });
    m.def("sky_event_mask",
          [](const std::string &name) { return velkar_almanac_sky_event_mask(name.c_str()); });
    // The kinds to search with or without a site (the almanac's rule for
    // occultations); None when the names ask for occultations without one.
    m.def("sky_kinds_for_site", [](unsigned kinds, const std::string &names, bool with_site) {
        unsigned out = 0;
        if (velkar_almanac_sky_kinds_for_site(kinds, names.c_str(), with_site ? 1 : 0, &out) != 0)
            return py::object(py::none());
        return py::object(py::int_(out));
    });
    m.def("observatories", &observatories);
    m.def("parse_site", &parse_site);
    m.def(
        "zone_offset", [](double lon) { return velkar_almanac_zone_offset(lon); },
        py::arg("longitude_degrees"),
        "Hours from UTC of the standard zone of a longitude (degrees, east positive).");
    m.def(
        "local_midnight",
        [](double jd_utc, double offset) { return velkar_almanac_local_midnight(jd_utc, offset); },
        py::arg("jd_utc"), py::arg("utc_offset_hours"),
        "UTC Julian date of the local midnight that begins the local day holding jd_utc.");
    m.def(
        "zone_name",
        [](const std::string &zone) {
            char name[128], msg[512];
            if (velkar_almanac_zone_name(zone.c_str(), name, sizeof name, msg, sizeof msg) != 0)
                throw py::value_error(msg);
            return std::string(name);
        },
        py::arg("zone"), "The IANA name of a time zone name (UTC, local or an IANA name).");
    m.def(
        "zone_offsets",
        [](const std::string &zone, const DArray &jd_a) {
            const std::size_t n = static_cast<std::size_t>(jd_a.size());
            const double *jd = column(jd_a, n, "jd_utc");
            DArray out = new_doubles(n);
            double *o = out.mutable_data();
            char msg[512];
            for (std::size_t k = 0; k < n; ++k)
                if (velkar_almanac_zone_offset_at(zone.c_str(), jd[k], &o[k], msg, sizeof msg) != 0)
                    throw py::value_error(msg);
            return out;
        },
        py::arg("zone"), py::arg("jd_utc"),
        "Offsets from UTC (hours east) of a time zone at UTC Julian dates.");
    m.def(
        "constellations",
        [](int place, const DArray &ra_a, const DArray &dec_a, const DArray &jd_a) {
            const std::size_t n = static_cast<std::size_t>(ra_a.size());
            const double *ra = column(ra_a, n, "ra_hours");
            const double *dec = column(dec_a, n, "dec_degrees");
            const double *jd = column(jd_a, n, "jd_tt");
            if (velkar_almanac_place_name(place) == nullptr)
                throw py::value_error("constellations: unknown kind of place");
            std::string out(3 * n, '\0');  // three bytes a row, NUL-padded
            char *o = out.data();
            for (std::size_t k = 0; k < n; ++k) {
                char abbr[4];
                // A row without a place (NaN) has no constellation: "".
                if (velkar_almanac_place_constellation(place, ra[k], dec[k], jd[k], abbr, nullptr,
                                                       0) != 0)
                    std::memset(abbr, 0, sizeof abbr);
                std::memcpy(o + 3 * k, abbr, 3);
            }
            return py::bytes(out);
        },
        py::arg("place"), py::arg("ra_hours"), py::arg("dec_degrees"), py::arg("jd_tt"),
        "The IAU abbreviations of the constellations of places of a kind (VELKAR_APPARENT ...) "
        "at TT dates, three bytes a place (NUL where a place is NaN), for numpy's S3.");
    m.def(
        "delta_t_model", [](double year) { return velkar_almanac_delta_t_model(year); },
        py::arg("year"));
    m.def("default_eop_path", []() -> py::object {
        const char *p = velkar_almanac_default_eop_path();
        return p ? py::object(py::str(p)) : py::object(py::none());
    });
    m.def("default_leap_path", []() -> py::object {
        const char *p = velkar_almanac_default_leap_path();
        return p ? py::object(py::str(p)) : py::object(py::none());
    });
    m.def("user_data_dir", []() -> py::object {
        char dir[1024];
        if (velkar_almanac_user_data_dir(dir, sizeof dir) != 0) return py::none();
        return py::str(dir);
    });
    m.def("data_tables", &data_tables);
    m.def("data_url", [](int kind) -> py::object {
        const char *u = velkar_almanac_data_url(kind);
        return u ? py::object(py::str(u)) : py::object(py::none());
    });
    m.def("data_update", &data_update, py::arg("kind"), py::arg("url"), py::arg("dest_dir"),
          py::arg("connect_timeout"), py::arg("total_timeout"));
}

}  // namespace velkar_py
