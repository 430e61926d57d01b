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

std::string jd_date(double jd) {
    short y, m, d;
    double h;
    cal_date(jd, &y, &m, &d, &h);
    return fmt::format("{:04d}-{:02d}-{:02d}", y, m, d);
}

// Calendar text of a Julian date in a uniform scale (no leap seconds).
std::string calendar(double jd) {
    double day0 = std::floor(jd - 0.5) + 0.5;
    double secs = std::round((jd - day0) * 86400.0 * 1000.0) / 1000.0;
    if (secs >= 86400.0) {
        secs -= 86400.0;
        day0 += 1.0;
    }
    int hh = static_cast<int>(secs / 3600), mm = static_cast<int>((secs - hh * 3600) / 60);
    return fmt::format("{}T{:02d}:{:02d}:{:06.3f}", jd_date(day0), hh, mm,
                       secs - hh * 3600 - mm * 60);
}

void list_sites() {
    Table tab;
    tab.header = {"Name", "Observatory", "Lat (deg)", "Lon (deg E)", "Height (m)"};
    tab.right = {false, false, true, true, true};
    for (int i = 0; i < velkar_almanac_observatory_count(); ++i) {
        velkar_observatory o;
        velkar_almanac_observatory(i, &o);
        tab.rows.push_back(
            {o.name, o.full_name, fixed(o.latitude, 4), fixed(o.longitude, 4), fixed(o.height, 0)});
    }
    emit(tab.render());
}

// Sidereal time, nutation and obliquity of one model set.
struct Angles {
    double gmst, gast, eqeq, dpsi, deps, mobl, tobl;
};

json angles_json(const Angles &a) {
    return {{"gmst_hours", a.gmst},
            {"gast_hours", a.gast},
            {"equation_of_equinoxes_seconds", a.eqeq},
            {"nutation_longitude_arcsec", a.dpsi},
            {"nutation_obliquity_arcsec", a.deps},
            {"mean_obliquity_degrees", a.mobl},
            {"true_obliquity_degrees", a.tobl}};
}

void run_time(const CommonOptions &o) {
    Session s(o, false);
    velkar_instant t = s.instant(s.opt.date);
    velkar_almanac_sources src;
    velkar_almanac_get_sources(s.alm, &src);
    // The classic set: IAU 1980 nutation, IAU 1982 sidereal time.
    Angles c{};
    earthtilt(t.jd_tdb, &c.mobl, &c.tobl, &c.eqeq, &c.dpsi, &c.deps);
    double hi = std::floor(t.jd_ut1), lo = t.jd_ut1 - hi;
    sidereal_time(hi, lo, 0.0, &c.gmst);
    sidereal_time(hi, lo, c.eqeq, &c.gast);
    // The modern set, always with the data's celestial-pole offsets (the
    // IERS define the IAU 2006/2000A angles with them); they act on the
    // places only under --model iau2006.
    velkar_cel_pole_2006(t.cel_pole_dx, t.cel_pole_dy);
    Angles m{};
    double ddpsi, ddeps;
    velkar_nutation_2000a(t.jd_tt, &m.dpsi, &m.deps);
    velkar_pole_offsets_2006(t.jd_tt, t.cel_pole_dx, t.cel_pole_dy, &ddpsi, &ddeps);
    m.dpsi += ddpsi;
    m.deps += ddeps;
    m.mobl = velkar_mean_obliquity_2006(t.jd_tt) * RAD2DEG;
    m.tobl = m.mobl + m.deps / 3600.0;
    m.eqeq = velkar_ee_2006(t.jd_tt);
    m.gmst = velkar_gmst_2006(t.jd_ut1, t.jd_tt);
    m.gast = velkar_gast_2006(t.jd_ut1, t.jd_tt);
    const double era_deg = velkar_era(t.jd_ut1) * RAD2DEG;
    const double eect = velkar_eect_2006(t.jd_tt);
    if (s.model == VELKAR_MODEL_IAU1980) velkar_cel_pole_2006(0.0, 0.0);
    const bool modern = s.model == VELKAR_MODEL_IAU2006;
    const Angles &main = modern ? m : c;

    std::string leap_src = src.leap_origin == VELKAR_SOURCE_FILE
                               ? src.leap_path
                               : std::string("built-in leap-second table");
    leap_src += fmt::format(" (last leap second {}, expires {})", jd_date(src.leap_last_jd - 1),
                            src.leap_expiry_jd > 0 ? jd_date(src.leap_expiry_jd) : "never stated");
    std::string tai_src =
        !t.utc_defined
            ? "UTC is not defined before 1961: the time given as UTC is taken as UT1"
            : (t.jd_utc < 2441317.5 ? "UTC offsets and drift rates of 1961-1971 (BIH)" : leap_src);
    const bool have_eop = src.eop_origin == VELKAR_SOURCE_FILE;
    std::string eop_span =
        have_eop
            ? fmt::format("{} ({} data, {} to {})", src.eop_path,
                          src.eop_format == VELKAR_EOP_C04 ? "IERS EOP C04" : "IERS finals2000A",
                          jd_date(src.eop_first_mjd + 2400000.5),
                          jd_date(src.eop_last_mjd + 2400000.5))
            : std::string("no Earth orientation file");
    std::string held = have_eop ? fmt::format("last value of {} ({}), held", src.eop_path,
                                              jd_date(src.eop_last_mjd + 2400000.5))
                                : std::string();
    const char *dt_model =
        "Delta T model of Espenak and Meeus (2006); UT1-UTC kept within +-0.9 s where UTC has leap "
        "seconds";
    auto origin = [&](int k) -> std::string {
        if (k == VELKAR_EOP_FROM_OVERRIDE) return "given on the command line";
        if (k == VELKAR_EOP_FROM_DATA) return eop_span;
        if (k == VELKAR_EOP_FROM_HELD) return held;
        return std::string(dt_model) + " (outside the Earth orientation data: " + eop_span + ")";
    };
    auto zero_or = [&](int k) -> std::string {
        return k == VELKAR_EOP_FROM_MODEL
                   ? "zero (outside the Earth orientation data: " + eop_span + ")"
                   : origin(k);
    };
    std::string pole_origin = zero_or(t.pole_source);
    std::string cel_origin =
        zero_or(t.cel_pole_source) +
        (modern ? "; applied (--model iau2006)" : "; not applied (--model iau1980)");
    double lst = NAN, lst_c = NAN, lst_m = NAN;
    if (s.has_site) {
        auto local = [&](double g) {
            double v = std::fmod(g + s.site.longitude / 15.0, 24.0);
            return v < 0 ? v + 24.0 : v;
        };
        lst_c = local(c.gast);
        lst_m = local(m.gast);
        lst = modern ? lst_m : lst_c;
    }
    if (s.format == Format::json || s.format == Format::csv) {
        json j = {{"model", s.model_name()},
                  {"utc", s.utc_text(t.jd_utc, 3)},
                  {"jd_utc", t.jd_utc},
                  {"jd_tai", t.jd_tai},
                  {"jd_tt", t.jd_tt},
                  {"jd_tdb", t.jd_tdb},
                  {"jd_ut1", t.jd_ut1},
                  {"tai_minus_utc_seconds", t.tai_minus_utc},
                  {"tt_minus_utc_seconds", t.tt_minus_utc},
                  {"ut1_minus_utc_seconds", t.ut1_minus_utc},
                  {"delta_t_seconds", t.delta_t},
                  {"tdb_minus_tt_seconds", t.tdb_minus_tt}};
        j["gmst_hours"] = main.gmst;
        j["gast_hours"] = main.gast;
        j["equation_of_equinoxes_seconds"] = main.eqeq;
        j["nutation_longitude_arcsec"] = main.dpsi;
        j["nutation_obliquity_arcsec"] = main.deps;
        j["mean_obliquity_degrees"] = main.mobl;
        j["true_obliquity_degrees"] = main.tobl;
        j["earth_rotation_angle_degrees"] = era_deg;
        j["pole_x_arcsec"] = t.pole_x;
        j["pole_y_arcsec"] = t.pole_y;
        j["celestial_pole_dx_arcsec"] = t.cel_pole_dx;
        j["celestial_pole_dy_arcsec"] = t.cel_pole_dy;
        j["lst_hours"] = s.has_site ? json(lst) : json(nullptr);
        json jc = angles_json(c), jm = angles_json(m);
        jm["equation_of_equinoxes_complementary_arcsec"] = eect;
        jm["nutation_longitude_pole_offset_arcsec"] = ddpsi;
        jm["nutation_obliquity_pole_offset_arcsec"] = ddeps;
        jc["lst_hours"] = s.has_site ? json(lst_c) : json(nullptr);
        jm["lst_hours"] = s.has_site ? json(lst_m) : json(nullptr);
        j["iau2006"] = jm;
        j["iau1980"] = jc;
        j["site"] = site_json(s);
        j["sources"] = {{"tai_minus_utc", tai_src},
                        {"ut1_minus_utc", origin(t.dut1_source)},
                        {"polar_motion", pole_origin},
                        {"celestial_pole_offsets", cel_origin},
                        {"delta_t_model",
                         t.dut1_source == VELKAR_EOP_FROM_MODEL ? json(dt_model) : json(nullptr)},
                        {"leap_seconds", leap_src},
                        {"leap_seconds_expired", t.leap_expired != 0},
                        {"earth_orientation", eop_span}};
        if (s.format == Format::json) {
            emit(j.dump(2) + "\n");
        } else {
            // One row: the flat fields, then the two model sets with their
            // names as prefixes (iau2006_gmst_hours, ...).
            std::string h, v;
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
                if (it.value().is_object()) continue;
                add(it.key(), it.value());
            }
            emit(h + "\n" + v + "\n");
        }
        return;
    }
    Table tab;
    tab.header = {"Quantity", "Value", "Julian date / unit"};
    tab.right = {false, false, false};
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
        {"Earth rotation angle", fixed(era_deg, 9), "deg"},
        {"Pole x", fixed(t.pole_x, 6), "arcsec"},
        {"Pole y", fixed(t.pole_y, 6), "arcsec"},
        {"Celestial pole dX", fixed(t.cel_pole_dx * 1000.0, 3), "mas"},
        {"Celestial pole dY", fixed(t.cel_pole_dy * 1000.0, 3), "mas"},
    };
    // Both model sets side by side, the one in use first.
    Table ang;
    const std::string first = modern ? "iau2006 (used)" : "iau1980 (used)";
    const std::string second = modern ? "iau1980" : "iau2006";
    const Angles &other = modern ? c : m;
    ang.header = {"Quantity", first, second, "Unit"};
    ang.right = {false, true, true, false};
    ang.rows = {
        {"GMST", hms(main.gmst, 4), hms(other.gmst, 4), "h m s"},
        {"GAST", hms(main.gast, 4), hms(other.gast, 4), "h m s"},
        {"GMST", fmt::format("{:.10f}", main.gmst), fmt::format("{:.10f}", other.gmst), "h"},
        {"GAST", fmt::format("{:.10f}", main.gast), fmt::format("{:.10f}", other.gast), "h"}};
    if (s.has_site) {
        double lo_ = modern ? lst_c : lst_m;
        ang.rows.push_back({"LST", hms(lst, 4), hms(lo_, 4), "h m s"});
    }
    ang.rows.insert(ang.rows.end(),
                    {{"Equation of the equinoxes", fixed(main.eqeq, 6), fixed(other.eqeq, 6), "s"},
                     {"Nutation in longitude", fixed(main.dpsi, 6), fixed(other.dpsi, 6), "arcsec"},
                     {"Nutation in obliquity", fixed(main.deps, 6), fixed(other.deps, 6), "arcsec"},
                     {"Mean obliquity", fixed(main.mobl, 9), fixed(other.mobl, 9), "deg"},
                     {"True obliquity", fixed(main.tobl, 9), fixed(other.tobl, 9), "deg"}});
    std::string out =
        "velkar time\n" + s.model_line() + "\n\n" + tab.render() + "\n" + ang.render() +
        "\niau2006: IAU 2006 precession, IAU 2000A nutation (2006 adjusted) with the "
        "celestial-pole "
        "offsets dX, dY, GMST from the Earth rotation angle, equation of the equinoxes with its "
        "complementary terms.\niau1980: IAU 1980 nutation, IAU 1982 GMST.\n\nSources\n";
    out += "  TAI-UTC:       " + tai_src + "\n";
    out += "  UT1-UTC:       " + origin(t.dut1_source) + "\n";
    out += "  polar motion:  " + pole_origin + "\n";
    out += "  dX, dY:        " + cel_origin + "\n";
    out += "  leap seconds:  " + leap_src + "\n";
    emit(out);
}

}  // namespace

void add_time_command(CLI::App &app) {
    auto o = std::make_shared<CommonOptions>();
    auto sites = std::make_shared<bool>(false);
    CLI::App *c = app.add_subcommand(
        "time", "an instant in UTC, TAI, TT, TDB and UT1, with sidereal time and nutation");
    add_common_options(c, *o);
    c->add_flag("--list-sites", *sites, "list the built-in observatories");
    c->footer(
        "UTC to TAI: the leap-second table (leap-seconds.list form: the system's file, else a "
        "built-in copy; a date past its expiry gets a warning); 1961-1971: the published UTC "
        "offsets and drift rates; before 1961 UTC is not defined and the time given as UTC is "
        "taken as UT1. TT = TAI + 32.184 s. UT1-UTC, polar motion and the celestial-pole offsets "
        "dX, dY: the IERS Earth orientation data interpolated between daily values; after the "
        "data's last day (until the leap-second table's expiry) its last values held, with a "
        "warning when the date is more than a year past them; before the data and after the "
        "table's expiry the Delta T model of Espenak and Meeus (2006, NASA polynomial "
        "expressions) with UT1-UTC kept within +-0.9 s while UTC has leap seconds, and polar "
        "motion and dX, dY zero. Both sets of angles are shown, the --model one first (and as "
        "the JSON's main fields): iau2006 (default): GMST from the Earth rotation angle (IAU "
        "2006), IAU 2000A nutation with the IAU 2006 adjustments and the data's dX, dY, the "
        "equation of the equinoxes with its complementary terms, IAU 2006 obliquity; iau1980: "
        "IAU 1982 GMST, IAU 1980 nutation, IAU 1976 obliquity.");
    c->callback([o, sites] {
        if (*sites) return list_sites();
        run_time(*o);
    });
}
