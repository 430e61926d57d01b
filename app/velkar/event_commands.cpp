// velkar events: the Moon's principal phases, the equinoxes and solstices,
// the Moon's perigees and apogees and the planets' conjunctions,
// oppositions, elongations and stations over a span of dates.
#include <fmt/format.h>

#include <cmath>
#include <deque>
#include <limits>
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
    double mag_limit = std::numeric_limits<double>::quiet_NaN();
};

// Kinds the issue of events will hold but the search does not find yet.
const char *const NOT_YET[] = {"eclipses", "lunar_eclipses", "solar_eclipses"};

std::string known_kinds() {
    std::string s = "phases, seasons, apsides, planets, occultations, all";
    for (int k = 0; k < VELKAR_SKY_EVENT_KINDS; ++k)
        if (const char *name = velkar_almanac_sky_event_name(k)) s += std::string(", ") + name;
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
                            ": these events are not yet available (phases, seasons, apsides, "
                            "planets and occultations are)");
        const unsigned m = velkar_almanac_sky_event_mask(word.c_str());
        if (!m) usage_error("--kind " + word + ": not a kind of event; one of " + known_kinds());
        mask |= m;
    }
    if (!mask) usage_error("--kind names no kind of event");
    return mask;
}

// The events found, with copies of what their pointers reach only during
// the callback (a star's name, an occultation's details).
struct Collected {
    std::vector<velkar_sky_event> events;
    std::deque<std::string> objects;
    std::deque<velkar_occultation> occultations;
};

int collect(const velkar_sky_event *e, void *user) {
    auto &c = *static_cast<Collected *>(user);
    c.events.push_back(*e);
    if (e->occultation) {
        c.objects.emplace_back(e->object);
        c.occultations.push_back(*e->occultation);
        c.events.back().object = c.objects.back().c_str();
        c.events.back().occultation = &c.occultations.back();
    }
    return 0;
}

// A --kind list that names occultations itself ("all" does not count:
// without a site it means every kind seen from the Earth's centre).
bool names_occultations(const std::string &list) {
    for (const char *w : {"occultations", "occultation_disappearance", "occultation_reappearance"})
        if (("," + list + ",").find(std::string(",") + w + ",") != std::string::npos) return true;
    return false;
}

// The occultation's fields of the JSON output.
void occultation_json(const velkar_occultation &o, json &j) {
    j["limb"] = o.limb;
    j["position_angle_degrees"] = o.position_angle_degrees;
    j["moon_altitude_degrees"] = o.moon_altitude_degrees;
    j["object_altitude_degrees"] = o.object_altitude_degrees;
    j["moon_azimuth_degrees"] = o.moon_azimuth_degrees;
    j["illuminated_fraction"] = o.illuminated_fraction;
    if (!std::isnan(o.magnitude)) j["magnitude"] = o.magnitude;
}

// The occultation's CSV columns (empty for another kind).
std::string occultation_csv(const velkar_sky_event &e) {
    if (!e.occultation) return ",,,,";
    const velkar_occultation &o = *e.occultation;
    return fmt::format("{},{:.2f},{:.3f},{:.3f},{:.4f}", o.limb, o.position_angle_degrees,
                       o.moon_altitude_degrees, o.object_altitude_degrees, o.illuminated_fraction);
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
        if (e.occultation) occultation_json(*e.occultation, j);
        arr.push_back(j);
    }
    emit(json{{"model", s.model_name()}, {"site", site_json(s)}, {"events", arr}}.dump(2) + "\n");
}

void write_csv(const Session &s, const std::vector<velkar_sky_event> &ev) {
    std::string out =
        "event,object,utc,jd_tt,jd_utc,local,distance_km,model,elongation_degrees,limb,"
        "position_angle_degrees,moon_altitude_degrees,object_altitude_degrees,"
        "illuminated_fraction\n";
    const bool local = zone_known(s);
    for (const velkar_sky_event &e : ev)
        out += fmt::format("{},{},{},{:.8f},{:.8f},{},{},{},{},{}\n",
                           velkar_almanac_sky_event_name(e.kind), e.object, s.utc_text(e.jd_utc),
                           e.jd_tt, e.jd_utc, local ? s.local_text(e.jd_utc) : "", distance_text(e),
                           s.model_name(), elongation_text(e), occultation_csv(e));
    emit(out);
}

// The occultation columns of the text table.
void occultation_cells(const velkar_sky_event &e, std::vector<std::string> &row) {
    if (!e.occultation) {
        row.insert(row.end(), 4, "");
        return;
    }
    const velkar_occultation &o = *e.occultation;
    row.push_back(o.limb);
    row.push_back(fixed(o.position_angle_degrees, 1));
    row.push_back(fixed(o.moon_altitude_degrees, 1));
    row.push_back(fixed(o.illuminated_fraction, 2));
}

void write_text(const Session &s, const std::vector<velkar_sky_event> &ev, double jd_utc,
                bool apsides, bool planets, bool occultations) {
    Table tab;
    const bool local = zone_known(s);
    tab.header = {"Event", "Object", "UTC"};
    if (local) tab.header.push_back("Local (" + s.zone + ")");
    if (apsides) tab.header.push_back("Distance (km)");
    if (planets) tab.header.push_back("Elongation (deg)");
    const size_t numbers = tab.header.size() - (apsides ? 1 : 0) - (planets ? 1 : 0);
    if (occultations)
        for (const char *h : {"Limb", "PA (deg)", "Moon alt (deg)", "Lit"}) tab.header.push_back(h);
    tab.right.assign(tab.header.size(), false);
    for (size_t k = numbers; k < tab.header.size(); ++k) tab.right[k] = true;
    for (const velkar_sky_event &e : ev) {
        std::vector<std::string> row = {velkar_almanac_sky_event_name(e.kind), e.object,
                                        s.utc_text(e.jd_utc)};
        if (local) row.push_back(s.local_text(e.jd_utc).replace(10, 1, " "));
        if (apsides) row.push_back(distance_text(e));
        if (planets) row.push_back(elongation_text(e));
        if (occultations) occultation_cells(e, row);
        tab.rows.push_back(row);
    }
    emit(fmt::format("velkar events\n{}\n{}\n", s.model_line(), s.zone_line(jd_utc)) +
         tab.render());
}

void run_events(const CommonOptions &o, const EventArgs &a) {
    if (a.from.empty() || a.to.empty()) usage_error("events needs both --from and --to");
    unsigned mask = kinds_mask(a.kinds);
    Session s(o);
    if (!s.has_site && (mask & VELKAR_SKY_OCCULTATIONS)) {
        if (names_occultations(a.kinds)) usage_error("occultations need --site");
        mask &= ~VELKAR_SKY_OCCULTATIONS;
    }
    const velkar_instant from = s.instant(a.from), to = s.instant(a.to);
    if (to.jd_tt < from.jd_tt) usage_error("--to is before --from");
    Collected found;
    const std::vector<velkar_sky_event> &ev = found.events;
    char msg[600];
    int rc =
        velkar_almanac_sky_events_at(s.alm, &s.ov, s.site_ptr(), a.mag_limit, from.jd_tt, to.jd_tt,
                                     mask, s.eph, s.image.get(), collect, &found, msg, sizeof msg);
    if (rc == VELKAR_ALMANAC_E_ARGUMENT) usage_error(msg);
    if (rc) data_error(msg);
    if (s.format == Format::json)
        write_json(s, ev);
    else if (s.format == Format::csv)
        write_csv(s, ev);
    else
        write_text(s, ev, from.jd_utc, (mask & VELKAR_SKY_APSIDES) != 0,
                   (mask & (VELKAR_SKY_PLANETS)) != 0, (mask & VELKAR_SKY_OCCULTATIONS) != 0);
}

}  // namespace

void add_events_command(CLI::App &app) {
    auto o = std::make_shared<CommonOptions>();
    auto a = std::make_shared<EventArgs>();
    CLI::App *c = app.add_subcommand(
        "events", "Moon phases, equinoxes and solstices, apsides, planets' events, occultations");
    c->add_option("--from", a->from, "start of the span (forms of --date)")->required();
    c->add_option("--to", a->to, "end of the span, excluded (at most 200 years after --from)")
        ->required();
    c->add_option("--kind", a->kinds,
                  "comma-separated: phases, seasons, apsides, planets, occultations, all, or "
                  "event names "
                  "(new_moon, first_quarter, full_moon, last_quarter, march_equinox, "
                  "june_solstice, september_equinox, december_solstice, perigee, apogee, "
                  "opposition, conjunction, inferior_conjunction, superior_conjunction, "
                  "greatest_elongation_east, greatest_elongation_west, stationary_retrograde, "
                  "stationary_direct, occultation_disappearance, occultation_reappearance)")
        ->capture_default_str();
    c->add_option("--mag", a->mag_limit,
                  "occultations: only stars of catalog V magnitude up to this (default: every "
                  "star of the list)");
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
        "--site). Occultations (group occultations; needs --site, and \"all\" without a site "
        "leaves them out): the disappearances and reappearances behind the Moon of the planets "
        "Mercury to Pluto (their centres) and of the bright stars (--mag limits them), seen from "
        "the site in topocentric places, each with the limb (bright or dark, the sunlit half "
        "facing the Sun), the position angle of the contact on the Moon's limb (north through "
        "east), the altitudes and the Moon's illuminated fraction; the Moon's limb is the mean "
        "one (radius 1737.4 km), and a contact with the Moon below the horizon is left out. "
        "Eclipses are not yet available.");
    c->callback([o, a] { run_events(*o, *a); });
}

}  // namespace velkar::cli
