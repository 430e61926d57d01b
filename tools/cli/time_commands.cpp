// velkar time: one instant in every time scale, with the Earth's
// orientation and where each value came from.
#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <string>

#include "cli_common.h"
#include "commands.h"

using json = nlohmann::ordered_json;

namespace {

using namespace cli;

// Only the calendar day is kept: the hour from cal_date is dropped without rounding, so an instant
// just short of midnight still gives the earlier day. Callers that round must do it first, as
// calendar does.
std::string jd_date(double jd) {
    short y, m, d;
    double h;
    cal_date(jd, &y, &m, &d, &h);
    return fmt::format("{:04d}-{:02d}-{:02d}", y, m, d);
}

// Calendar text of a Julian date in a uniform scale (no leap seconds).
std::string calendar(double jd) {
    // Julian dates turn over at noon, so the half-day shift finds the preceding midnight:
    // 2451545.0 gives day0 2451544.5 and 43200 s, printed as 2000-01-01T12:00:00.000.
    double day0 = std::floor(jd - 0.5) + 0.5;
    // Rounding to the millisecond comes before the split into fields; otherwise 59.9996 s would
    // print as 60.000 instead of carrying into the minute.
    double secs = std::round((jd - day0) * 86400.0 * 1000.0) / 1000.0;
    // The rounding can reach a full day: 23:59:59.9996 becomes 86400.000 s, which must turn into
    // 00:00:00.000 of the next day.
    if (secs >= 86400.0) {
        secs -= 86400.0;
        day0 += 1.0;
    }
    int hh = static_cast<int>(secs / 3600), mm = static_cast<int>((secs - hh * 3600) / 60);
    return fmt::format("{}T{:02d}:{:02d}:{:06.3f}", jd_date(day0), hh, mm, secs - hh * 3600 - mm * 60);
}

void list_sites() {
    Table tab;
    tab.header = {"Name", "Observatory", "Lat (deg)", "Lon (deg E)", "Height (m)"};
    tab.right = {false, false, true, true, true};
    for (int i = 0; i < velkar_almanac_observatory_count(); ++i) {
        velkar_observatory o;
        velkar_almanac_observatory(i, &o);
        tab.rows.push_back({o.name, o.full_name, fixed(o.latitude, 4), fixed(o.longitude, 4), fixed(o.height, 0)});
    }
    emit(tab.render());
}

// Every number is worked out first from the single instant t, then the texts saying where the
// values came from, and last one of two outputs: JSON or CSV from a shared object, or the text
// table.
void run_time(const CommonOptions &o) {
    Session s(o, false);
    velkar_instant t = s.instant(s.opt.date);
    velkar_almanac_sources src;
    velkar_almanac_get_sources(s.alm, &src);
    double mobl, tobl, eqeq, dpsi, deps, gmst, gast;
    // This must precede the sidereal times, since eqeq (seconds of time) feeds the apparent one.
    // Obliquities come back in degrees, dpsi and deps in arcseconds.
    earthtilt(t.jd_tdb, &mobl, &tobl, &eqeq, &dpsi, &deps);
    // sidereal_time takes the date as a high and a low part: 2451545.25 is passed as 2451545 and
    // 0.25.
    double hi = std::floor(t.jd_ut1), lo = t.jd_ut1 - hi;
    // A zero equation of the equinoxes gives mean sidereal time; the next call passes eqeq and
    // gives the apparent one.
    sidereal_time(hi, lo, 0.0, &gmst);
    sidereal_time(hi, lo, eqeq, &gast);
    std::string leap_src =
        src.leap_origin == VELKAR_SOURCE_FILE ? src.leap_path : std::string("built-in leap-second table");
    // One day is taken off because a leap second ends the day before the new offset starts:
    // 2457754.5 (2017-01-01) is shown as 2016-12-31.
    leap_src += fmt::format(" (last leap second {}, expires {})", jd_date(src.leap_last_jd - 1),
                            src.leap_expiry_jd > 0 ? jd_date(src.leap_expiry_jd) : "never stated");
    // The order of the tests matters: undefined UTC is ruled out first, then dates before
    // 2441317.5 (1972-01-01), so the leap-second table is named only from 1972 on.
    std::string tai_src = !t.utc_defined
                              ? "UTC is not defined before 1961: the time given as UTC is taken as UT1"
                              : (t.jd_utc < 2441317.5 ? "UTC offsets and drift rates of 1961-1971 (BIH)" : leap_src);
    // The span is held as Modified Julian Dates; adding 2400000.5 makes them Julian dates for
    // jd_date, so 41317 becomes 2441317.5, or 1972-01-01.
    std::string eop_span = src.eop_origin == VELKAR_SOURCE_FILE
                               ? fmt::format("{} ({} data, {} to {})", src.eop_path,
                                             src.eop_format == VELKAR_EOP_C04 ? "IERS EOP C04" : "IERS finals2000A",
                                             jd_date(src.eop_first_mjd + 2400000.5), jd_date(src.eop_last_mjd + 2400000.5))
                               : std::string("no Earth orientation file");
    const char *model = "Delta T model of Espenak and Meeus (2006); UT1-UTC kept within +-0.9 s where UTC has leap seconds";
    // Any source other than an override or the data falls through to the model text, which also
    // names the span that was missed.
    auto origin = [&](int k) -> std::string {
        if (k == VELKAR_EOP_FROM_OVERRIDE) return "given on the command line";
        if (k == VELKAR_EOP_FROM_DATA) return eop_span;
        return std::string(model) + " (outside the Earth orientation data: " + eop_span + ")";
    };
    // The model case is caught before origin is called, because the Delta T model says nothing
    // about the pole and its text would be wrong here.
    std::string pole_origin = t.pole_source == VELKAR_EOP_FROM_MODEL
                                  ? "zero (outside the Earth orientation data: " + eop_span + ")"
                                  : origin(t.pole_source);
    // Stays NaN without a site; both outputs test has_site before using it.
    double lst = NAN;
    if (s.has_site) {
        // East longitude in degrees becomes hours at 15 degrees each. fmod keeps the sign of its
        // argument, hence the correction below: GAST 1 h at -75 degrees gives -4 h, then 20 h.
        lst = std::fmod(gast + s.site.longitude / 15.0, 24.0);
        if (lst < 0) lst += 24.0;
    }
    // CSV is made from the same ordered object as JSON, so the insertion order here is also the
    // column order.
    if (s.format == Format::json || s.format == Format::csv) {
        json j = {{"utc", s.utc_text(t.jd_utc, 3)},
                  {"jd_utc", t.jd_utc},
                  {"jd_tai", t.jd_tai},
                  {"jd_tt", t.jd_tt},
                  {"jd_tdb", t.jd_tdb},
                  {"jd_ut1", t.jd_ut1},
                  {"tai_minus_utc_seconds", t.tai_minus_utc},
                  {"tt_minus_utc_seconds", t.tt_minus_utc},
                  {"ut1_minus_utc_seconds", t.ut1_minus_utc},
                  {"delta_t_seconds", t.delta_t},
                  {"tdb_minus_tt_seconds", t.tdb_minus_tt},
                  {"gmst_hours", gmst},
                  {"gast_hours", gast},
                  {"equation_of_equinoxes_seconds", eqeq},
                  {"nutation_longitude_arcsec", dpsi},
                  {"nutation_obliquity_arcsec", deps},
                  {"mean_obliquity_degrees", mobl},
                  {"true_obliquity_degrees", tobl},
                  {"pole_x_arcsec", t.pole_x},
                  {"pole_y_arcsec", t.pole_y}};
        // The key is written as null without a site, so the LST column does not come and go.
        j["lst_hours"] = s.has_site ? json(lst) : json(nullptr);
        j["site"] = site_json(s);
        j["sources"] = {{"tai_minus_utc", tai_src},
                        {"ut1_minus_utc", origin(t.dut1_source)},
                        {"polar_motion", pole_origin},
                        {"delta_t_model", t.dut1_source == VELKAR_EOP_FROM_MODEL ? json(model) : json(nullptr)},
                        {"leap_seconds", leap_src},
                        {"leap_seconds_expired", t.leap_expired != 0},
                        {"earth_orientation", eop_span}};
        if (s.format == Format::json) {
            emit(j.dump(2) + "\n");
        } else {
            std::string h, v;
            for (auto it = j.begin(); it != j.end(); ++it) {
                // A CSV row is flat, so nested objects such as sources are left out of both lines
                // together, keeping names and values aligned.
                if (it.value().is_object()) continue;
                h += (h.empty() ? "" : ",") + it.key();
                // Strings go through csv_field because dump would give them JSON quoting and
                // escapes.
                v += (v.empty() ? "" : ",") +
                     (it.value().is_string() ? csv_field(it.value().get<std::string>()) : it.value().dump());
            }
            emit(h + "\n" + v + "\n");
        }
        return;
    }
    Table tab;
    tab.header = {"Quantity", "Value", "Julian date / unit"};
    tab.right = {false, false, false};
    // UTC has its own formatter since calendar assumes days of 86400 s, which a leap second
    // breaks. Eight decimals of a day are about 0.9 ms, close to the millisecond of the calendar
    // text.
    tab.rows = {
        {"UTC", s.utc_text(t.jd_utc, 3), fmt::format("{:.8f}", t.jd_utc)},
        {"TAI", calendar(t.jd_tai), fmt::format("{:.8f}", t.jd_tai)},
        {"TT", calendar(t.jd_tt), fmt::format("{:.8f}", t.jd_tt)},
        {"TDB", calendar(t.jd_tdb), fmt::format("{:.8f}", t.jd_tdb)},
        {"UT1", calendar(t.jd_ut1), fmt::format("{:.8f}", t.jd_ut1)},
        {"TT-UTC", fixed(t.tt_minus_utc, 3), "s"},
        {"UT1-UTC", fixed(t.ut1_minus_utc, 7), "s"},
        {"Delta T = TT-UT1", fixed(t.delta_t, 7), "s"},
        {"TDB-TT", fixed(t.tdb_minus_tt, 7), "s"},
        {"GMST", hms(gmst, 4), fmt::format("{:.10f} h", gmst)},
        {"GAST", hms(gast, 4), fmt::format("{:.10f} h", gast)},
    };
    // Added between the two blocks of rows so that LST follows GAST.
    if (s.has_site) tab.rows.push_back({"LST", hms(lst, 4), fmt::format("{:.10f} h", lst)});
    tab.rows.insert(tab.rows.end(),
                    {{"Equation of the equinoxes", fixed(eqeq, 6), "s"},
                     {"Nutation in longitude", fixed(dpsi, 6), "arcsec"},
                     {"Nutation in obliquity", fixed(deps, 6), "arcsec"},
                     {"Mean obliquity", fixed(mobl, 9), "deg"},
                     {"True obliquity", fixed(tobl, 9), "deg"},
                     {"Pole x", fixed(t.pole_x, 6), "arcsec"},
                     {"Pole y", fixed(t.pole_y, 6), "arcsec"}});
    std::string out = "velkar time\n\n" + tab.render() + "\nSources\n";
    out += "  TAI-UTC:       " + tai_src + "\n";
    out += "  UT1-UTC:       " + origin(t.dut1_source) + "\n";
    out += "  polar motion:  " + pole_origin + "\n";
    out += "  leap seconds:  " + leap_src + "\n";
    emit(out);
}

}  // namespace

void add_time_command(CLI::App &app) {
    // The options are shared pointers because the parser writes to them and runs the callback
    // after this function has returned; the lambda's copies keep them alive.
    auto o = std::make_shared<CommonOptions>();
    auto sites = std::make_shared<bool>(false);
    CLI::App *c = app.add_subcommand("time", "an instant in UTC, TAI, TT, TDB and UT1, with sidereal time and nutation");
    add_common_options(c, *o);
    c->add_flag("--list-sites", *sites, "list the built-in observatories");
    c->footer(
        "UTC to TAI: the leap-second table (leap-seconds.list form: the system's file, else a "
        "built-in copy; a date past its expiry gets a warning); 1961-1971: the published UTC "
        "offsets and drift rates; before 1961 UTC is not defined and the time given as UTC is "
        "taken as UT1. TT = TAI + 32.184 s. UT1-UTC and polar motion: the IERS Earth orientation "
        "data interpolated between daily values; outside their span the Delta T model of "
        "Espenak and Meeus (2006, NASA polynomial expressions) with UT1-UTC kept within +-0.9 s "
        "while UTC has leap seconds, and polar motion zero. Sidereal time: IAU 1982 GMST; "
        "nutation: IAU 1980.");
    c->callback([o, sites] {
        // Listing the sites takes precedence and returns before any Session is built, so the date
        // and other options have no effect.
        if (*sites) return list_sites();
        run_time(*o);
    });
}
