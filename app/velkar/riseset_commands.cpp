// velkar rise-set: risings, transits and settings of the Sun, the Moon,
// planets, bright stars or a star given by its catalog values, and the
// Sun's twilights, for local days.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_common.h"
#include "commands.h"
#include "minor_common.h"
#include "star_values.h"

using json = nlohmann::ordered_json;

namespace velkar::cli {
namespace {

struct RiseSetArgs {
    std::vector<std::string> names;
    StarArgs star;  // --ra/--dec and the other catalog values
    bool lower = false;
    std::string from, to;
    std::optional<double> utc_offset;  // hours
    bool no_twilight = false;
    bool night = false;
    std::string elements;  // --elements: a comet or asteroid file for the NAMEs
};

// The clock of the local days: the session's time zone, or a fixed
// offset from UTC when --utc-offset is given.
struct LocalClock {
    const Session &s;
    std::optional<double> fixed;  // hours east
    double offset(double jd_utc) const { return fixed ? *fixed : s.zone_offset(jd_utc); }
    std::string name() const { return fixed ? fmt::format("UTC{:+g}", *fixed) : s.zone; }
    // "2026-12-21T23:00:00+01:00"
    std::string text(double jd_utc) const {
        char buf[64];
        if (velkar_almanac_format_offset(s.alm, jd_utc, offset(jd_utc), 0, buf, sizeof buf))
            return "?";
        return buf;
    }
    std::string date(double jd_utc) const { return text(jd_utc).substr(0, text(jd_utc).find('T')); }
};

// One local day (or night: noon to noon) as UTC Julian dates, and the
// local date it is of.
struct Span {
    double from, to;
    std::string date;
};

// The span of the local day (start_hour 0) or night (12) that text names:
// a calendar date alone names that day, an instant the one that holds it.
Span span_of(Session &s, const LocalClock &c, const std::string &text, double start_hour) {
    char msg[600];
    Span d{0, 0, ""};
    if (c.fixed) {
        if (velkar_almanac_local_day(s.alm, text.c_str(), *c.fixed, &s.ov, &d.from, msg,
                                     sizeof msg))
            usage_error(msg);
        // An instant before local noon belongs to the night that began the
        // day before.
        if (start_hour > 0 && text.size() != 10) {
            int scale;
            double jd;
            s.parse_date(text, scale, jd);
            if (s.instant(scale, jd).jd_utc < d.from + start_hour / 24.0) d.from -= 1.0;
        }
        d.from += start_hour / 24.0;
        d.to = d.from + 1.0;
    } else if (velkar_almanac_zone_day(s.alm, text.c_str(), s.zone.c_str(), start_hour, &s.ov,
                                       &d.from, &d.to, msg, sizeof msg)) {
        usage_error(msg);
    }
    if (msg[0]) s.warn(msg);
    d.date = c.date(d.from);
    return d;
}

// The local days (or nights) asked for, in order.
std::vector<Span> spans_asked(Session &s, const RiseSetArgs &a, const LocalClock &c) {
    const double start_hour = a.night ? 12.0 : 0.0;
    if (a.from.empty() && a.to.empty()) return {span_of(s, c, s.opt.date, start_hour)};
    if (a.from.empty() || a.to.empty()) usage_error("a range needs both --from and --to");
    const Span first = span_of(s, c, a.from, start_hour), last = span_of(s, c, a.to, start_hour);
    if (last.from < first.from) usage_error("--to is before --from");
    if (last.from - first.from > 3660)
        usage_error("a rise-set range may hold at most ten years of days");
    std::vector<Span> out{first};
    while (out.back().to < last.to - 1e-6)
        out.push_back(span_of(s, c, fmt::format("jd:{:.9f}", out.back().to + 1e-6), start_hour));
    return out;
}

struct DayEvent {
    velkar_event e;
    std::string date;    // the local date of the day or night it falls in
    const char *object;  // the name of the object it is of
};

// The events of every object, day by day: within each day those of all
// objects in time order (whole-day events at the day's start, in the
// order the objects were named).
std::vector<DayEvent> find_events(Session &s, const std::vector<velkar_object> &objs,
                                  const std::vector<Span> &spans, unsigned kinds) {
    std::vector<DayEvent> out;
    // Room for every event of a day: at most a rising, two transits, a
    // setting and the six twilights, and a margin.
    std::vector<velkar_event> ev(32);
    char msg[600];
    for (const Span &d : spans) {
        const size_t first = out.size();
        for (const velkar_object &obj : objs) {
            int count = 0;
            int rc = velkar_almanac_events_with(
                s.alm, &obj, &s.site, d.from, d.to, kinds, &s.ov, s.eph, s.image.get(), ev.data(),
                static_cast<int>(ev.size()), &count, msg, sizeof msg);
            if (rc == VELKAR_ALMANAC_E_ARGUMENT) usage_error(msg);
            if (rc) data_error(std::string(obj.name) + ": " + msg);
            for (int k = 0; k < count; ++k)
                out.push_back({ev[static_cast<size_t>(k)], d.date, obj.name});
        }
        std::stable_sort(
            out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
            [](const DayEvent &x, const DayEvent &y) { return x.e.jd_utc < y.e.jd_utc; });
    }
    return out;
}

// The objects asked for: each NAME, and the star of the catalog values.
std::vector<velkar_object> objects_asked(const RiseSetArgs &a) {
    std::vector<velkar_object> objs;
    char msg[600];
    std::unique_ptr<MinorFile> file;
    if (!a.elements.empty()) file = std::make_unique<MinorFile>(a.elements);
    for (const std::string &name : a.names) {
        velkar_object obj;
        // With --elements a name the almanac does not know is the file's.
        if (!file)
            obj = object_by_name(name);
        else if (velkar_almanac_object_by_name(name.c_str(), &obj, msg, sizeof msg))
            velkar_almanac_object_from_minor(&file->bodies()[file->find(name)], &obj);
        objs.push_back(obj);
    }
    const StarArgs &st = a.star;
    if (st.ra || st.dec || st.pmra || st.pmdec || st.parallax || st.rv || st.epoch)
        objs.push_back(star_object(st));  // checks that both --ra and --dec are there
    if (objs.empty())
        usage_error("rise-set needs a NAME (Sun, Moon, a planet or a bright star) or --ra/--dec");
    return objs;
}

// "Sun, Moon and Vega"
std::string names_of(const std::vector<velkar_object> &objs) {
    std::string out;
    for (size_t k = 0; k < objs.size(); ++k)
        out += (k == 0 ? "" : k + 1 == objs.size() ? " and " : ", ") + std::string(objs[k].name);
    return out;
}

// A day without a rising or a setting: the event names the whole day.
bool whole_day(const velkar_event &e) {
    return e.event == VELKAR_EVENT_ALWAYS_UP || e.event == VELKAR_EVENT_NEVER_RISES;
}

void write_json(const Session &s, const std::vector<DayEvent> &ev, const LocalClock &c,
                const std::vector<Span> &spans) {
    json arr = json::array();
    for (const DayEvent &d : ev) {
        const velkar_event &e = d.e;
        json j = {{"object", d.object},
                  {"event", velkar_almanac_event_name(e.event)},
                  {"date", d.date},
                  {"utc", s.utc_text(e.jd_utc)},
                  {"local", c.text(e.jd_utc)},
                  {"utc_offset_hours", c.offset(e.jd_utc)},
                  {"time_zone", c.name()},
                  {"jd_utc", e.jd_utc},
                  {"azimuth_degrees", e.azimuth_degrees},
                  {"altitude_degrees", e.altitude_degrees}};
        if (whole_day(e)) {
            j["azimuth_degrees"] = nullptr;
            j["altitude_degrees"] = nullptr;
        }
        arr.push_back(j);
    }
    emit(json{{"model", s.model_name()},
              {"site", site_json(s)},
              {"time_zone", c.name()},
              {"utc_offset_hours", c.offset(spans.front().from)},
              {"events", arr}}
             .dump(2) +
         "\n");
}

void write_csv(const Session &s, const std::vector<DayEvent> &ev, const LocalClock &c) {
    std::string out =
        "object,event,utc,jd_utc,azimuth_degrees,altitude_degrees,model,date,local,time_zone\n";
    for (const DayEvent &d : ev) {
        const velkar_event &e = d.e;
        bool flag = whole_day(e);
        out += fmt::format("{},{},{},{:.8f},{},{},{},{},{},{}\n", csv_field(d.object),
                           velkar_almanac_event_name(e.event), s.utc_text(e.jd_utc), e.jd_utc,
                           flag ? "" : fixed(e.azimuth_degrees, 4),
                           flag ? "" : fixed(e.altitude_degrees, 4), s.model_name(), d.date,
                           c.text(e.jd_utc), csv_field(c.name()));
    }
    emit(out);
}

// One row of the text table (without the object's name).
std::vector<std::string> event_cells(const Session &s, const DayEvent &d, const LocalClock &c) {
    const velkar_event &e = d.e;
    if (whole_day(e))
        return {e.event == VELKAR_EVENT_ALWAYS_UP ? "always up" : "never rises", "(whole day)",
                d.date, "", ""};
    std::string local = c.text(e.jd_utc).replace(10, 1, " ");
    // Azimuths within half the last shown decimal of north read 0.00.
    const double az =
        e.azimuth_degrees >= 359.995 || e.azimuth_degrees < 0.005 ? 0.0 : e.azimuth_degrees;
    return {velkar_almanac_event_name(e.event), s.utc_text(e.jd_utc), local, fixed(az, 2),
            fixed(e.altitude_degrees, 2)};
}

// The table of events; with several objects a first column names each
// event's object.
void write_text(const Session &s, const std::vector<velkar_object> &objs,
                const std::vector<DayEvent> &ev, const LocalClock &c, bool night) {
    const bool several = objs.size() > 1;
    Table tab;
    tab.header = {"Event", "UTC", "Local (" + c.name() + ")", "Az (deg)", "Alt (deg)"};
    tab.right = {false, false, false, true, true};
    if (several) {
        tab.header.insert(tab.header.begin(), "Object");
        tab.right.insert(tab.right.begin(), false);
    }
    for (const DayEvent &d : ev) {
        tab.rows.push_back(event_cells(s, d, c));
        if (several) tab.rows.back().insert(tab.rows.back().begin(), d.object);
    }
    emit(fmt::format("velkar rise-set {}\nSite {}{:.5f}, {:.5f}, {:.0f} m\n{}\n{}\n\n",
                     names_of(objs), s.site_name.empty() ? "" : s.site_name + " ", s.site.latitude,
                     s.site.longitude, s.site.height, s.model_line(),
                     night ? "Local nights of " + c.name() + ", noon to noon"
                           : "Local days of " + c.name()) +
         tab.render());
}

void run_rise_set(const CommonOptions &o, const RiseSetArgs &a) {
    Session s(o);
    if (!s.has_site)
        usage_error("rise-set needs a site: --site LAT,LON[,HEIGHT_M] or an observatory name");
    const std::vector<velkar_object> objs = objects_asked(a);
    if (a.utc_offset && (!std::isfinite(*a.utc_offset) || std::fabs(*a.utc_offset) > 14))
        usage_error("--utc-offset must be within +-14 hours");
    LocalClock c{s, a.utc_offset ? std::optional<double>(*a.utc_offset + 0.0) : std::nullopt};
    const std::vector<Span> spans = spans_asked(s, a, c);
    s.instant(VELKAR_SCALE_UTC, spans.front().from);  // the time data's warnings, once
    const unsigned kinds = (a.no_twilight ? 0u : unsigned(VELKAR_EVENTS_TWILIGHT)) |
                           (a.lower ? unsigned(VELKAR_EVENTS_LOWER_TRANSIT) : 0u);
    const std::vector<DayEvent> ev = find_events(s, objs, spans, kinds);
    if (s.format == Format::json)
        write_json(s, ev, c, spans);
    else if (s.format == Format::csv)
        write_csv(s, ev, c);
    else
        write_text(s, objs, ev, c, a.night);
}

}  // namespace

void add_rise_set_command(CLI::App &app) {
    auto o = std::make_shared<CommonOptions>();
    auto a = std::make_shared<RiseSetArgs>();
    CLI::App *c =
        app.add_subcommand("rise-set", "risings, transits, settings and twilights at a site");
    c->add_option("NAME", a->names,
                  "Sun, Moon, a planet, a star with an IAU name or \"HIP N\"; several "
                  "for the events of all");
    add_star_value_options(c, a->star);
    c->add_option("--elements", a->elements,
                  "a comet and asteroid element file (as velkar minor reads) for the NAMEs");
    c->add_flag("--lower", a->lower, "lower transits too (hour angle 12 hours)");
    c->add_option("--from", a->from,
                  "first local day of a range (forms of --date, at most 64 characters)");
    c->add_option("--to", a->to, "last local day of a range");
    c->add_option("--utc-offset", a->utc_offset,
                  "a fixed offset from UTC, hours, for the local days, in place of the time zone");
    c->add_flag("--night", a->night,
                "local nights, noon to noon (dusk, night and dawn together), in place of days");
    c->add_flag("--no-twilight", a->no_twilight, "leave out the Sun's twilights");
    add_common_options(c, *o);
    c->footer(
        "For the local day of --date (or each day from --from to --to): rising, upper transit and "
        "setting (and with --lower the lower transit), with azimuth and (geometric) altitude, of "
        "each NAME and of the star given by --ra/--dec (named 'star'), all in time order within "
        "each day; for the Sun also civil, nautical and "
        "astronomical dawn and dusk (centre 6, 12, 18 degrees below the horizon). Conventions: "
        "rising and setting of the upper limb of the Sun and the Moon (the centre of planets and "
        "stars), standard refraction of 34 arcmin at the horizon, the Moon's parallax (its "
        "topocentric place) and semidiameter from its distance, the Sun's semidiameter 959.63 "
        "arcsec at 1 AU. A day without rising or setting is reported as 'always up' or "
        "'never rises', with the local date it describes. Each event is found to better than 1 "
        "second. Local days run from midnight to midnight of the time zone (--tz; by default a "
        "named observatory's zone, else UTC), 23 or 25 hours across a change of daylight "
        "saving; times are given in UTC and in the zone. Places and sidereal time follow "
        "--model (iau2006 by default; the output names it).");
    c->callback([o, a] { run_rise_set(*o, *a); });
}

}  // namespace velkar::cli
