// velkar events: the Moon's principal phases, the equinoxes and solstices,
// the Moon's perigees and apogees and the planets' conjunctions,
// oppositions, elongations and stations over a span of dates.
#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cli_common.h"
#include "commands.h"

using json = nlohmann::ordered_json;

namespace velkar::cli {
namespace {

struct EventArgs {
    std::string from, to;
    std::string kinds = "phases,seasons,apsides";
};

// Kinds the issue of events will hold but the search does not find yet.
const char *const NOT_YET[] = {"eclipses", "lunar_eclipses", "solar_eclipses", "occultations"};

std::string known_kinds() {
    std::string s = "phases, seasons, apsides, planets, all";
    for (int k = 0; k < VELKAR_SKY_EVENT_KINDS; ++k)
        s += std::string(", ") + velkar_almanac_sky_event_name(k);
    return s;
}

// The mask of a --kind list ("phases,perigee", ...).
unsigned kinds_mask(const std::string &list) {
    unsigned mask = 0;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string word = list.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        for (const char *n : NOT_YET)
            if (word == n)
                usage_error("--kind " + word +
                            ": these events are not yet available (phases, seasons, apsides and "
                            "planets are)");
        const unsigned m = velkar_almanac_sky_event_mask(word.c_str());
        if (!m) usage_error("--kind " + word + ": not a kind of event; one of " + known_kinds());
        mask |= m;
    }
    if (!mask) usage_error("--kind names no kind of event");
    return mask;
}

int collect(const velkar_sky_event *e, void *user) {
    static_cast<std::vector<velkar_sky_event> *>(user)->push_back(*e);
    return 0;
}

// A zone is known when --tz names one or the site is a named observatory.
bool zone_known(const Session &s) { return !s.opt.tz.empty() || s.zone != "UTC"; }

std::string distance_text(const velkar_sky_event &e) {
    return std::isnan(e.distance_km) ? "" : fixed(e.distance_km, 0);
}

std::string elongation_text(const velkar_sky_event &e) {
    return std::isnan(e.elongation_degrees) ? "" : fixed(e.elongation_degrees, 2);
}

void write_json(const Session &s, const std::vector<velkar_sky_event> &ev) {
    json arr = json::array();
    for (const velkar_sky_event &e : ev) {
        json j = {{"event", velkar_almanac_sky_event_name(e.kind)},
                  {"object", e.object},
                  {"utc", s.utc_text(e.jd_utc)},
                  {"jd_tt", e.jd_tt},
                  {"jd_utc", e.jd_utc}};
        if (zone_known(s)) {
            j["local"] = s.local_text(e.jd_utc);
            j["time_zone"] = s.zone;
        }
        if (!std::isnan(e.distance_km)) j["distance_km"] = e.distance_km;
        if (!std::isnan(e.elongation_degrees)) j["elongation_degrees"] = e.elongation_degrees;
        arr.push_back(j);
    }
    emit(json{{"model", s.model_name()}, {"site", site_json(s)}, {"events", arr}}.dump(2) + "\n");
}

void write_csv(const Session &s, const std::vector<velkar_sky_event> &ev) {
    std::string out = "event,object,utc,jd_tt,jd_utc,local,distance_km,model,elongation_degrees\n";
    const bool local = zone_known(s);
    for (const velkar_sky_event &e : ev)
        out += fmt::format("{},{},{},{:.8f},{:.8f},{},{},{},{}\n",
                           velkar_almanac_sky_event_name(e.kind), e.object, s.utc_text(e.jd_utc),
                           e.jd_tt, e.jd_utc, local ? s.local_text(e.jd_utc) : "", distance_text(e),
                           elongation_text(e), s.model_name());
    emit(out);
}

void write_text(const Session &s, const std::vector<velkar_sky_event> &ev, double jd_utc,
                bool apsides, bool planets) {
    Table tab;
    const bool local = zone_known(s);
    tab.header = {"Event", "Object", "UTC"};
    if (local) tab.header.push_back("Local (" + s.zone + ")");
    if (apsides) tab.header.push_back("Distance (km)");
    if (planets) tab.header.push_back("Elongation (deg)");
    tab.right.assign(tab.header.size(), false);
    for (size_t k = tab.header.size() - (apsides ? 1 : 0) - (planets ? 1 : 0);
         k < tab.header.size(); ++k)
        tab.right[k] = true;
    for (const velkar_sky_event &e : ev) {
        std::vector<std::string> row = {velkar_almanac_sky_event_name(e.kind), e.object,
                                        s.utc_text(e.jd_utc)};
        if (local) row.push_back(s.local_text(e.jd_utc).replace(10, 1, " "));
        if (apsides) row.push_back(distance_text(e));
        if (planets) row.push_back(elongation_text(e));
        tab.rows.push_back(row);
    }
    emit(fmt::format("velkar events\n{}\n{}\n", s.model_line(), s.zone_line(jd_utc)) +
         tab.render());
}

void run_events(const CommonOptions &o, const EventArgs &a) {
    if (a.from.empty() || a.to.empty()) usage_error("events needs both --from and --to");
    const unsigned mask = kinds_mask(a.kinds);
    Session s(o);
    const velkar_instant from = s.instant(a.from), to = s.instant(a.to);
    if (to.jd_tt < from.jd_tt) usage_error("--to is before --from");
    std::vector<velkar_sky_event> ev;
    char msg[600];
    int rc = velkar_almanac_sky_events(s.alm, &s.ov, from.jd_tt, to.jd_tt, mask, s.eph,
                                       s.image.get(), collect, &ev, msg, sizeof msg);
    if (rc == VELKAR_ALMANAC_E_ARGUMENT) usage_error(msg);
    if (rc) data_error(msg);
    if (s.format == Format::json)
        write_json(s, ev);
    else if (s.format == Format::csv)
        write_csv(s, ev);
    else
        write_text(s, ev, from.jd_utc, (mask & VELKAR_SKY_APSIDES) != 0,
                   (mask & (VELKAR_SKY_PLANETS)) != 0);
}

}  // namespace

void add_events_command(CLI::App &app) {
    auto o = std::make_shared<CommonOptions>();
    auto a = std::make_shared<EventArgs>();
    CLI::App *c = app.add_subcommand(
        "events", "Moon phases, equinoxes and solstices, apsides, planets' events");
    c->add_option("--from", a->from, "start of the span (forms of --date)")->required();
    c->add_option("--to", a->to, "end of the span, excluded (at most 200 years after --from)")
        ->required();
    c->add_option("--kind", a->kinds,
                  "comma-separated: phases, seasons, apsides, planets, all, or event names "
                  "(new_moon, first_quarter, full_moon, last_quarter, march_equinox, "
                  "june_solstice, september_equinox, december_solstice, perigee, apogee, "
                  "opposition, conjunction, inferior_conjunction, superior_conjunction, "
                  "greatest_elongation_east, greatest_elongation_west, stationary_retrograde, "
                  "stationary_direct)")
        ->capture_default_str();
    add_common_options(c, *o);
    c->footer(
        "Events from --from up to --to, in time order, seen from the Earth's centre: the Moon's "
        "principal phases (its apparent ecliptic longitude of date minus the Sun's at 0, 90, "
        "180, 270 degrees), the equinoxes and solstices (the Sun's apparent ecliptic longitude "
        "of date at 0, 90, 180, 270 degrees), and the Moon's perigees and apogees (least and "
        "greatest geocentric distance, given in km), and the planets' events, Mercury to Pluto "
        "(group planets): opposition and conjunction of Mars and beyond (the planet's apparent "
        "ecliptic longitude of date minus the Sun's at 180 and 0 degrees), inferior and "
        "superior conjunction of Mercury and Venus (0 degrees, the planet nearer or farther "
        "than the Sun), their greatest elongations east and west (the angle from the Sun "
        "greatest, given in degrees), and every planet's stations, stationary_retrograde and "
        "stationary_direct (the rate of its longitude zero). Method: the longitudes, the "
        "Moon's distance and the planets' angles from the Sun are sampled every day (every "
        "10 days for seasons alone), far below half the "
        "shortest spacing of two events of a kind, so none is missed; each zero between two "
        "samples is refined by the Illinois method to 1e-7 day, each event to better than 1 "
        "second. Places follow --model (iau2006 by default; the output names it). Times are "
        "UTC, and the clock time of the zone when one is known (--tz or a named observatory's "
        "--site). Eclipses and occultations are not yet available.");
    c->callback([o, a] { run_events(*o, *a); });
}

}  // namespace velkar::cli
