// velkar time: one instant in every time scale, with the Earth's
// orientation and where each value came from.
#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <string>

#include "cli_common.h"
#include "commands.h"

using json = nlohmann::ordered_json;

namespace velkar::cli {
namespace {

// Calendar text of a Julian date in a uniform scale (no leap seconds),
// and of its day.
std::string calendar(double jd) {
    // A failed formatting gives "?" rather than an error. jd_date then finds no 'T' in it and
    // hands the "?" on whole, so a bad date shows in the output without stopping the report.
    char buf[48];
    return velkar_almanac_format_jd(jd, 3, buf, sizeof buf) ? "?" : buf;
}

// A civil day begins at a Julian date ending in .5, so this steps back to the midnight at or
// before jd. For 2451545.0, floor(2451544.5) + 0.5 is 2451544.5, the start of 2000-01-01.
// Formatting midnight, not jd itself, keeps a time just before the day's end from being rounded
// into the next date.
std::string jd_date(double jd) {
    const std::string c = calendar(std::floor(jd - 0.5) + 0.5);
    return c.substr(0, c.find('T'));
}

// Works from the almanac's built-in table alone and opens no Session, so it needs no date or site.
void list_sites() {
    Table tab;
    tab.header = {"Name", "Observatory", "Lat (deg)", "Lon (deg E)", "Height (m)", "Time zone"};
    tab.right = {false, false, true, true, true, false};
    for (int i = 0; i < velkar_almanac_observatory_count(); ++i) {
        velkar_observatory o;
        velkar_almanac_observatory(i, &o);
        tab.rows.push_back({o.name, o.full_name, fixed(o.latitude, 4), fixed(o.longitude, 4),
                            fixed(o.height, 0), o.time_zone});
    }
    emit(tab.render());
}

// Sidereal time, nutation and obliquity of one model set.
struct Angles {
    // Units differ from field to field: gmst and gast are hours, eqeq is seconds of time, dpsi and
    // deps are arcseconds, mobl and tobl are degrees. ANGLE_FIELDS states the same units, and both
    // functions that fill the struct must keep to them.
    double gmst, gast, eqeq, dpsi, deps, mobl, tobl;
};

// Everything velkar time reports of one instant.
struct TimeReport {
    velkar_instant t;
    // Both sets are filled whatever the model, since the output shows them side by side; is_modern
    // only decides which one leads.
    Angles classic{}, modern{};
    double era_deg = 0;           // Earth rotation angle
    double eect = 0;              // complementary terms of the equation of the equinoxes, arcsec
    double ddpsi = 0, ddeps = 0;  // the celestial-pole offsets in nutation
    bool is_modern = true;        // --model iau2006
    // These stay NAN without a site. The writers test has_site before they use them, so the JSON
    // gets null and the text table leaves the row out.
    double lst = NAN, lst_classic = NAN, lst_modern = NAN;  // with a site
    // Where the values came from, in words.
    std::string leap, tai_minus_utc, eop_span, ut1_minus_utc, polar_motion, cel_pole;
    bool delta_t_model = false;  // UT1 from the Delta T model

    // The text and the JSON's main fields take their angles through these selectors, so that the
    // leading set follows is_modern in one place.
    const Angles &used() const { return is_modern ? modern : classic; }
    const Angles &other() const { return is_modern ? classic : modern; }
    double lst_other() const { return is_modern ? lst_classic : lst_modern; }
};

// This wording serves twice: as the JSON's delta_t_model entry, and within the UT1-UTC source that
// name_sources composes.
const char *const DELTA_T_MODEL =
    "estimate from the leap-second dates (within 0.9 s while the table is in force), the Delta T "
    "model of Espenak and Meeus (2006) before 1961 and decades past any data";

const char *const PREDICTION =
    "predicted: the data's last value plus its drift over its last year and the seasonal term "
    "of Bulletin A (error 0.02 s rms after three months, 0.08 s after a year, 0.2 s after two)";

// A quantity of the instant: its JSON and CSV name, and its row of the
// text table (label, unit, decimals, shown times scale; label nullptr: not
// in the text).  A time scale's row shows its calendar date, and its
// Julian date in the unit column.
struct InstantField {
    const char *name;
    // A pointer to the member, so one table can drive both the JSON and the text: t.*f.value reads
    // that field from whichever instant is at hand.
    double velkar_instant::*value;
    const char *label;
    const char *unit;  // nullptr: a time scale
    // For a time scale these are the decimals of the Julian date in the last column, not of the
    // calendar text, which is asked for with 3.
    int decimals;
    // Applied in the text only. A pole offset of 0.0002 arcsec is shown as 0.200 mas through the
    // factor 1000, while the JSON keeps 0.0002 under its _arcsec name.
    double scale;
};

// The time scales and their differences, as the JSON lists them.
const InstantField SCALE_FIELDS[] = {
    {"jd_utc", &velkar_instant::jd_utc, "UTC", nullptr, 8, 1},
    {"jd_tai", &velkar_instant::jd_tai, "TAI", nullptr, 8, 1},
    {"jd_tt", &velkar_instant::jd_tt, "TT", nullptr, 8, 1},
    {"jd_tdb", &velkar_instant::jd_tdb, "TDB", nullptr, 8, 1},
    {"jd_ut1", &velkar_instant::jd_ut1, "UT1", nullptr, 8, 1},
    {"tai_minus_utc_seconds", &velkar_instant::tai_minus_utc, nullptr, "s", 0, 1},
    {"tt_minus_utc_seconds", &velkar_instant::tt_minus_utc, "TT-UTC", "s", 3, 1},
    {"ut1_minus_utc_seconds", &velkar_instant::ut1_minus_utc, "UT1-UTC", "s", 7, 1},
    {"delta_t_seconds", &velkar_instant::delta_t, "Delta T = TT-UT1", "s", 7, 1},
    {"tdb_minus_tt_seconds", &velkar_instant::tdb_minus_tt, "TDB-TT", "s", 7, 1},
};

// The Earth's orientation, after the angles of the model in use.
const InstantField POLE_FIELDS[] = {
    {"pole_x_arcsec", &velkar_instant::pole_x, "Pole x", "arcsec", 6, 1},
    {"pole_y_arcsec", &velkar_instant::pole_y, "Pole y", "arcsec", 6, 1},
    {"celestial_pole_dx_arcsec", &velkar_instant::cel_pole_dx, "Celestial pole dX", "mas", 3, 1000},
    {"celestial_pole_dy_arcsec", &velkar_instant::cel_pole_dy, "Celestial pole dY", "mas", 3, 1000},
};

// An angle of a model set: its JSON and CSV name, its text label, unit
// and decimals.  Hour angles are shown in h m s too.
struct AngleField {
    const char *name;
    double Angles::*value;
    const char *label;
    const char *unit;
    int decimals;
    // A row with this set is printed twice in the text, once as h m s and once as decimal hours.
    bool hours;
};

// The order here is the order of the JSON keys, and so of the CSV columns. In the text the hour
// angles are pulled ahead of the rest.
const AngleField ANGLE_FIELDS[] = {
    {"gmst_hours", &Angles::gmst, "GMST", "h", 10, true},
    {"gast_hours", &Angles::gast, "GAST", "h", 10, true},
    {"equation_of_equinoxes_seconds", &Angles::eqeq, "Equation of the equinoxes", "s", 6, false},
    {"nutation_longitude_arcsec", &Angles::dpsi, "Nutation in longitude", "arcsec", 6, false},
    {"nutation_obliquity_arcsec", &Angles::deps, "Nutation in obliquity", "arcsec", 6, false},
    {"mean_obliquity_degrees", &Angles::mobl, "Mean obliquity", "deg", 9, false},
    {"true_obliquity_degrees", &Angles::tobl, "True obliquity", "deg", 9, false},
};

// The rotation angle belongs to TimeReport and not to a model set, so it has no row in
// ANGLE_FIELDS and is written by hand under this name.
const char *const ERA_NAME = "earth_rotation_angle_degrees";

// A line of the sources: its JSON name, its value and its label in the
// text (nullptr: in the JSON only; the others are words).
struct SourceField {
    const char *name;
    // A plain function pointer, which a lambda without captures converts to. An entry that has a
    // label must return a JSON string, because time_text calls get<std::string>() on it and that
    // throws for any other type; null and boolean results are therefore kept to entries without a
    // label.
    json (*value)(const TimeReport &);
    const char *label;
};

// The labels are padded to one width so that the source texts line up in a column.
const SourceField SOURCE_FIELDS[] = {
    {"tai_minus_utc", [](const TimeReport &r) { return json(r.tai_minus_utc); }, "TAI-UTC:       "},
    {"ut1_minus_utc", [](const TimeReport &r) { return json(r.ut1_minus_utc); }, "UT1-UTC:       "},
    {"polar_motion", [](const TimeReport &r) { return json(r.polar_motion); }, "polar motion:  "},
    {"celestial_pole_offsets", [](const TimeReport &r) { return json(r.cel_pole); },
     "dX, dY:        "},
    {"delta_t_model",
     [](const TimeReport &r) { return r.delta_t_model ? json(DELTA_T_MODEL) : json(nullptr); },
     nullptr},
    {"leap_seconds", [](const TimeReport &r) { return json(r.leap); }, "leap seconds:  "},
    {"leap_seconds_expired", [](const TimeReport &r) { return json(r.t.leap_expired != 0); },
     nullptr},
    {"earth_orientation", [](const TimeReport &r) { return json(r.eop_span); }, nullptr},
};

// The classic set: IAU 1980 nutation, IAU 1982 sidereal time.
Angles classic_angles(const velkar_instant &t) {
    Angles c{};
    // This has to come before the sidereal times: it yields the equation of the equinoxes that the
    // apparent one needs.
    earthtilt(t.jd_tdb, &c.mobl, &c.tobl, &c.eqeq, &c.dpsi, &c.deps);
    // The date goes in as whole days and a fraction, the two-part form sidereal_time takes. For
    // 2451545.25 hi is 2451545 and lo is 0.25.
    double hi = std::floor(t.jd_ut1), lo = t.jd_ut1 - hi;
    // With a zero equation of the equinoxes the result is mean sidereal time; the next call passes
    // the real one and gets the apparent time from the same routine.
    sidereal_time(hi, lo, 0.0, &c.gmst);
    sidereal_time(hi, lo, c.eqeq, &c.gast);
    return c;
}

// The modern set, always with the data's celestial-pole offsets (the IERS
// define the IAU 2006/2000A angles with them); they act on the places only
// under --model iau2006.
void modern_angles(const Session &s, TimeReport &r) {
    const velkar_instant &t = r.t;
    // The call takes no session or handle, so what it sets outlasts this function. The offsets
    // stay in force afterwards under iau2006, and the last line puts them back to zero under
    // iau1980.
    velkar_cel_pole_2006(t.cel_pole_dx, t.cel_pole_dy);
    Angles &m = r.modern;
    velkar_nutation_2000a(t.jd_tt, &m.dpsi, &m.deps);
    // The offsets dX, dY are turned into nutation in longitude and obliquity for this date. They
    // are added to the model's values below and also kept apart in ddpsi and ddeps, which the JSON
    // reports so that a reader can take them out again.
    velkar_pole_offsets_2006(t.jd_tt, t.cel_pole_dx, t.cel_pole_dy, &r.ddpsi, &r.ddeps);
    m.dpsi += r.ddpsi;
    m.deps += r.ddeps;
    m.mobl = velkar_mean_obliquity_2006(t.jd_tt) * RAD2DEG;
    // The nutation is in arcseconds and the obliquity in degrees, hence the 3600: a deps of 9
    // arcsec adds 0.0025 degrees. Since deps already holds the pole offset, the true obliquity
    // holds it too.
    m.tobl = m.mobl + m.deps / 3600.0;
    m.eqeq = velkar_ee_2006(t.jd_tt);
    // The sidereal angles from both parts of each date: the Earth turns
    // 0.3 mas in the 20 microseconds one double may drop.
    m.gmst = velkar_gmst_2006_2part(t.jd_ut1, t.jd_ut1_low, t.jd_tt, t.jd_tt_low);
    m.gast = velkar_gast_2006_2part(t.jd_ut1, t.jd_ut1_low, t.jd_tt, t.jd_tt_low);
    r.era_deg = velkar_era_2part(t.jd_ut1, t.jd_ut1_low) * RAD2DEG;
    r.eect = velkar_eect_2006(t.jd_tt);
    // Keeps this report's offsets from reaching later place computations when the session runs on
    // the classic model.
    if (s.model == VELKAR_MODEL_IAU1980) velkar_cel_pole_2006(0.0, 0.0);
}

// Where each value came from.
void name_sources(const Session &s, TimeReport &r) {
    // Expects r.t and r.is_modern to be set already: the first gives the source codes, the second
    // the ending of the celestial-pole line.
    const velkar_instant &t = r.t;
    velkar_almanac_sources src;
    velkar_almanac_get_sources(s.alm, &src);
    r.leap = src.leap_origin == VELKAR_SOURCE_FILE
                 ? src.leap_path
                 : std::string("built-in leap-second table (data/leap-seconds.list)");
    // One day is taken off because a leap second closes the day before the new offset begins:
    // 2457754.5 is 2017-01-01, and the date shown is 2016-12-31. An expiry that is not above zero
    // counts as none given.
    r.leap += fmt::format(" (last leap second {}, expires {})", jd_date(src.leap_last_jd - 1),
                          src.leap_expiry_jd > 0 ? jd_date(src.leap_expiry_jd) : "never stated");
    // The undefined case is tested first, because those dates also lie below the limit of the
    // second test. 2441317.5 is 1972-01-01, from which day whole leap seconds apply and the
    // table's own description, finished just above, is the source.
    r.tai_minus_utc =
        !t.utc_defined
            ? "UTC is not defined before 1961: the time given as UTC is taken as UT1"
            : (t.jd_utc < 2441317.5 ? "UTC offsets and drift rates of 1961-1971 (BIH)" : r.leap);
    const bool have_eop = src.eop_origin == VELKAR_SOURCE_FILE;
    // The file's limits are Modified Julian Dates; adding 2400000.5 makes them Julian dates for
    // jd_date, as 51544 becomes 2451544.5, or 2000-01-01.
    r.eop_span = have_eop ? fmt::format("{} ({} data, {} to {})", src.eop_path,
                                        src.eop_format == VELKAR_EOP_C04 ? "IERS EOP C04"
                                                                         : "IERS finals2000A",
                                        jd_date(src.eop_first_mjd + 2400000.5),
                                        jd_date(src.eop_last_mjd + 2400000.5))
                          : std::string("no Earth orientation file");
    const std::string held = have_eop ? fmt::format("last value of {} ({}), held", src.eop_path,
                                                    jd_date(src.eop_last_mjd + 2400000.5))
                                      : std::string();
    // Turns a source code of the instant into words. A code that matches none of the tests falls
    // through to the Delta T model text, which is right for UT1-UTC only; the pole values
    // therefore go through zero_or, which catches that code first.
    auto origin = [&](int k) -> std::string {
        if (k == VELKAR_EOP_FROM_OVERRIDE) return "given on the command line";
        if (k == VELKAR_EOP_FROM_DATA) return r.eop_span;
        if (k == VELKAR_EOP_FROM_HELD) return held;
        if (k == VELKAR_EOP_FROM_PREDICTED)
            return fmt::format("{}: {}", PREDICTION,
                               have_eop ? fmt::format("from {} (to {})", src.eop_path,
                                                      jd_date(src.eop_last_mjd + 2400000.5))
                                        : std::string());
        return std::string(DELTA_T_MODEL) + " (outside the Earth orientation data: " + r.eop_span +
               ")";
    };
    // Outside the data the pole and its offsets are taken as zero.
    auto zero_or = [&](int k) -> std::string {
        return k == VELKAR_EOP_FROM_MODEL
                   ? "zero (outside the Earth orientation data: " + r.eop_span + ")"
                   : origin(k);
    };
    r.ut1_minus_utc = origin(t.dut1_source);
    r.polar_motion = zero_or(t.pole_source);
    // The ending speaks of the places computed under the chosen model. The iau2006 angles of this
    // report contain dX, dY in either case.
    r.cel_pole = zero_or(t.cel_pole_source) +
                 (r.is_modern ? "; applied (--model iau2006)" : "; not applied (--model iau1980)");
    r.delta_t_model = t.dut1_source == VELKAR_EOP_FROM_MODEL;
}

TimeReport time_report(Session &s) {
    TimeReport r;
    r.t = s.instant(s.opt.date);
    // The classic set is worked out before modern_angles sets the celestial-pole offsets.
    r.classic = classic_angles(r.t);
    modern_angles(s, r);
    // Must be set before name_sources and before the choice of r.lst below, which both read it.
    r.is_modern = s.model == VELKAR_MODEL_IAU2006;
    name_sources(s, r);
    if (s.has_site) {
        auto local = [&](double g) {
            // East longitude in degrees becomes hours at 15 degrees an hour. fmod keeps the sign
            // of its first argument, so the next line lifts a negative result: 3 h at longitude
            // -90 gives 3 - 6 = -3, shown as 21 h.
            double v = std::fmod(g + s.site.longitude / 15.0, 24.0);
            return v < 0 ? v + 24.0 : v;
        };
        // Both start from gast, so the local times are apparent sidereal times, each with its own
        // model's equation of the equinoxes.
        r.lst_classic = local(r.classic.gast);
        r.lst_modern = local(r.modern.gast);
        r.lst = r.is_modern ? r.lst_modern : r.lst_classic;
    }
    return r;
}

// The same keys are used at the top level and inside both model sets, so a reader can take an
// angle from any of the three by one name.
void add_angles(json &j, const Angles &a) {
    for (const AngleField &f : ANGLE_FIELDS) j[f.name] = a.*f.value;
}

json time_json(const Session &s, const TimeReport &r) {
    // The json type here is ordered_json, so the order of insertion is the order of the output
    // and, through time_csv, of the CSV columns. Moving a line moves a column.
    json j = {{"model", s.model_name()},
              {"utc", s.utc_text(r.t.jd_utc, 3)},
              {"local", s.local_text(r.t.jd_utc, 3)},
              {"utc_offset_hours", s.zone_offset(r.t.jd_utc)},
              {"time_zone", s.zone}};
    for (const InstantField &f : SCALE_FIELDS) j[f.name] = r.t.*f.value;
    add_angles(j, r.used());
    j[ERA_NAME] = r.era_deg;
    for (const InstantField &f : POLE_FIELDS) j[f.name] = r.t.*f.value;
    // Without a site the key stays, with null, so that the set of fields does not depend on the
    // options.
    j["lst_hours"] = s.has_site ? json(r.lst) : json(nullptr);
    json jc = json::object(), jm = json::object();
    add_angles(jc, r.classic);
    add_angles(jm, r.modern);
    jm["equation_of_equinoxes_complementary_arcsec"] = r.eect;
    jm["nutation_longitude_pole_offset_arcsec"] = r.ddpsi;
    jm["nutation_obliquity_pole_offset_arcsec"] = r.ddeps;
    jc["lst_hours"] = s.has_site ? json(r.lst_classic) : json(nullptr);
    jm["lst_hours"] = s.has_site ? json(r.lst_modern) : json(nullptr);
    // The two sets stand in this fixed order whichever model is in use; only the main fields above
    // follow --model.
    j["iau2006"] = jm;
    j["iau1980"] = jc;
    j["site"] = site_json(s);
    json src = json::object();
    for (const SourceField &f : SOURCE_FIELDS) src[f.name] = f.value(r);
    j["sources"] = src;
    return j;
}

// One row: the flat fields, then the two model sets with their names as
// prefixes (iau2006_gmst_hours, ...).
std::string time_csv(const json &j) {
    // The row is built from the finished JSON, so a flat field added in time_json appears here
    // without further work. Header and values grow together, one call of add for each column,
    // which keeps them in step.
    std::string h, v;
    // A comma goes in front once the line has some text, so the first field must not be empty;
    // model takes that place. Null becomes an empty field, strings pass through csv_field, and
    // numbers and booleans are written as JSON writes them.
    auto add = [&](const std::string &key, const json &val) {
        h += (h.empty() ? "" : ",") + key;
        v += (v.empty() ? "" : ",") + (val.is_string() ? csv_field(val.get<std::string>())
                                       : val.is_null() ? std::string()
                                                       : val.dump());
    };
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "iau2006" || it.key() == "iau1980") {
            for (auto k = it.value().begin(); k != it.value().end(); ++k)
                add(it.key() + "_" + k.key(), k.value());
            continue;
        }
        // Other nested objects, such as sources, have no column form here and are left out. The
        // model sets must be handled before this test, being objects themselves.
        if (it.value().is_object()) continue;
        add(it.key(), it.value());
    }
    return h + "\n" + v + "\n";
}

void add_instant_rows(Table &tab, const Session &s, const velkar_instant &t,
                      const InstantField *first, const InstantField *last) {
    // The range is half open, as std::begin and std::end give it; last is not read.
    for (const InstantField *f = first; f != last; ++f) {
        if (!f->label) continue;
        const double v = t.*f->value;
        if (f->unit)
            tab.rows.push_back({f->label, fixed(v * f->scale, f->decimals), f->unit});
        else  // a time scale: UTC with its leap seconds, the others uniform
            tab.rows.push_back(
                {f->label, f->value == &velkar_instant::jd_utc ? s.utc_text(v, 3) : calendar(v),
                 fixed(v, f->decimals)});
        // The member pointer tells which row this is, so the zone's clock time comes straight
        // after UTC wherever UTC stands in the table.
        if (f->value == &velkar_instant::jd_utc)  // and the clock time of the zone
            tab.rows.push_back({"Local", s.local_text(v, 3), s.zone});
    }
}

// Both model sets side by side, the one in use first.
Table angles_table(const Session &s, const TimeReport &r) {
    Table ang;
    ang.header = {"Quantity", r.is_modern ? "iau2006 (used)" : "iau1980 (used)",
                  r.is_modern ? "iau1980" : "iau2006", "Unit"};
    ang.right = {false, true, true, false};
    const Angles &a = r.used(), &b = r.other();
    // Separate passes over one table set the order of the rows: hour angles as h m s, the same as
    // decimals, the local sidereal time if there is a site, then the remaining angles.
    for (const AngleField &f : ANGLE_FIELDS)
        if (f.hours) ang.rows.push_back({f.label, hms(a.*f.value, 4), hms(b.*f.value, 4), "h m s"});
    for (const AngleField &f : ANGLE_FIELDS)
        if (f.hours)
            ang.rows.push_back(
                {f.label, fixed(a.*f.value, f.decimals), fixed(b.*f.value, f.decimals), f.unit});
    if (s.has_site) ang.rows.push_back({"LST", hms(r.lst, 4), hms(r.lst_other(), 4), "h m s"});
    for (const AngleField &f : ANGLE_FIELDS)
        if (!f.hours)
            ang.rows.push_back(
                {f.label, fixed(a.*f.value, f.decimals), fixed(b.*f.value, f.decimals), f.unit});
    return ang;
}

std::string time_text(const Session &s, const TimeReport &r) {
    Table tab;
    tab.header = {"Quantity", "Value", "Julian date / unit"};
    tab.right = {false, false, false};
    add_instant_rows(tab, s, r.t, std::begin(SCALE_FIELDS), std::end(SCALE_FIELDS));
    tab.rows.push_back({"Earth rotation angle", fixed(r.era_deg, 9), "deg"});
    add_instant_rows(tab, s, r.t, std::begin(POLE_FIELDS), std::end(POLE_FIELDS));
    std::string out =
        "velkar time\n" + s.model_line() + "\n\n" + tab.render() + "\n" +
        angles_table(s, r).render() +
        "\niau2006: IAU 2006 precession, IAU 2000A nutation (2006 adjusted) with the "
        "celestial-pole "
        "offsets dX, dY, GMST from the Earth rotation angle, equation of the equinoxes with its "
        "complementary terms.\niau1980: IAU 1980 nutation, IAU 1982 GMST.\n\nSources\n";
    // Entries without a label are skipped because their values may be null or boolean, which the
    // conversion to a string would reject.
    for (const SourceField &f : SOURCE_FIELDS)
        if (f.label) out += std::string("  ") + f.label + f.value(r).get<std::string>() + "\n";
    return out;
}

void run_time(const CommonOptions &o) {
    Session s(o, false);
    const TimeReport r = time_report(s);
    if (s.format == Format::text) return emit(time_text(s, r));
    // CSV needs the JSON object as well, so it is built for both formats.
    const json j = time_json(s, r);
    emit(s.format == Format::json ? j.dump(2) + "\n" : time_csv(j));
}

}  // namespace

void add_time_command(CLI::App &app) {
    // The options are shared because parsing happens after this function has returned: CLI11
    // writes into them through the references given here, and the callback's copies of the
    // pointers keep them alive until then.
    auto o = std::make_shared<CommonOptions>();
    auto sites = std::make_shared<bool>(false);
    CLI::App *c = app.add_subcommand(
        "time", "an instant in UTC, TAI, TT, TDB and UT1, with sidereal time and nutation");
    add_common_options(c, *o);
    c->add_flag("--list-sites", *sites, "list the built-in observatories");
    // Some of this help repeats what DELTA_T_MODEL, PREDICTION and name_sources say, such as the
    // prediction's error of 0.02 s after three months and the limits 1961 and 1972. A change to
    // one should be carried to the others.
    c->footer(
        "UTC to TAI: the leap-second table (leap-seconds.list form): --leap-seconds FILE when "
        "given; otherwise, of VELKAR_LEAP_SECONDS, the user's data folder "
        "($XDG_DATA_HOME/velkar, else ~/.local/share/velkar), the installed data, the system's "
        "tzdata and the built-in copy, the one with the latest expiry ('velkar data status' "
        "lists them); past its expiry TAI-UTC keeps its last value, with a warning. 1961-1971: "
        "the published UTC offsets and drift rates; before 1961 UTC is not defined and the time "
        "given as UTC is taken as UT1. TT = TAI + 32.184 s. UT1-UTC, polar motion and the "
        "celestial-pole offsets dX, dY: the IERS Earth orientation data (--eop FILE, else of "
        "VELKAR_EOP, the user's finals2000A.all and the bundled C04 series the one reaching "
        "furthest) interpolated between daily values. After the data's last day UT1-UTC is "
        "predicted in the form of IERS Bulletin A, a + b (MJD - MJD0) - (UT2 - UT1): the last "
        "value, plus the drift of UT2-TAI fitted over the data's last year, minus the change of "
        "the seasonal term UT2-UT1; tried on the C04 series its error is 0.007 s rms after a "
        "month, 0.02 s after three, 0.08 s (at most 0.2 s) after a year and 0.2 s (at most "
        "0.5 s) after two (a warning past a year), bent smoothly back within 0.9 s while the "
        "leap-second table is in force; the pole and dX, dY are held. Ten years past "
        "all data the prediction gives "
        "way smoothly, over 40 years, to the Delta T model of Espenak and Meeus (2006). "
        "Without data (before it), UT1-UTC runs from +0.5 s after each "
        "leap second to -0.5 s before the next (within 0.9 s), and the pole and dX, dY are zero. "
        "UT1 never steps: UT1-UTC changes by a whole second at a leap second only. Both sets of "
        "angles are shown, the --model one first (and as "
        "the JSON's main fields): iau2006 (default): GMST from the Earth rotation angle (IAU "
        "2006), IAU 2000A nutation with the IAU 2006 adjustments and the data's dX, dY, the "
        "equation of the equinoxes with its complementary terms, IAU 2006 obliquity; iau1980: "
        "IAU 1982 GMST, IAU 1980 nutation, IAU 1976 obliquity.");
    // Runs once the command's options have been read. --list-sites wins over the rest: the list is
    // printed and no instant is computed.
    c->callback([o, sites] {
        if (*sites) return list_sites();
        run_time(*o);
    });
}

}  // namespace velkar::cli
