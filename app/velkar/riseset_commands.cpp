// velkar rise-set: risings, upper transits and settings of the Sun, the
// Moon, a planet or a bright star, and the Sun's twilights, for local days.
#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_common.h"
#include "commands.h"

using json = nlohmann::ordered_json;

namespace velkar::cli {
namespace {

struct RiseSetArgs {
    std::string name;
    std::string from, to;
    std::optional<double> utc_offset;  // hours
    bool no_twilight = false;
};

// The UTC Julian date of the local midnight that begins the local day text
// names (the almanac's rule: a calendar date alone names that day, an
// instant the day that holds it).
double local_day(Session &s, const std::string &text, double zone) {
    double jd;
    char msg[600];
    if (velkar_almanac_local_day(s.alm, text.c_str(), zone, &s.ov, &jd, msg, sizeof msg))
        usage_error(msg);
    if (msg[0]) s.warn(msg);
    return jd;
}

// The local days asked for: the first and the last, as the UTC Julian
// dates of the midnights that begin them.
struct Days {
    double first, last;
    int count() const { return static_cast<int>(std::lround(last - first)) + 1; }
};

Days days_asked(Session &s, const RiseSetArgs &a, double zone) {
    Days d;
    if (a.from.empty() && a.to.empty()) {
        d.first = d.last = local_day(s, s.opt.date, zone);
        return d;
    }
    if (a.from.empty() || a.to.empty()) usage_error("a range needs both --from and --to");
    d.first = local_day(s, a.from, zone);
    d.last = local_day(s, a.to, zone);
    if (d.last < d.first) usage_error("--to is before --from");
    if (d.last - d.first > 3660) usage_error("a rise-set range may hold at most ten years of days");
    return d;
}

std::vector<velkar_event> find_events(Session &s, const velkar_object &obj, const Days &d,
                                      bool twilight) {
    // Room for every event of every day: at most a rising, a transit, a
    // setting and the six twilights a day, and a margin.
    std::vector<velkar_event> ev(static_cast<size_t>(d.count()) * 16 + 16);
    int count = 0;
    char msg[600];
    int rc = velkar_almanac_events(s.alm, &obj, &s.site, d.first, d.first + d.count(), twilight,
                                   &s.ov, s.eph, s.image.get(), ev.data(),
                                   static_cast<int>(ev.size()), &count, msg, sizeof msg);
    if (rc == VELKAR_ALMANAC_E_ARGUMENT) usage_error(msg);
    if (rc) data_error(msg);
    ev.resize(static_cast<size_t>(count));
    return ev;
}

// A day without a rising or a setting: the event names the whole day.
bool whole_day(const velkar_event &e) {
    return e.event == VELKAR_EVENT_ALWAYS_UP || e.event == VELKAR_EVENT_NEVER_RISES;
}

void write_json(const Session &s, const velkar_object &obj, const std::vector<velkar_event> &ev,
                double zone) {
    json arr = json::array();
    for (const velkar_event &e : ev) {
        json j = {{"object", obj.name},
                  {"event", velkar_almanac_event_name(e.event)},
                  {"utc", s.utc_text(e.jd_utc)},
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
              {"utc_offset_hours", zone},
              {"events", arr}}
             .dump(2) +
         "\n");
}

void write_csv(const Session &s, const velkar_object &obj, const std::vector<velkar_event> &ev) {
    std::string out = "object,event,utc,jd_utc,azimuth_degrees,altitude_degrees,model\n";
    for (const velkar_event &e : ev) {
        bool flag = whole_day(e);
        out += fmt::format("{},{},{},{:.8f},{},{},{}\n", csv_field(obj.name),
                           velkar_almanac_event_name(e.event), s.utc_text(e.jd_utc), e.jd_utc,
                           flag ? "" : fixed(e.azimuth_degrees, 4),
                           flag ? "" : fixed(e.altitude_degrees, 4), s.model_name());
    }
    emit(out);
}

// One row of the text table.
std::vector<std::string> event_cells(const Session &s, const velkar_event &e, double zone) {
    if (whole_day(e))
        return {e.event == VELKAR_EVENT_ALWAYS_UP ? "always up" : "never rises",
                s.utc_text(e.jd_utc).substr(0, 10), "(whole day)", "", ""};
    std::string local = s.utc_text(e.jd_utc + zone / 24.0);
    local = local.substr(0, local.size() - 1).replace(10, 1, " ");
    // Azimuths within half the last shown decimal of north read 0.00.
    const double az =
        e.azimuth_degrees >= 359.995 || e.azimuth_degrees < 0.005 ? 0.0 : e.azimuth_degrees;
    return {velkar_almanac_event_name(e.event), s.utc_text(e.jd_utc), local, fixed(az, 2),
            fixed(e.altitude_degrees, 2)};
}

void write_text(const Session &s, const velkar_object &obj, const std::vector<velkar_event> &ev,
                double zone) {
    Table tab;
    tab.header = {"Event", "UTC", fmt::format("Local (UTC{:+g} h)", zone), "Az (deg)", "Alt (deg)"};
    tab.right = {false, false, false, true, true};
    for (const velkar_event &e : ev) tab.rows.push_back(event_cells(s, e, zone));
    emit(fmt::format("velkar rise-set {}\nSite {}{:.5f}, {:.5f}, {:.0f} m\n{}\n\n", obj.name,
                     s.site_name.empty() ? "" : s.site_name + " ", s.site.latitude,
                     s.site.longitude, s.site.height, s.model_line()) +
         tab.render());
}

void run_rise_set(const CommonOptions &o, const RiseSetArgs &a) {
    Session s(o);
    if (!s.has_site)
        usage_error("rise-set needs a site: --site LAT,LON[,HEIGHT_M] or an observatory name");
    velkar_object obj;
    char msg[600];
    if (velkar_almanac_object_by_name(a.name.c_str(), &obj, msg, sizeof msg)) usage_error(msg);
    double zone = a.utc_offset ? *a.utc_offset + 0.0 : velkar_almanac_zone_offset(s.site.longitude);
    if (!std::isfinite(zone) || std::fabs(zone) > 14)
        usage_error("--utc-offset must be within +-14 hours");
    const Days days = days_asked(s, a, zone);
    s.instant(VELKAR_SCALE_UTC, days.first);  // the time data's warnings for the range, once
    const std::vector<velkar_event> ev = find_events(s, obj, days, !a.no_twilight);
    if (s.format == Format::json)
        write_json(s, obj, ev, zone);
    else if (s.format == Format::csv)
        write_csv(s, obj, ev);
    else
        write_text(s, obj, ev, zone);
}

}  // namespace

void add_rise_set_command(CLI::App &app) {
    auto o = std::make_shared<CommonOptions>();
    auto a = std::make_shared<RiseSetArgs>();
    CLI::App *c =
        app.add_subcommand("rise-set", "risings, transits, settings and twilights at a site");
    c->add_option("NAME", a->name, "Sun, Moon, a planet or a bright star")->required();
    c->add_option("--from", a->from, "first local day of a range (forms of --date)");
    c->add_option("--to", a->to, "last local day of a range");
    c->add_option("--utc-offset", a->utc_offset,
                  "hours from UTC of the local day (default: the site's longitude / 15, rounded)");
    c->add_flag("--no-twilight", a->no_twilight, "leave out the Sun's twilights");
    add_common_options(c, *o);
    c->footer(
        "For the local day of --date (or each day from --from to --to): rising, upper transit and "
        "setting, with azimuth and (geometric) altitude; for the Sun also civil, nautical and "
        "astronomical dawn and dusk (centre 6, 12, 18 degrees below the horizon). Conventions: "
        "rising and setting of the upper limb of the Sun and the Moon (the centre of planets and "
        "stars), standard refraction of 34 arcmin at the horizon, the Moon's parallax (its "
        "topocentric place) and semidiameter from its distance, the Sun's semidiameter 959.63 "
        "arcsec at 1 AU. A day without rising or setting is reported as 'always up' or "
        "'never rises'. Each event is found to better than 1 second. Times are UTC. Places and "
        "sidereal time follow --model (iau2006 by default; the output names it).");
    c->callback([o, a] { run_rise_set(*o, *a); });
}

}  // namespace velkar::cli
