// `velkar tonight`: the night at a site in its local time, the Moon, and
// the planets, bright named stars and comets or asteroids of an element
// file up in the dark, from the almanac's velkar_almanac_tonight_with.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli_common.h"
#include "commands.h"
#include "minor_common.h"

namespace velkar::cli {

using json = nlohmann::ordered_json;

namespace {

struct TonightArgs {
    // The default is also written out in the help of --mag and has to be changed there too.
    double mag = 2.0;
    std::string elements;            // --elements: comets and asteroids
    std::vector<std::string> names;  // of the file, to add to the night
    std::string match;               // or those whose full name holds this
};

// Folds byte by byte. The cast to unsigned char matters, since std::tolower is undefined for the
// negative values a plain char may hold in UTF-8 text.
std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The comets and asteroids asked for: each NAME, then each body whose
// full name holds --match (any case).
std::vector<velkar_minor_body> bodies_asked(const TonightArgs &a) {
    std::vector<velkar_minor_body> out;
    // Without a file the answer is an empty list, unless NAME or --match was given, which would
    // have nothing to pick from. The opposite case, a file with nothing picked, is refused below
    // rather than read as "all bodies".
    if (a.elements.empty()) {
        if (!a.names.empty() || !a.match.empty())
            usage_error(
                "tonight: NAME and --match pick comets or asteroids of --elements FILE, "
                "which is missing");
        return out;
    }
    if (a.names.empty() && a.match.empty())
        usage_error("tonight: --elements needs the NAMEs of its bodies or --match TEXT");
    const MinorFile f(a.elements);
    // find gives an index into bodies(); the body is copied out, as f and its list end with this
    // function.
    for (const std::string &n : a.names) out.push_back(f.bodies()[f.find(n)]);
    if (!a.match.empty()) {
        const std::string m = lower(a.match);
        // Remembers how many bodies the NAMEs gave, so that a --match that finds nothing is
        // refused even when some NAMEs were found.
        const size_t before = out.size();
        for (size_t k = 0; k < f.size(); ++k)
            if (lower(f.bodies()[k].full_name).find(m) != std::string::npos)
                out.push_back(f.bodies()[k]);
        if (out.size() == before)
            usage_error("no body of " + a.elements + " matches '" + a.match + "'");
    }
    return out;
}

// The night asked for, its times and its objects.
struct Night {
    // Julian dates in UTC, from one local noon to the next; the times and objects are those found
    // for this span.
    double from = 0, to = 0;
    std::string date;  // the local date of the evening
    velkar_tonight times{};
    std::vector<velkar_tonight_object> objects;
};

// The local noon-to-noon night that holds the instant text names (a
// calendar date names the night that begins on its evening).
std::pair<double, double> night_span(Session &s, const std::string &text) {
    double from = 0, to = 0;
    char msg[600];
    // The 12.0 makes the day begin at local noon instead of midnight, so one span holds a whole
    // night. A nonzero return is an error described in msg; after success a message that is not
    // empty is a warning.
    if (velkar_almanac_zone_day(s.alm, text.c_str(), s.zone.c_str(), 12.0, &s.ov, &from, &to, msg,
                                sizeof msg))
        usage_error(msg);
    if (msg[0]) s.warn(msg);
    return {from, to};
}

void compute(Session &s, double mag, const std::vector<velkar_minor_body> &bodies, Night &n) {
    // A first guess at the room needed, not a limit: compute asks again with more when it is too
    // small.
    n.objects.resize(64);
    int count = 0;
    char msg[600];
    for (;;) {
        const int rc = velkar_almanac_tonight_with(
            s.alm, &s.site, n.from, n.to, mag, bodies.data(), bodies.size(), &s.ov, s.eph,
            s.image.get(), &n.times, n.objects.data(), static_cast<int>(n.objects.size()), &count,
            msg, sizeof msg);
        if (rc == VELKAR_ALMANAC_E_CAPACITY) {
            // When the room is too small, count holds the number needed. With 80 objects the first
            // call reports 80, the list grows from 64 to 80, and the second call fills it.
            n.objects.resize(static_cast<size_t>(count));
            continue;
        }
        if (rc == VELKAR_ALMANAC_E_ARGUMENT) usage_error(msg);
        if (rc) data_error(msg);
        break;
    }
    // Cuts off the unused entries, since the writers print the whole vector.
    n.objects.resize(static_cast<size_t>(count));
}

// The night of --date; by default ("now") the night in progress, or the
// next one once this one's sunrise has passed.
Night night_asked(Session &s, double mag, const std::vector<velkar_minor_body> &bodies) {
    Night n;
    std::tie(n.from, n.to) = night_span(s, s.opt.date);
    // Called for its warnings alone; the instant it returns is not used.
    s.instant(VELKAR_SCALE_UTC, n.from);  // the time data's warnings, once
    compute(s, mag, bodies, n);
    if (s.opt.date == "now") {
        const double now = s.instant("now").jd_utc;
        // Without a sunrise, as in a polar night or under the midnight sun, the comparison has no
        // meaning and the night in progress is kept.
        if (!std::isnan(n.times.sunrise) && n.times.sunrise < now) {
            // The span's end is the noon where the next one starts, so a step of 1e-6 day, about
            // 0.09 s, puts the instant clearly inside the next night. The nine decimals keep that
            // step in the text. At 09:00 with sunrise at 06:00, the span that began yesterday noon
            // gives way to the one starting today at noon.
            std::tie(n.from, n.to) = night_span(s, fmt::format("jd:{:.9f}", n.to + 1e-6));
            // Replaces both the times and the objects of the night that is over, so nothing of it
            // is left in n.
            compute(s, mag, bodies, n);
        }
    }
    // The span starts at noon on the evening's own date, so the first ten characters, YYYY-MM-DD,
    // name the night even though its later half falls on the next day.
    n.date = s.local_text(n.from).substr(0, 10);
    return n;
}

// The names serve both as JSON keys and as the first column of the text, and the order is that of
// the night from sunset to sunrise.
const std::pair<const char *, double velkar_tonight::*> NIGHT_TIMES[] = {
    {"sunset", &velkar_tonight::sunset},
    {"civil_dusk", &velkar_tonight::civil_dusk},
    {"nautical_dusk", &velkar_tonight::nautical_dusk},
    {"astronomical_dusk", &velkar_tonight::astronomical_dusk},
    {"astronomical_dawn", &velkar_tonight::astronomical_dawn},
    {"nautical_dawn", &velkar_tonight::nautical_dawn},
    {"civil_dawn", &velkar_tonight::civil_dawn},
    {"sunrise", &velkar_tonight::sunrise},
};

// A code that is neither a minor body nor a planet is called a star.
const char *kind_name(int kind) {
    if (kind == VELKAR_TONIGHT_MINOR) return "minor";
    return kind == VELKAR_TONIGHT_PLANET ? "planet" : "star";
}

// NaN marks an event that does not happen, such as the rising of a circumpolar star; it becomes
// null in place of the whole object.
json time_json(const Session &s, double jd) {
    if (std::isnan(jd)) return nullptr;
    return json{{"local", s.local_text(jd)}, {"utc", s.utc_text(jd)}, {"jd_utc", jd}};
}

json number_or_null(double v) { return std::isnan(v) ? json(nullptr) : json(v); }

void write_json(const Session &s, const Night &n) {
    const velkar_tonight &t = n.times;
    json night = {{"date", n.date},
                  {"from", time_json(s, n.from)},
                  {"to", time_json(s, n.to)},
                  {"dark_from", time_json(s, t.dark_from)},
                  {"dark_to", time_json(s, t.dark_to)}};
    for (const auto &[name, field] : NIGHT_TIMES) night[name] = time_json(s, t.*field);
    json moon = {{"rise", time_json(s, t.moonrise)},
                 {"set", time_json(s, t.moonset)},
                 {"phase", t.moon_phase_name ? json(t.moon_phase_name) : json(nullptr)},
                 {"illuminated_fraction", number_or_null(t.moon_illuminated_fraction)},
                 {"magnitude", number_or_null(t.moon_magnitude)}};
    // Starts as an array, so a night with nothing to list gives [] and not null.
    json objects = json::array();
    for (const velkar_tonight_object &o : n.objects)
        objects.push_back({{"name", o.object.name},
                           {"kind", kind_name(o.kind)},
                           {"magnitude", number_or_null(o.magnitude)},
                           {"rise", time_json(s, o.rise)},
                           {"transit", time_json(s, o.transit)},
                           {"transit_altitude_degrees", number_or_null(o.transit_altitude_degrees)},
                           {"set", time_json(s, o.set)},
                           {"constellation", o.constellation}});
    emit(json{{"model", s.model_name()},
              {"site", site_json(s)},
              {"zone", s.zone},
              {"night", night},
              {"moon", moon},
              {"objects", objects}}
             .dump(2) +
         "\n");
}

std::string csv_time(const Session &s, double jd) { return std::isnan(jd) ? "" : s.local_text(jd); }

void write_csv(const Session &s, const Night &n) {
    // The columns must match the order of the arguments in the format call below. Plain rise,
    // transit and set are local times; the same events in UTC come at the end of the row.
    std::string out =
        "name,kind,magnitude,constellation,rise,transit,transit_altitude_degrees,set,rise_utc,"
        "transit_utc,set_utc\n";
    const auto utc = [&s](double jd) { return std::isnan(jd) ? std::string() : s.utc_text(jd); };
    for (const velkar_tonight_object &o : n.objects)
        out += fmt::format(
            "{},{},{:.2f},{},{},{},{},{},{},{},{}\n", csv_field(o.object.name), kind_name(o.kind),
            o.magnitude, o.constellation, csv_time(s, o.rise), csv_time(s, o.transit),
            std::isnan(o.transit_altitude_degrees) ? std::string()
                                                   : fixed(o.transit_altitude_degrees, 2),
            csv_time(s, o.set), utc(o.rise), utc(o.transit), utc(o.set));
    emit(out);
}

// "12-21 23:41" local (month, day, hours and minutes), or "-" for none.
std::string clock(const Session &s, double jd) {
    // An event that does not happen has no text to cut, so it is handled before the substring is
    // taken.
    if (std::isnan(jd)) return "-";
    // Drops the year and its dash, and whatever follows the minutes: from "2024-12-21T23:41:05"
    // the eleven characters from position 5 are "12-21T23:41". The separator then sits at index 5
    // and becomes a blank.
    std::string t = s.local_text(jd).substr(5, 11);
    t[5] = ' ';
    return t;
}

void write_text(const Session &s, const Night &n) {
    const velkar_tonight &t = n.times;
    // The site's name brings its own trailing blank, so a site given by coordinates alone leaves
    // no gap before the latitude.
    std::string head = fmt::format(
        "velkar tonight: the night of {} (local noon to noon, {})\nSite {}{:.5f}, {:.5f}, "
        "{:.0f} m\n{}\n\n",
        n.date, s.zone, s.site_name.empty() ? "" : s.site_name + " ", s.site.latitude,
        s.site.longitude, s.site.height, s.model_line());
    Table times;
    times.header = {"Night", "Local (" + s.zone + ")", "UTC"};
    times.right = {false, false, false};
    for (const auto &[name, field] : NIGHT_TIMES) {
        const double jd = t.*field;
        times.rows.push_back(
            {name, std::isnan(jd) ? "-" : s.local_text(jd), std::isnan(jd) ? "-" : s.utc_text(jd)});
    }
    // The fraction runs from 0 to 1 and is shown in percent. A missing phase name is replaced by
    // "?", as a null pointer must not reach the formatter.
    std::string moon = fmt::format(
        "Moon: rises {}, sets {}; {}, {:.0f}% lit\n\n", clock(s, t.moonrise), clock(s, t.moonset),
        t.moon_phase_name ? t.moon_phase_name : "?", 100.0 * t.moon_illuminated_fraction);
    Table objs;
    objs.header = {"Object", "Kind", "Mag", "Con", "Rise", "Transit", "Alt (deg)", "Set"};
    objs.right = {false, false, true, false, false, false, true, false};
    for (const velkar_tonight_object &o : n.objects)
        objs.rows.push_back(
            {o.object.name, kind_name(o.kind), fixed(o.magnitude, 2), o.constellation,
             clock(s, o.rise), clock(s, o.transit),
             std::isnan(o.transit_altitude_degrees) ? "-" : fixed(o.transit_altitude_degrees, 1),
             clock(s, o.set)});
    emit(head + times.render() + "\n" + moon + objs.render());
}

void run_tonight(const CommonOptions &o, const TonightArgs &a) {
    Session s(o);
    // The site and the magnitude are checked before bodies_asked opens the element file, so a
    // wrong command line is reported first.
    if (!s.has_site)
        usage_error("tonight needs a site: --site LAT,LON[,HEIGHT_M] or an observatory name");
    // A NaN would make each comparison with a magnitude false, and an infinity would set no bound,
    // so neither can serve as a limit.
    if (!std::isfinite(a.mag)) usage_error("--mag must be a finite number");
    const std::vector<velkar_minor_body> bodies = bodies_asked(a);
    const Night n = night_asked(s, a.mag, bodies);
    if (s.format == Format::json)
        write_json(s, n);
    else if (s.format == Format::csv)
        write_csv(s, n);
    else
        write_text(s, n);
}

}  // namespace

void add_tonight_command(CLI::App &app) {
    // Shared so that the values outlive this function: the parser fills them later, and the
    // callback holds its own copies of the pointers.
    auto o = std::make_shared<CommonOptions>();
    auto a = std::make_shared<TonightArgs>();
    CLI::App *c = app.add_subcommand(
        "tonight", "the night at a site: sunset, twilights, the Moon, and what is up in the dark");
    c->add_option("--mag", a->mag,
                  "list the planets and named stars brighter than this visual magnitude "
                  "(default 2.0)");
    // Having no leading dashes, this is a positional argument, and being bound to a vector it
    // takes several words.
    c->add_option("NAME", a->names,
                  "comets or asteroids of --elements (name, number or designation) to list too");
    c->add_option("--elements", a->elements,
                  "a comet and asteroid element file (as velkar minor reads) for the NAMEs");
    c->add_option("--match", a->match,
                  "with --elements: also every body whose full name holds this text (any case)");
    add_common_options(c, *o);
    // The rule given here for the default night, moving on once sunrise has passed, is the one
    // night_asked carries out; the two should change together.
    c->footer(
        "The night that begins on the local evening of --date (a calendar date), or that holds "
        "the instant --date names, from local noon to the next noon in the site's time zone "
        "(--tz, else a named observatory's, else UTC); by default the night now in progress, "
        "or the next one once this one's sunrise has passed. Sunset and sunrise, the ends of "
        "civil, nautical and astronomical twilight (the Sun's centre at -6, -12, -18 degrees), "
        "the Moon's rising and setting, its phase and lit fraction at the middle of the dark. "
        "Then the planets and named stars brighter than --mag (V; for the planets at the "
        "middle of the dark) that are above the horizon at some moment of the dark (sunset to "
        "sunrise; the whole night when the Sun does not rise; none when it does not set), "
        "sorted by transit: the rising, upper transit (with its altitude) and setting of the "
        "time above the horizon that holds most of the dark, which may fall before sunset or "
        "after sunrise ('-' when there is none, as for a circumpolar star's rising and "
        "setting). Risings and settings as rise-set finds them. With --elements FILE the comets "
        "and asteroids named (and those --match picks) join the list, kind minor, subject to "
        "--mag, their magnitudes from the file's H, G or comet magnitude law on the two-body "
        "orbit.");
    c->callback([o, a] { run_tonight(*o, *a); });
}

}  // namespace velkar::cli
