// velkar events: the Moon's principal phases, the equinoxes and solstices,
// the Moon's perigees and apogees, the planets' conjunctions, oppositions,
// elongations and stations, the eclipses over a span of dates, and the
// events of comets and asteroids named from an element file.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cli_common.h"
#include "commands.h"
#include "minor_common.h"

using json = nlohmann::ordered_json;

namespace velkar::cli {
namespace {

// Finds sky events between two dates and prints them as text, JSON or CSV. run_events checks the
// kinds asked for against the named bodies, turns the dates into instants and starts the almanac
// search, which hands over one event at a time to collect. Events of comets and asteroids come
// from a second search and are merged in by time. settle must run after that and before a writer,
// because the writers follow pointers inside each event. Optional columns are chosen from the
// kinds asked for, not from the events found.
struct EventArgs {
    std::string from, to;
    std::string kinds;  // empty: phases,seasons,apsides, or with NAMEs minor
    // NaN means no limit was given; the value is passed on to the search as it is.
    double mag_limit = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::string> names;  // comets and asteroids of --elements
    std::string elements;
};

// One bit per kind of event. These two exist only for comets and asteroids, so masks_asked takes
// them out of the mask for the other search.
constexpr unsigned MINOR_ONLY = (1u << VELKAR_SKY_PERIHELION) | (1u << VELKAR_SKY_CLOSEST_APPROACH);

// In the order of contacts_utc of a lunar eclipse, whose index picks the name; the CSV header
// repeats this order.
const char *const LUNAR_CONTACTS[6] = {"P1", "U1", "U2", "U3", "U4", "P4"};
// In the order of the local contacts of a solar eclipse; the Sun's altitudes at the contacts use
// the same index.
const char *const SOLAR_CONTACTS[4] = {"C1", "C2", "C3", "C4"};

// An event with what its pointers reach only during the callback (an
// eclipse's and an occultation's details, a star's name) copied out.
struct Event {
    // Between collect and settle the eclipse and occultation pointers in here are null, and the
    // object pointer must not be followed.
    velkar_sky_event e;
    bool has_eclipse = false;
    velkar_eclipse eclipse{};
    bool has_occultation = false;
    velkar_occultation occultation{};
    std::string object;
};

// Text for the error message on an unknown word: the group words, then the name of each single
// kind taken from the library, so that new kinds appear by themselves.
std::string known_kinds() {
    std::string s =
        "phases, seasons, apsides, planets, eclipses, lunar_eclipses, "
        "solar_eclipses, occultations, minor, all";
    for (int k = 0; k < VELKAR_SKY_EVENT_KINDS; ++k)
        s += std::string(", ") + velkar_almanac_sky_event_name(k);
    return s;
}

// The masks of a --kind list ("phases,perigee", ...): of every kind, and
// of those the word "minor" does not bring (the planets' oppositions come
// with "opposition" or "planets", not with "minor").
struct Masks {
    unsigned all = 0, without_minor = 0;
};

// Splits the list at commas and joins the bits of its words. Empty words are skipped, so
// "phases,,perigee" means the same as "phases,perigee".
Masks kinds_masks(const std::string &list) {
    Masks masks;
    unsigned &mask = masks.all;
    size_t start = 0;
    // The test is <= so that the last word, which has no comma after it, is still read. For
    // "phases," the last round starts at 7, the size, finds an empty word and sets start to 8,
    // which ends the loop.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string word = list.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        // A mask of 0 is the library's answer to a word it does not know.
        const unsigned m = velkar_almanac_sky_event_mask(word.c_str());
        if (!m) usage_error("--kind " + word + ": not a kind of event; one of " + known_kinds());
        mask |= m;
        // With "minor,opposition" the opposition bit still gets into without_minor, because the
        // second word brings it by itself.
        if (word != "minor") masks.without_minor |= m;
    }
    // Reached with a list of nothing but commas, for example.
    if (!mask) usage_error("--kind names no kind of event");
    return masks;
}

// Callback of both searches; user is the vector of events to fill. What the record points to is
// copied here, since it may be gone once the callback returns.
int collect(const velkar_sky_event *e, void *user) {
    Event ev;
    // Copies the pointers but not what they point to; the lines below take care of that.
    ev.e = *e;
    if (e->eclipse) {
        ev.has_eclipse = true;
        ev.eclipse = *e->eclipse;
    }
    if (e->occultation) {
        ev.has_occultation = true;
        ev.occultation = *e->occultation;
    }
    ev.object = e->object;
    // The copies above outlive the callback's record; the pointers are set
    // to them once every event is in (see settle).
    ev.e.eclipse = nullptr;
    ev.e.occultation = nullptr;
    // Adding an event may move those already in the vector, so pointers to their own members
    // cannot be set yet.
    static_cast<std::vector<Event> *>(user)->push_back(ev);
    return 0;
}

// Points each event's record at its own copies, once the vector holding
// them no longer moves.
void settle(std::vector<Event> &evs) {
    // Call it once, after the last change to the vector: adding, merging or copying events
    // afterwards would leave the pointers aimed at the old places.
    for (Event &ev : evs) {
        if (ev.has_eclipse) ev.e.eclipse = &ev.eclipse;
        if (ev.has_occultation) ev.e.occultation = &ev.occultation;
        // Even the name has to wait, because a short std::string keeps its characters inside the
        // object and they move with it.
        ev.e.object = ev.object.c_str();
    }
}

// The occultation's fields of the JSON output.
void occultation_json(const velkar_occultation &o, json &j) {
    j["limb"] = o.limb;
    j["position_angle_degrees"] = o.position_angle_degrees;
    j["moon_altitude_degrees"] = o.moon_altitude_degrees;
    j["object_altitude_degrees"] = o.object_altitude_degrees;
    j["moon_azimuth_degrees"] = o.moon_azimuth_degrees;
    j["illuminated_fraction"] = o.illuminated_fraction;
    // The magnitude is the one optional field here; its key is left out when the value is NaN.
    if (!std::isnan(o.magnitude)) j["magnitude"] = o.magnitude;
}

// The occultation's CSV columns (empty for another kind).
std::string occultation_csv(const velkar_sky_event &e) {
    // Five columns need four commas. The comma before the first of them comes from the row format
    // in write_csv.
    if (!e.occultation) return ",,,,";
    const velkar_occultation &o = *e.occultation;
    return fmt::format("{},{:.2f},{:.3f},{:.3f},{:.4f}", o.limb, o.position_angle_degrees,
                       o.moon_altitude_degrees, o.object_altitude_degrees, o.illuminated_fraction);
}

// NaN is the library's mark for a value that does not apply; in JSON it becomes null.
json number_or_null(double v) { return std::isnan(v) ? json(nullptr) : json(v); }

// Contacts by name, those that occur.
json contacts_json(const Session &s, const double *jd, const char *const *names, int n) {
    // Made an object from the start, so that an eclipse without contacts gives {} and not null. A
    // contact that does not happen has no key: a partial lunar eclipse lacks U2 and U3.
    json c = json::object();
    for (int k = 0; k < n; ++k)
        if (!std::isnan(jd[k])) c[names[k]] = s.utc_text(jd[k]);
    return c;
}

json local_json(const Session &s, const velkar_eclipse_local &l) {
    json j = {{"eclipsed", l.eclipsed != 0}, {"visible", l.visible != 0}};
    // A null pointer means there is no local kind to name; it must not be handed to json as a
    // string.
    j["kind"] = l.kind ? json(l.kind) : json(nullptr);
    j["contacts"] = contacts_json(s, l.contacts_utc, SOLAR_CONTACTS, 4);
    j["maximum"] = std::isnan(l.maximum_utc) ? json(nullptr) : json(s.utc_text(l.maximum_utc));
    j["magnitude"] = l.magnitude;
    j["obscuration"] = l.obscuration;
    // Uses the contact names as keys plus "maximum", and leaves out altitudes that are NaN, as is
    // done for the contact times.
    json alt = json::object();
    for (int k = 0; k < 4; ++k)
        if (!std::isnan(l.contact_altitudes_degrees[k]))
            alt[SOLAR_CONTACTS[k]] = l.contact_altitudes_degrees[k];
    if (!std::isnan(l.maximum_altitude_degrees)) alt["maximum"] = l.maximum_altitude_degrees;
    j["sun_altitude_degrees"] = alt;
    return j;
}

void add_eclipse_json(const Session &s, const Event &ev, json &j) {
    const velkar_eclipse &x = ev.eclipse;
    j["kind"] = x.kind;
    j["magnitude"] = x.magnitude;
    // The event's kind decides the shape of the record. A lunar eclipse is complete after its
    // contacts; the place of greatest eclipse and the local circumstances below belong to solar
    // ones.
    if (ev.e.kind == VELKAR_SKY_LUNAR_ECLIPSE) {
        j["umbral_magnitude"] = x.umbral_magnitude;
        j["penumbral_magnitude"] = x.penumbral_magnitude;
        j["gamma"] = x.gamma;
        j["contacts"] = contacts_json(s, x.contacts_utc, LUNAR_CONTACTS, 6);
        return;
    }
    j["gamma"] = x.gamma;
    j["latitude_degrees"] = x.latitude_degrees;
    j["longitude_degrees"] = x.longitude_degrees;
    j["sun_altitude_degrees"] = number_or_null(x.sun_altitude_degrees);
    // The local part may be read only when has_local is set; the key is missing otherwise.
    if (x.has_local) j["local_circumstances"] = local_json(s, x.local);
}

// A zone is known when --tz names one or the site is a named observatory.
bool zone_known(const Session &s) { return !s.opt.tz.empty() || s.zone != "UTC"; }

// Empty for an event without a distance, which leaves its CSV cell or table cell blank.
std::string distance_text(const velkar_sky_event &e) {
    return std::isnan(e.distance_km) ? "" : fixed(e.distance_km, 0);
}

// Blank in the same way for events that have no elongation.
std::string elongation_text(const velkar_sky_event &e) {
    return std::isnan(e.elongation_degrees) ? "" : fixed(e.elongation_degrees, 2);
}

void write_json(const Session &s, const std::vector<Event> &evs) {
    json arr = json::array();
    for (const Event &ev : evs) {
        const velkar_sky_event &e = ev.e;
        // These keys are there for each event. The ones added below depend on the kind and on
        // whether a zone is known, so a reader has to test for them.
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
        if (!std::isnan(e.distance_au)) j["distance_au"] = e.distance_au;
        if (ev.has_eclipse) add_eclipse_json(s, ev, j);
        // Goes through the pointer, which is null for every event until settle has run.
        if (e.occultation) occultation_json(*e.occultation, j);
        arr.push_back(j);
    }
    // A span without events still gives a full document, with an empty events array.
    emit(json{{"model", s.model_name()}, {"site", site_json(s)}, {"events", arr}}.dump(2) + "\n");
}

// Blank for NaN, so that a missing number does not show up as "nan" in the output.
std::string cell(double v, int decimals) { return std::isnan(v) ? "" : fixed(v, decimals); }

// The same for times: a contact that does not occur gives an empty cell instead of a date made
// from NaN.
std::string utc_cell(const Session &s, double jd) { return std::isnan(jd) ? "" : s.utc_text(jd); }

// The eclipse columns of a CSV row (empty for the other events): the
// eclipse, its lunar contacts, then the local circumstances.
std::string eclipse_cells(const Session &s, const Event &ev) {
    // The 28 commas stand for 28 empty columns: 7 for the eclipse, 6 lunar contacts and 15 local
    // ones. Each cell brings its own leading comma. A column added here needs the same change in
    // this count and in the header of write_csv.
    if (!ev.has_eclipse) return std::string(28, ',');
    const velkar_eclipse &x = ev.eclipse;
    std::string out =
        fmt::format(",{},{},{},{},{},{},{}", x.kind, cell(x.magnitude, 5),
                    cell(x.umbral_magnitude, 5), cell(x.penumbral_magnitude, 5), cell(x.gamma, 5),
                    cell(x.latitude_degrees, 4), cell(x.longitude_degrees, 4));
    for (const double c : x.contacts_utc) out += "," + utc_cell(s, c);
    const velkar_eclipse_local &l = x.local;
    // The 15 local columns are 3 flags and kind, 4 contacts, 3 values of the maximum, 4 altitudes
    // at the contacts and 1 at the maximum.
    if (!x.has_local) return out + std::string(15, ',');
    // The local kind may be a null pointer, which becomes an empty cell.
    out += fmt::format(",{},{},{}", l.eclipsed, l.visible, l.kind ? l.kind : "");
    for (const double c : l.contacts_utc) out += "," + utc_cell(s, c);
    out += fmt::format(",{},{},{}", utc_cell(s, l.maximum_utc), cell(l.magnitude, 5),
                       cell(l.obscuration, 5));
    for (const double a : l.contact_altitudes_degrees) out += "," + cell(a, 3);
    return out + "," + cell(l.maximum_altitude_degrees, 3);
}

// The two flags add columns to the header and to each row alike, and both places must test them in
// the same order. The occultation columns are always written, empty for other events.
void write_csv(const Session &s, const std::vector<Event> &evs, bool eclipses, bool minor) {
    std::string out =
        "event,object,utc,jd_tt,jd_utc,local,distance_km,model,elongation_degrees,limb,"
        "position_angle_degrees,moon_altitude_degrees,object_altitude_degrees,"
        "illuminated_fraction";
    if (eclipses)
        out +=
            ",eclipse_kind,magnitude,umbral_magnitude,penumbral_magnitude,gamma,"
            "latitude_degrees,longitude_degrees,P1,U1,U2,U3,U4,P4,local_eclipsed,"
            "local_visible,local_kind,C1,C2,C3,C4,local_maximum,local_magnitude,"
            "local_obscuration,sun_altitude_C1,sun_altitude_C2,sun_altitude_C3,"
            "sun_altitude_C4,sun_altitude_maximum";
    if (minor) out += ",distance_au";
    out += "\n";
    // Without a known zone the local column stays in the file but is empty, so the column
    // positions do not depend on the options.
    const bool local = zone_known(s);
    for (const Event &ev : evs) {
        const velkar_sky_event &e = ev.e;
        // Eight decimals of a day are about 0.9 milliseconds. occultation_csv fills the last place
        // with five columns at once.
        out += fmt::format("{},{},{},{:.8f},{:.8f},{},{},{},{},{}",
                           velkar_almanac_sky_event_name(e.kind), e.object, s.utc_text(e.jd_utc),
                           e.jd_tt, e.jd_utc, local ? s.local_text(e.jd_utc) : "", distance_text(e),
                           s.model_name(), elongation_text(e), occultation_csv(e));
        if (eclipses) out += eclipse_cells(s, ev);
        if (minor) out += "," + cell(e.distance_au, 6);
        out += "\n";
    }
    emit(out);
}

// The occultation columns of the text table.
void occultation_cells(const velkar_sky_event &e, std::vector<std::string> &row) {
    // Four empty cells keep the row in step with the four occultation headings in write_text.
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

// HH:MM:SS of a UTC Julian date.
std::string clock(const Session &s, double jd) { return s.utc_text(jd).substr(11, 8); }

// The main facts of an eclipse on one line.
std::string eclipse_text(const Session &s, const Event &ev) {
    // Empty for other events, so their cell in the eclipse column is blank.
    if (!ev.has_eclipse) return "";
    const velkar_eclipse &x = ev.eclipse;
    std::string out = x.kind;
    // The lunar line ends here after its contacts; the place of greatest eclipse and the site part
    // below are for solar eclipses.
    if (ev.e.kind == VELKAR_SKY_LUNAR_ECLIPSE) {
        out += fmt::format(" umbral {:.4f} penumbral {:.4f}", x.umbral_magnitude,
                           x.penumbral_magnitude);
        for (int k = 0; k < 6; ++k)
            if (!std::isnan(x.contacts_utc[k]))
                out += fmt::format(" {} {}", LUNAR_CONTACTS[k], clock(s, x.contacts_utc[k]));
        return out;
    }
    // The signs of the position become letters: latitude -33.5 and longitude 151.25 read "33.50S
    // 151.25E". Zero counts as N and E.
    out += fmt::format(" magnitude {:.4f} at {:.2f}{} {:.2f}{}", x.magnitude,
                       std::fabs(x.latitude_degrees), x.latitude_degrees < 0 ? "S" : "N",
                       std::fabs(x.longitude_degrees), x.longitude_degrees < 0 ? "W" : "E");
    if (!x.has_local) return out;
    const velkar_eclipse_local &l = x.local;
    // Has to come before the next line, which prints the local kind and magnitudes and needs an
    // eclipse at the site.
    if (!l.eclipsed) return out + "; site: not eclipsed";
    out += fmt::format("; site: {} {:.4f} obscuration {:.4f}", l.kind, l.magnitude, l.obscuration);
    for (int k = 0; k < 4; ++k) {
        if (std::isnan(l.contacts_utc[k])) continue;
        out += fmt::format(" {} {}", SOLAR_CONTACTS[k], clock(s, l.contacts_utc[k]));
        // Puts the maximum in its place in time: after C2 when there is one, otherwise after C1. A
        // total eclipse reads C1, C2, max, C3, C4 and a partial one C1, max, C4.
        if (k == 1 || (k == 0 && std::isnan(l.contacts_utc[1])))
            out += fmt::format(" max {}", clock(s, l.maximum_utc));
    }
    out += fmt::format(", Sun at {:.1f} deg", l.maximum_altitude_degrees);
    if (!l.visible) out += " (below the horizon throughout)";
    return out;
}

// Which columns the text table has.
struct Columns {
    // run_events fills these by position, and since all are bool the compiler would not notice two
    // of them swapped.
    bool apsides, planets, eclipses, occultations, minor;
};

// Headings are set up first, then the rows. Each optional cell has to be pushed under the same
// condition and in the same order as its heading. jd_utc is the start of the span, used for the
// zone line.
void write_text(const Session &s, const std::vector<Event> &evs, double jd_utc, Columns col) {
    const bool apsides = col.apsides, planets = col.planets, eclipses = col.eclipses,
               occultations = col.occultations;
    Table tab;
    const bool local = zone_known(s);
    tab.header = {"Event", "Object", "UTC"};
    if (local) tab.header.push_back("Local (" + s.zone + ")");
    if (apsides) tab.header.push_back("Distance (km)");
    if (planets) tab.header.push_back("Elongation (deg)");
    if (col.minor) tab.header.push_back("Distance (AU)");
    // Index of the first optional number column, taken before the occultation headings are added.
    // With a zone, apsides and planets there are 6 headings, and 6 - 2 = 4 is where the distance
    // stands.
    const size_t numbers =
        tab.header.size() - (apsides ? 1 : 0) - (planets ? 1 : 0) - (col.minor ? 1 : 0);
    if (occultations)
        for (const char *h : {"Limb", "PA (deg)", "Moon alt (deg)", "Lit"}) tab.header.push_back(h);
    tab.right.assign(tab.header.size(), false);
    // Right-aligns from that column to the end, the occultation columns included; event, object
    // and times stay left-aligned.
    for (size_t k = numbers; k < tab.header.size(); ++k) tab.right[k] = true;
    // Added after the alignment loop so that this long text column stays left-aligned; right must
    // grow along with header.
    if (eclipses) {
        tab.header.push_back("Eclipse (UTC)");
        tab.right.push_back(false);
    }
    for (const Event &ev : evs) {
        const velkar_sky_event &e = ev.e;
        std::vector<std::string> row = {velkar_almanac_sky_event_name(e.kind), e.object,
                                        s.utc_text(e.jd_utc)};
        // Position 10 follows the ten characters of the date; the separator there is replaced by a
        // blank to make the table easier to read.
        if (local) row.push_back(s.local_text(e.jd_utc).replace(10, 1, " "));
        if (apsides) row.push_back(distance_text(e));
        if (planets) row.push_back(elongation_text(e));
        if (col.minor) row.push_back(cell(e.distance_au, 6));
        if (occultations) occultation_cells(e, row);
        if (eclipses) row.push_back(eclipse_text(s, ev));
        tab.rows.push_back(row);
    }
    emit(fmt::format("velkar events\n{}\n{}\n", s.model_line(), s.zone_line(jd_utc)) +
         tab.render());
}

// The events of the NAMEs of --elements, merged into ev in time order.
void add_minor_events(const Session &s, const EventArgs &a, unsigned mask, double from, double to,
                      std::vector<Event> &ev) {
    // Stays in scope until the function ends, so the element file is still loaded while the search
    // works on bodies taken from it.
    const MinorFile file(a.elements);
    std::vector<velkar_minor_body> bodies;
    // Gathers the named bodies in the order given, into one contiguous array, which is what the
    // search takes with a count. find turns a name into an index into the file's bodies.
    for (const std::string &name : a.names) bodies.push_back(file.bodies()[file.find(name)]);
    std::vector<Event> minor;
    char msg[600];
    // Uses the same callback as the main search but fills a separate list, which keeps the two
    // time orders apart until the merge.
    const int rc =
        velkar_almanac_minor_events(s.alm, &s.ov, bodies.data(), bodies.size(), from, to, mask,
                                    s.eph, s.image.get(), collect, &minor, msg, sizeof msg);
    // An argument error is the user's to correct and is reported as wrong usage; other codes count
    // as trouble with the data.
    if (rc == VELKAR_ALMANAC_E_ARGUMENT) usage_error(msg);
    if (rc) data_error(msg);
    std::vector<Event> merged;
    merged.reserve(ev.size() + minor.size());
    // std::merge needs both lists already in order of jd_tt. At equal times the events of ev come
    // first.
    std::merge(ev.begin(), ev.end(), minor.begin(), minor.end(), std::back_inserter(merged),
               [](const Event &x, const Event &y) { return x.e.jd_tt < y.e.jd_tt; });
    // Replaces the caller's vector with new copies, so settle may run only after this function.
    ev = std::move(merged);
}

// The kinds asked for, checked against the NAMEs.
Masks masks_asked(const EventArgs &a) {
    // Names and an element file are needed together: either one without the other is refused
    // below, each with its own message.
    const bool minor = !a.names.empty();
    if (minor && a.elements.empty())
        usage_error("events: a NAME is a comet or asteroid of --elements FILE, which is missing");
    if (!minor && !a.elements.empty())
        usage_error("events: --elements needs the NAMEs (or numbers, designations) of its bodies");
    // An empty --kind means the bodies' own events when NAMEs are given, and phases, seasons and
    // apsides when not.
    Masks m = kinds_masks(a.kinds.empty() ? (minor ? "minor" : "phases,seasons,apsides") : a.kinds);
    // With NAMEs at least one kind must apply to a comet or asteroid: "phases" alone is refused,
    // while "phases,opposition" passes and gives the Moon's phases too.
    if (minor && !(m.all & VELKAR_SKY_MINOR))
        usage_error(
            "--kind names no event of a comet or asteroid (opposition, conjunction, "
            "stationary_retrograde, stationary_direct, perihelion, closest_approach; "
            "group minor)");
    // Perihelion and closest approach may have been named outright, which puts them in
    // without_minor; the main search must not be asked for them.
    m.without_minor &= ~MINOR_ONLY;
    // Without NAMEs a list of only these two kinds is refused. A mixed list such as
    // "perihelion,full_moon" passes, and the search is then made for the full moons alone.
    if (!minor && (m.all & ~MINOR_ONLY) == 0)
        usage_error(
            "perihelion and closest_approach are events of comets and asteroids: give "
            "--elements FILE and their NAMEs");
    return m;
}

void run_events(const CommonOptions &o, const EventArgs &a) {
    // The parser already requires both options; this also catches one given as an empty string.
    if (a.from.empty() || a.to.empty()) usage_error("events needs both --from and --to");
    // Done before the Session is built, so a wrong combination of options is reported first.
    const Masks masks = masks_asked(a);
    Session s(o);
    // Without a site "all" leaves the occultations out; naming them is an
    // error.
    unsigned mask = 0;
    // Works on the kinds without those only "minor" brought in, and also gets the user's own
    // words, which show whether occultations were named or came with "all".
    if (velkar_almanac_sky_kinds_for_site(masks.without_minor, a.kinds.c_str(), s.has_site ? 1 : 0,
                                          &mask) != 0)
        usage_error("occultations need --site");
    const velkar_instant from = s.instant(a.from), to = s.instant(a.to);
    // Compared in TT. Equal dates are accepted and make an empty span, as the end is excluded.
    if (to.jd_tt < from.jd_tt) usage_error("--to is before --from");
    std::vector<Event> ev;
    char msg[600];
    // The site gives the local circumstances of solar eclipses and the
    // occultations.
    if (mask) {
        // Skipped when mask is 0, as there is then nothing to ask of the planets, Sun and Moon.
        // Events arrive in ev through collect.
        const int rc = velkar_almanac_sky_events_at(s.alm, &s.ov, s.site_ptr(), a.mag_limit,
                                                    from.jd_tt, to.jd_tt, mask, s.eph,
                                                    s.image.get(), collect, &ev, msg, sizeof msg);
        if (rc == VELKAR_ALMANAC_E_ARGUMENT) usage_error(msg);
        if (rc) data_error(msg);
    }
    const bool minor = !a.names.empty();
    // Takes masks.all and not mask: the kinds brought by "minor" are in the first only, and
    // without them the bodies' events would not be searched for.
    if (minor) add_minor_events(s, a, masks.all, from.jd_tt, to.jd_tt, ev);
    // The vector has its final content here; the writers below rely on the pointers this sets.
    settle(ev);
    // Taken from the mask, so the eclipse columns appear even when the span holds no eclipse.
    const bool eclipses = (mask & (VELKAR_SKY_LUNAR_ECLIPSES | VELKAR_SKY_SOLAR_ECLIPSES)) != 0;
    if (s.format == Format::json)
        write_json(s, ev);
    else if (s.format == Format::csv)
        write_csv(s, ev, eclipses, minor);
    else
        write_text(s, ev, from.jd_utc,
                   {(mask & VELKAR_SKY_APSIDES) != 0, (mask & VELKAR_SKY_PLANETS) != 0, eclipses,
                    (mask & VELKAR_SKY_OCCULTATIONS) != 0, minor});
}

}  // namespace

void add_events_command(CLI::App &app) {
    // Both option sets are shared with the callback at the end, which runs after this function has
    // returned; the parser writes into them in between.
    auto o = std::make_shared<CommonOptions>();
    auto a = std::make_shared<EventArgs>();
    CLI::App *c = app.add_subcommand(
        "events",
        "Moon phases, equinoxes and solstices, apsides, planets' events, eclipses, occultations");
    // A positional option bound to a vector, so several names can be given in one command.
    c->add_option("NAME", a->names,
                  "comets or asteroids of --elements (name, number or designation) whose "
                  "events to find too");
    c->add_option("--elements", a->elements,
                  "a comet and asteroid element file (as velkar minor reads) for the NAMEs");
    c->add_option("--from", a->from, "start of the span (forms of --date)")->required();
    c->add_option("--to", a->to, "end of the span, excluded (at most 200 years after --from)")
        ->required();
    c->add_option(
        "--kind", a->kinds,
        "comma-separated: phases, seasons, apsides, planets, eclipses, "
        "lunar_eclipses, solar_eclipses, occultations, minor, all, or event names (new_moon, "
        "first_quarter, full_moon, last_quarter, march_equinox, june_solstice, "
        "september_equinox, december_solstice, perigee, apogee, opposition, "
        "conjunction, inferior_conjunction, superior_conjunction, "
        "greatest_elongation_east, greatest_elongation_west, stationary_retrograde, "
        "stationary_direct, lunar_eclipse, solar_eclipse, occultation_disappearance, "
        "occultation_reappearance, perihelion, closest_approach); default "
        "phases,seasons,apsides, or minor with NAMEs");
    // When the option is not given the field keeps its NaN.
    c->add_option("--mag", a->mag_limit,
                  "occultations: only stars of catalog V magnitude up to this (default: every "
                  "star of the list)");
    // Adds the options shared with other commands to this one; the Session in run_events is built
    // from them.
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
        "--site). "
        "Eclipses (lunar_eclipses, solar_eclipses; both: eclipses) are looked for at every new "
        "and full Moon found, so none is missed, and given at greatest eclipse, found to 1e-7 "
        "day. A lunar eclipse: its kind (penumbral, partial, total), umbral magnitude (negative "
        "for a penumbral one) and penumbral magnitude, and the contacts P1, U1, U2, U3, U4, P4 "
        "that occur, with the Earth's shadow by Danjon's rule: the Earth's radius at latitude "
        "45 degrees enlarged by 1/85 for its atmosphere (the rule of the canons since 1951, "
        "which fits the observed shadows better than Chauvenet's 2 %), the Moon's radius "
        "k = 0.2724880. A solar eclipse: its kind (partial, annular, total, hybrid), magnitude "
        "at the place of greatest eclipse (the fraction of the Sun's diameter covered for a "
        "partial eclipse, the ratio of the Moon's apparent diameter to the Sun's for a central "
        "one), gamma, and that place (geodetic latitude, longitude east positive); the Moon's "
        "radius k = 0.2725076 for the total and annular phases, 0.2724880 for the others, the "
        "Earth the library's ellipsoid. With --site each solar eclipse also carries the local "
        "circumstances there (JSON local_circumstances): the contacts C1-C4 that occur, the "
        "maximum, magnitude, obscuration (the fraction of the Sun's disk covered) and the "
        "Sun's geometric altitude at each; eclipsed false when the penumbra misses the site, "
        "visible false when the Sun is below the horizon throughout."
        " Occultations (group occultations; needs --site, and \"all\" without a site "
        "leaves them out): the disappearances and reappearances behind the Moon of the planets "
        "Mercury to Pluto (their centres) and of the bright stars (--mag limits them), seen from "
        "the site in topocentric places, each with the limb (bright or dark, the sunlit half "
        "facing the Sun), the position angle of the contact on the Moon's limb (north through "
        "east), the altitudes and the Moon's illuminated fraction; the Moon's limb is the mean "
        "one (radius 1737.4 km), and a contact with the Moon below the horizon is left out."
        " Comets and asteroids (NAMEs of --elements; group minor): opposition and conjunction "
        "(the body's apparent ecliptic longitude of date minus the Sun's at 180 and 0 "
        "degrees), stationary_retrograde and stationary_direct, perihelion (the elements' tp, "
        "and tp plus whole periods, exact on the two-body orbit; distance_au its q) and "
        "closest_approach (least geocentric distance, distance_au), on the two-body orbit of "
        "the file's elements. The body is sampled every day beyond 0.3 AU from the Earth and "
        "every d/0.3 AU days at a distance d nearer, so that no event is missed; a body that "
        "comes within 0.01 AU is refused. --kind opposition or planets with NAMEs gives the "
        "planets' events as well; minor gives only the bodies'.");
    c->callback([o, a] { run_events(*o, *a); });
}

}  // namespace velkar::cli
