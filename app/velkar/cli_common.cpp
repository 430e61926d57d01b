// Shared parts of the velkar program's commands (see cli_common.h).
#include "cli_common.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "suggest.h"

namespace velkar::cli {

// Carries a command from its parsed options to its printed output. add_common_options and
// add_range_options bind command-line values, and a Session checks them, sets the library's
// process-wide model and opens the almanac and, when wanted, the ephemeris. RangeSteps then turns
// the range or single date into instants through that session, which must outlive it. Rows leave
// through Table, or through SpooledTable and OutStream when there may be many. A refused value
// throws Failure, and destructors running during that unwinding keep back their notes, warnings
// and buffered output.
void usage_error(const std::string &m) { throw Failure(2, m); }
// Neither error function returns, and callers count on it: parse_duration, for one, goes on to
// read a variable that is unset on the failing path.
void data_error(const std::string &m) { throw Failure(1, m); }

void print_message(const std::string &text) { std::fprintf(stderr, "velkar: %s\n", text.c_str()); }

int report_failure(const Failure &f) {
    // Flushed first so that, where both streams reach the same terminal, rows already written
    // appear before the error line.
    std::fflush(stdout);
    print_message(f.what());
    return f.status;
}

namespace {
// The names of codes first..last, in that order, as the almanac gives them.
std::vector<std::string> names_of(const char *(*name)(int), int first, int last) {
    // Both ends are included, so the codes from first to last must be contiguous and name must
    // give a non-null string for each one.
    std::vector<std::string> out;
    for (int c = first; c <= last; ++c) out.push_back(name(c));
    return out;
}
std::string joined(const std::vector<std::string> &names) {
    std::string out;
    // The separator goes before each name but the first, so the two models come out as "iau2006,
    // iau1980".
    for (const std::string &n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}
// --model's values, the default first.
std::vector<std::string> model_names() {
    return {velkar_almanac_model_name(VELKAR_MODEL_IAU2006),
            velkar_almanac_model_name(VELKAR_MODEL_IAU1980)};
}
}  // namespace

void add_common_options(CLI::App *app, CommonOptions &o, bool with_site) {
    app->add_option("--date", o.date,
                    "instant, at most 64 characters: ISO 8601 (2026-12-20T21:00:00Z, +01:00 "
                    "offsets; without an offset a clock time of --tz's zone, a date alone its 0h), "
                    "years -4712 to 9999; 'now' (default); or jd:/tt:/tdb:/ut1:/tai: and a Julian "
                    "date 0 to 100000000")
        ->group("Common options");
    app->add_option("--tz", o.tz,
                    "time zone of the clock times read and printed: an IANA name of the system's "
                    "tz database (Europe/Oslo, America/Santiago), UTC, or local (the system's TZ); "
                    "default: a named observatory's zone, else UTC")
        ->group("Common options");
    // Commands without a site never bind these options, so their CommonOptions fields keep the
    // defaults that Session reads later.
    if (with_site) {
        app->add_option("--site", o.site,
                        "LAT,LON[,HEIGHT_M] (degrees, east positive; metres) or an observatory "
                        "name (velkar time --list-sites)")
            ->group("Common options");
        app->add_option("--temperature", o.temperature,
                        "air temperature at the site, Celsius (default 10)")
            ->group("Common options");
        app->add_option("--pressure", o.pressure,
                        "air pressure at the site, millibars (default 1010)")
            ->group("Common options");
        app->add_option("--refraction", o.refraction,
                        "refraction of the altitudes: none, standard (default: standard "
                        "atmosphere at the site's height) or site (--temperature, --pressure)")
            ->transform(one_of(names_of(velkar_almanac_refraction_name, VELKAR_REFRACTION_NONE,
                                        VELKAR_REFRACTION_SITE)))
            ->group("Common options");
    }
    app->add_option("--ephemeris", o.ephemeris,
                    "JPL ephemeris file (DE binary, ASCII or SPK; default: the bundled DE405)")
        ->group("Common options");
    app->add_option("--eop", o.eop,
                    "IERS Earth orientation file (EOP C04 or finals2000A; default: of VELKAR_EOP, "
                    "the user's finals2000A.all and the bundled C04 series, the one reaching "
                    "furthest)")
        ->group("Common options");
    app->add_option("--leap-seconds", o.leap_seconds,
                    "leap-seconds.list file, taken whatever its expiry (default: of "
                    "VELKAR_LEAP_SECONDS, the user's, the installed, the system's and the "
                    "built-in table, the one with the latest expiry)")
        ->group("Common options");
    // An empty value would otherwise leave the option unset, silently.
    const CLI::Validator not_empty(
        [](std::string &v) { return v.empty() ? std::string("an empty value") : std::string(); },
        "", "not empty");
    // CLI11 takes a non-empty string returned by a validator as the error text, so the empty
    // return in not_empty means that the value passes.
    app->add_option("--dut1", o.dut1, "UT1-UTC in seconds, instead of the Earth orientation data")
        ->check(not_empty)
        ->group("Common options");
    app->add_option("--pole", o.pole, "polar motion X,Y in arcseconds, instead of the data")
        ->group("Common options");
    app->add_option("--format", o.format, "output: text (default), json or csv")
        ->transform(one_of({"text", "json", "csv"}))
        ->group("Common options");
    app->add_option("--model", o.model,
                    "precession-nutation models: iau2006 (default: IAU 2006 precession, IAU 2000A "
                    "nutation, frame bias, Earth rotation angle based sidereal time, the Earth "
                    "orientation data's celestial-pole offsets dX, dY; IERS Conventions 2010) or "
                    "iau1980 (IAU 1976 precession, IAU 1980 nutation, IAU 1982 sidereal time, no "
                    "frame bias); the output names the one used")
        ->transform(one_of(model_names()))
        ->group("Common options");
}

namespace {
bool full_number(const std::string &s, double &v) {
    // strtod skips leading blanks and turns an empty string into 0 with end on the terminator, so
    // both are refused here; the later test would accept them.
    if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
    char *end = nullptr;
    v = std::strtod(s.c_str(), &end);
    // The whole text must be used up, so "1.5x" fails, and "inf" and "nan", which strtod reads,
    // fail the finite test. v is overwritten even when the result is false.
    return end && *end == '\0' && std::isfinite(v);
}
}  // namespace

// The order matters: read_site copies the atmosphere values that read_overrides has checked, and
// read_zone needs the site_name that read_site sets. open_data comes last, so a failure in an
// earlier step has no open handle to release.
Session::Session(const CommonOptions &o, bool need_ephemeris) : opt(o) {
    read_choices();
    read_overrides();
    if (!opt.site.empty()) read_site();
    read_zone();
    open_data(need_ephemeris);
}

void Session::read_choices() {
    if (opt.format == "json")
        format = Format::json;
    else if (opt.format == "csv")
        format = Format::csv;
    // The library's model choice is process-wide: set once, here, for the
    // whole command.
    model = velkar_almanac_model_by_name(opt.model.c_str());
    // Names are looked up again here, so options filled in without going through the command-line
    // validators are still refused.
    if (model < 0)
        usage_error("unknown --model '" + opt.model + "'; accepted: " + joined(model_names()));
    velkar_set_model(model);
    // Starts the command with zero celestial-pole offsets; use_cel_pole later puts in those of a
    // given instant.
    if (model == VELKAR_MODEL_IAU2006) velkar_cel_pole_2006(0.0, 0.0);
    refraction = velkar_almanac_refraction_by_name(opt.refraction.c_str());
    if (refraction < 0)
        usage_error("unknown --refraction '" + opt.refraction + "'; accepted: " +
                    joined(names_of(velkar_almanac_refraction_name, VELKAR_REFRACTION_NONE,
                                    VELKAR_REFRACTION_SITE)));
}

void Session::read_overrides() {
    // The atmosphere is checked whether or not a site takes it: a value out
    // of range is wrong usage even where it would not be used.
    if (opt.temperature &&
        (!std::isfinite(*opt.temperature) || *opt.temperature < -90 || *opt.temperature > 60))
        usage_error("--temperature must be from -90 to 60 Celsius");
    if (opt.pressure &&
        (!std::isfinite(*opt.pressure) || *opt.pressure < 0 || *opt.pressure > 1200))
        usage_error("--pressure must be from 0 to 1200 millibars");
    if (opt.dut1) {
        if (!std::isfinite(*opt.dut1) || std::fabs(*opt.dut1) > 10.0)
            usage_error("--dut1 must be a number of seconds within +-10");
        // The have_ flags tell the library which overrides to take, so a --dut1 of 0 still differs
        // from none given.
        ov.have_dut1 = 1;
        ov.dut1 = *opt.dut1;
    }
    if (!opt.pole.empty()) {
        size_t c = opt.pole.find(',');
        double x, y;
        // Splits at the first comma: "0.1,0.3" gives x 0.1 and y 0.3, while "1,2,3" fails because
        // "2,3" is not a number. "0.1, 0.3" fails too, as full_number refuses a leading blank. x
        // and y are compared with the limits only after both have been parsed.
        if (c == std::string::npos || !full_number(opt.pole.substr(0, c), x) ||
            !full_number(opt.pole.substr(c + 1), y) || std::fabs(x) > 10 || std::fabs(y) > 10)
            usage_error("bad --pole '" + opt.pole + "': give X,Y in arcseconds (each within +-10)");
        ov.have_pole = 1;
        ov.pole_x = x;
        ov.pole_y = y;
    }
}

void Session::read_site() {
    char name[64], msg[600];
    if (velkar_almanac_parse_site(opt.site.c_str(), &site, name, sizeof name, msg, sizeof msg))
        usage_error(msg);
    // An empty name marks a site given by coordinates; read_zone and site_json rely on that.
    site_name = name;
    has_site = true;
    // Done after the parse, which fills in the whole site, so that an explicit option wins over
    // the value found there.
    if (opt.temperature) site.temperature = *opt.temperature;
    if (opt.pressure) site.pressure = *opt.pressure;
}

void Session::read_zone() {
    char name[128], msg[600];
    // An explicit --tz wins over the observatory's zone, and returning here also leaves out the
    // note about UTC.
    if (!opt.tz.empty()) {
        if (velkar_almanac_zone_name(opt.tz.c_str(), name, sizeof name, msg, sizeof msg))
            usage_error("--tz: " + std::string(msg));
        zone = name;
        return;
    }
    velkar_observatory o;
    // Walks the almanac's observatories by index until the call reports no more. With no site name
    // the loop does not start, and zone keeps its default of UTC.
    for (int i = 0; !site_name.empty() && velkar_almanac_observatory(i, &o) == 0; ++i)
        if (site_name == o.name) zone = o.time_zone;
    if (has_site && site_name.empty())
        notes.push_back(
            "times are UTC (a site by coordinates has no zone); --tz ZONE gives its "
            "clock time");
}

void Session::open_data(bool need_ephemeris) {
    char msg[600];
    // An option that was not given is passed as a null pointer, not as an empty path. The pointers
    // reach into opt, which lives as long as the session.
    const char *leap = opt.leap_seconds.empty() ? nullptr : opt.leap_seconds.c_str();
    const char *eopf = opt.eop.empty() ? nullptr : opt.eop.c_str();
    if (velkar_almanac_open(leap, eopf, &alm, msg, sizeof msg)) data_error(msg);
    // Without an ephemeris, eph and image stay null, so require_ephemeris_date is only for
    // sessions opened with one.
    if (!need_ephemeris) return;
    const char *path = opt.ephemeris.empty() ? velkar_ephem_default_path() : opt.ephemeris.c_str();
    if (velkar_ephem_open(path, &eph, msg, sizeof msg)) {
        velkar_almanac_close(alm);  // the destructor does not run for a failed constructor
        alm = nullptr;
        data_error(msg);
    }
    image.reset(new JPLEphemType);
}

Session::~Session() {
    // Warnings are printed after a command that succeeded; a failure's one
    // line stands alone.
    if (std::uncaught_exceptions() == 0) {
        for (const std::string &n : notes) print_message("note: " + n);
        for (const std::string &w : warnings) print_message("warning: " + w);
    }
    // eph is null when the command asked for no ephemeris. alm needs no such test, since this
    // destructor runs only after a constructor that completed, and that one has opened the
    // almanac.
    if (eph) velkar_ephem_close(eph);
    velkar_almanac_close(alm);
}

void Session::warn(const std::string &m) {
    // Keeps each text once, in order of first appearance, so a range whose rows all raise the same
    // warning prints a single line.
    for (const std::string &w : warnings)
        if (w == m) return;
    warnings.push_back(m);
}

void Session::parse_date(const std::string &when, int &scale, double &jd) {
    char msg[600];
    if (velkar_almanac_parse_date_in_zone(alm, when.c_str(), zone.c_str(), &scale, &jd, msg,
                                          sizeof msg))
        usage_error(msg);
}

velkar_instant Session::instant(int scale, double jd) {
    velkar_instant t;
    char msg[600];
    // The overrides from --dut1 and --pole go into each conversion through ov, so all instants of
    // a session are made on the same terms.
    if (velkar_almanac_instant(alm, scale, jd, &ov, &t, msg, sizeof msg)) usage_error(msg);
    // msg has two uses: after a failure it holds the error, and after a success any text in it is
    // a warning.
    if (msg[0]) warn(msg);
    return t;
}

velkar_instant Session::instant(const std::string &when) {
    int scale;
    double jd;
    parse_date(when, scale, jd);
    return instant(scale, jd);
}

const char *Session::model_name() const { return velkar_almanac_model_name(model); }

std::string Session::model_line() const {
    return model == VELKAR_MODEL_IAU1980 ? "Model iau1980: IAU 1976 precession, IAU 1980 nutation, "
                                           "IAU 1982 sidereal time, no frame bias"
                                         : "Model iau2006: IAU 2006 precession, IAU 2000A "
                                           "nutation, frame bias, ERA sidereal time, "
                                           "IERS dX, dY";
}

double Session::tt_low(const velkar_instant &t) const {
    // The iau1980 functions take one double, so a low part is passed on only under iau2006.
    return model == VELKAR_MODEL_IAU2006 ? t.jd_tt_low : 0.0;
}

void Session::use_cel_pole(const velkar_instant &t) const {
    // The method is const because it changes the library's state and not the session's. That state
    // holds one instant's values at a time, so call it again before working on another instant.
    if (model != VELKAR_MODEL_IAU2006) return;
    velkar_cel_pole_2006(t.cel_pole_dx, t.cel_pole_dy);
    // The site is carried through polar motion as well as the horizon.
    velkar_polar_motion_2006(t.pole_x, t.pole_y);
}

void Session::require_ephemeris_date(const velkar_instant &t) {
    char msg[600];
    const int rc = velkar_ephem_use_date(eph, t.jd_tdb, image.get(), msg, sizeof msg);
    if (rc == 0) return;
    // For a date outside the file, the first message is replaced by one that gives the span
    // covered; other failures keep their own text.
    if (rc == VELKAR_EPHEM_E_RANGE)
        velkar_almanac_ephemeris_span_text(eph, t.jd_utc, msg, sizeof msg);
    data_error(msg);
}

std::string Session::utc_text(double jd_utc, int decimals) const {
    char buf[64];
    // A failed conversion gives "?" instead of ending the command, so a row can still be printed.
    if (velkar_almanac_format_utc(alm, jd_utc, decimals, buf, sizeof buf)) return "?";
    return buf;
}

double Session::zone_offset(double jd_utc) const {
    // Set beforehand, so a lookup that leaves it unwritten yields an offset of zero.
    double hours = 0.0;
    velkar_almanac_zone_offset_at(zone.c_str(), jd_utc, &hours, nullptr, 0);
    return hours;
}

std::string Session::local_text(double jd_utc, int decimals) const {
    char buf[64];
    // The offset is looked up for this very instant, so rows on either side of a clock change can
    // carry different offsets.
    if (velkar_almanac_format_offset(alm, jd_utc, zone_offset(jd_utc), decimals, buf, sizeof buf))
        return "?";
    return buf;
}

std::string Session::zone_line(double jd_utc) const {
    if (zone == "UTC")
        return "Time zone UTC (a date and time without an offset is read as UTC; --tz ZONE)\n";
    return "Local " + local_text(jd_utc) + " (" + zone + ")\n";
}

void add_range_options(CLI::App *app, Range &r) {
    app->add_option("--from", r.from,
                    "first instant of a range (forms of --date, at most 64 characters)");
    app->add_option("--to", r.to, "last instant of a range");
    app->add_option("--step", r.step,
                    "step of a range: a number and s, m, h or d (e.g. 1d, 6h, 10m)");
    app->add_flag("--yes", r.yes, "allow a range of more than a million rows");
}

double parse_duration(const std::string &text) {
    if (text.empty())
        usage_error("empty --step; give a number and s, m, h or d (e.g. 1d, 6h, 10m)");
    // The last character is the unit and all before it must be a number: "6h" gives 6 times 1/24,
    // or 0.25 day, while "h" alone fails on its empty number.
    char unit = text.back();
    double per = 0;
    switch (unit) {
        case 's':
            per = 1.0 / 86400.0;
            break;
        case 'm':
            per = 1.0 / 1440.0;
            break;
        case 'h':
            per = 1.0 / 24.0;
            break;
        case 'd':
            per = 1.0;
            break;
        case 'w':
            per = 7.0;
            break;
        default:
            break;
    }
    double v;
    // per stays 0 for an unknown unit. It is tested first, so v is used further down only after
    // full_number has accepted it.
    if (per == 0 || !full_number(text.substr(0, text.size() - 1), v))
        usage_error("bad --step '" + text + "'; give a number and s, m, h or d (e.g. 1d, 6h, 10m)");
    if (!(v > 0)) usage_error("--step must be greater than zero (got '" + text + "')");
    return v * per;
}

RangeSteps::RangeSteps(Session &s, const Range &r) : s_(s) {
    // With no range option at all, the session's --date becomes the single row: n_ keeps its
    // default of 1, and a step_ of 0 leaves instant(0) at j0_.
    if (r.from.empty() && r.to.empty() && r.step.empty()) {
        s.parse_date(s.opt.date, scale_, j0_);
        return;
    }
    if (r.from.empty() || r.to.empty() || r.step.empty())
        usage_error("a range needs --from, --to and --step together");
    int sc1;
    double j1;
    s.parse_date(r.from, scale_, j0_);
    s.parse_date(r.to, sc1, j1);
    step_ = parse_duration(r.step);
    velkar_instant a = s.instant(scale_, j0_), b = s.instant(sc1, j1);
    // Steps are counted in the scale of --from (UTC for ISO dates).
    double end = b.jd_tt - a.jd_tt + j0_;
    if (end < j0_) usage_error("--to is before --from");
    // Both ends count: one day in steps of 6h is 1 / 0.25 = 4 steps, so 5 rows. The 1e-9 keeps the
    // last row when rounding leaves the quotient a hair under a whole number. When the step does
    // not divide the range, the last row falls before --to.
    double n = std::floor((end - j0_) / step_ + 1e-9) + 1;
    if (n > 1e6 && !r.yes)
        usage_error(
            fmt::format("the range has {:.0f} rows, more than a million; add --yes to run it", n));
    // --yes lifts the limit of a million but not this one. Both tests run on the double, before
    // the cast, so n_ gets only a count that it can hold.
    if (n > 1e7) usage_error("the range has more than 10 million rows, the most one run gives");
    ranged_ = true;
    n_ = static_cast<size_t>(n);
}

velkar_instant RangeSteps::instant(size_t i) const {
    // Computed from the row number instead of by repeated adding, so rounding errors do not pile
    // up along a long range and rows can be asked for in any order.
    return s_.instant(scale_, j0_ + static_cast<long>(i) * step_);
}

std::vector<velkar_instant> instants(Session &s, const Range &r) {
    const RangeSteps steps(s, r);
    std::vector<velkar_instant> out;
    // Holds the whole range in memory, up to ten million instants; a command that writes as it
    // goes can use RangeSteps directly.
    out.reserve(steps.rows());
    for (size_t i = 0; i < steps.rows(); ++i) out.push_back(steps.instant(i));
    return out;
}

int place_option(const std::string &name) {
    const int kind = velkar_almanac_place_by_name(name.c_str());
    if (kind < 0) {
        const std::vector<std::string> names =
            names_of(velkar_almanac_place_name, VELKAR_APPARENT, VELKAR_LOCAL);
        // Lists the accepted names and appends whatever did_you_mean offers for the word given.
        usage_error("unknown --place '" + name + "'; accepted: " + joined(names) +
                    did_you_mean(name, names));
    }
    return kind;
}

CLI::Validator place_choice() {
    return one_of(names_of(velkar_almanac_place_name, VELKAR_APPARENT, VELKAR_LOCAL));
}

std::string hms(double hours, int decimals) {
    double scale = std::pow(10.0, decimals);
    // Rounds the total before splitting it, so seconds never print as 60: 1.9999999 hours is
    // 7199.99964 s, becomes 7200.000 and prints as 02 00 00.000.
    double total = std::round(hours * 3600.0 * scale) / scale;
    // Rounding can reach a full day: 23.99999999 hours becomes 86400 s, which is shown as 00 00
    // 00.000 and not as hour 24.
    if (total >= 86400.0) total -= 86400.0;
    int h = static_cast<int>(total / 3600.0);
    int m = static_cast<int>((total - h * 3600.0) / 60.0);
    double sec = total - h * 3600.0 - m * 60.0;
    // The seconds' width counts two digits, the point and the decimals: with 3 decimals it is 6,
    // as in 05.250.
    return fmt::format("{:02d} {:02d} {:0{}.{}f}", h, m, sec, decimals + 3, decimals);
}

std::string dms(double degrees, int decimals) {
    // The sign is kept apart because whole degrees of 0 cannot carry it: -0.5 gives d = 0 and m =
    // 30, and prints as -00 30 00.00.
    char sign = degrees < 0 ? '-' : '+';
    double scale = std::pow(10.0, decimals);
    double total = std::round(std::fabs(degrees) * 3600.0 * scale) / scale;
    int d = static_cast<int>(total / 3600.0);
    int m = static_cast<int>((total - d * 3600.0) / 60.0);
    double sec = total - d * 3600.0 - m * 60.0;
    return fmt::format("{}{:02d} {:02d} {:0{}.{}f}", sign, d, m, sec, decimals + 3, decimals);
}

nlohmann::ordered_json date_json(const Session &s, const velkar_instant &t) {
    // The ordered JSON type keeps the keys in the order written here.
    return {{"utc", s.utc_text(t.jd_utc, 3)},
            {"local", s.local_text(t.jd_utc, 3)},
            {"utc_offset_hours", s.zone_offset(t.jd_utc)},
            {"time_zone", s.zone},
            {"jd_utc", t.jd_utc},
            {"jd_tt", t.jd_tt},
            {"jd_tdb", t.jd_tdb},
            {"jd_ut1", t.jd_ut1},
            {"delta_t_seconds", t.delta_t},
            {"ut1_minus_utc_seconds", t.ut1_minus_utc},
            {"celestial_pole_dx_arcsec", t.cel_pole_dx},
            {"celestial_pole_dy_arcsec", t.cel_pole_dy}};
}

nlohmann::ordered_json site_json(const Session &s) {
    // nullptr becomes a JSON null, so an output can carry the site key even when there is no site.
    if (!s.has_site) return nullptr;
    nlohmann::ordered_json j = {{"latitude_degrees", s.site.latitude},
                                {"longitude_degrees", s.site.longitude},
                                {"height_m", s.site.height},
                                {"temperature_c", s.site.temperature},
                                {"pressure_mbar", s.site.pressure},
                                {"refraction", velkar_almanac_refraction_name(s.refraction)}};
    j["name"] =
        s.site_name.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(s.site_name);
    return j;
}

namespace {

// One line of an aligned table: cells padded to the widths, two blanks
// between columns, no blanks at the end.
std::string table_line(const std::vector<size_t> &w, const std::vector<bool> &right,
                       const std::vector<std::string> &r) {
    std::string o;
    for (size_t c = 0; c < w.size(); ++c) {
        // A row shorter than the header is filled out with blank cells, and cells beyond the
        // header's columns are not printed.
        const std::string v = c < r.size() ? r[c] : "";
        bool ra = c < right.size() && right[c];
        // The min keeps the unsigned subtraction from wrapping when a cell is wider than its
        // column; such a cell gets no padding.
        std::string pad(w[c] - std::min(w[c], v.size()), ' ');
        o += ra ? pad + v : v + pad;
        if (c + 1 < w.size()) o += "  ";
    }
    while (!o.empty() && o.back() == ' ') o.pop_back();
    return o + "\n";
}

void widen(std::vector<size_t> &w, const std::vector<std::string> &r) {
    // Widths only grow, and only for the header's columns. Sizes are counted in bytes.
    for (size_t c = 0; c < r.size() && c < w.size(); ++c) w[c] = std::max(w[c], r[c].size());
}

// Rows a spooled table keeps in memory before it moves them to its file.
constexpr size_t SPOOL_ROWS = 4096;
// Cells in the file end with the unit separator, rows with a newline:
// neither occurs in a cell of the program's tables.
constexpr char CELL_END = '\x1f';

}  // namespace

std::string Table::render() const {
    std::vector<size_t> w(header.size(), 0);
    for (size_t c = 0; c < header.size(); ++c) w[c] = header[c].size();
    for (const auto &r : rows) widen(w, r);
    // Needs two passes: the first line cannot be laid out until the last row has been measured.
    std::string out = table_line(w, right, header);
    for (const auto &r : rows) out += table_line(w, right, r);
    return out;
}

SpooledTable::SpooledTable(std::vector<std::string> header, std::vector<bool> right)
    : header_(std::move(header)), right_(std::move(right)) {
    // Reads header_ and not the parameter, which has just been moved from.
    for (const std::string &h : header_) width_.push_back(h.size());
}

SpooledTable::~SpooledTable() {
    // A file from tmpfile is removed when it is closed, so nothing is left behind even if finish
    // was never reached.
    if (spill_) std::fclose(spill_);
}

void SpooledTable::add(const std::vector<std::string> &cells) {
    // Done for each row, wherever it is then kept, so finish has the final widths without reading
    // the file twice.
    widen(width_, cells);
    // Once the file exists, all later rows go there. Memory therefore holds the first rows and the
    // file the rest, and finish keeps their order by writing memory first.
    if (!spill_ && rows_.size() < SPOOL_ROWS) {
        rows_.push_back(cells);
        return;
    }
    if (!spill_) {
        spill_ = std::tmpfile();
        if (!spill_)
            data_error(std::string("cannot make a temporary file for the table: ") +
                       std::strerror(errno));
    }
    std::string line;
    // Each cell is closed by the separator, the last included, so empty cells survive: "a"
    // followed by an empty cell is read back as two cells.
    for (const std::string &c : cells) line += c + CELL_END;
    line += '\n';
    if (std::fwrite(line.data(), 1, line.size(), spill_) != line.size())
        data_error(std::string("cannot write the table's temporary file: ") + std::strerror(errno));
}

void SpooledTable::finish(OutStream &out) {
    out.put(table_line(width_, right_, header_));
    for (const auto &r : rows_) out.put(table_line(width_, right_, r));
    rows_.clear();
    if (!spill_) return;
    // C requires a flush or a reposition between writing a stream and reading it; the seek also
    // takes the reading back to the first spilled row.
    if (std::fflush(spill_) != 0 || std::fseek(spill_, 0, SEEK_SET) != 0)
        data_error(std::string("cannot read the table's temporary file: ") + std::strerror(errno));
    std::vector<std::string> cells;
    std::string cell;
    // ch is an int so that EOF stays distinct from any byte value, such as those of UTF-8 text.
    for (int ch; (ch = std::getc(spill_)) != EOF;) {
        if (ch == CELL_END) {
            cells.push_back(std::move(cell));
            // A moved-from string has unspecified contents, so it is cleared before the next cell
            // is gathered.
            cell.clear();
        } else if (ch == '\n') {
            out.put(table_line(width_, right_, cells));
            cells.clear();
        } else {
            cell += static_cast<char>(ch);
        }
    }
    // getc returns EOF both at the end and on an error; without this test a read error would pass
    // for a shorter table.
    if (std::ferror(spill_)) data_error("cannot read the table's temporary file");
}

OutStream::~OutStream() {
    // A command that failed writes nothing more: report_failure flushes
    // what was already written.
    if (std::uncaught_exceptions() == 0) flush();
}

void OutStream::put(const std::string &text) {
    buf_ += text;
    // Tested after the append, so a text is never split between two pieces, and a piece can exceed
    // 64 KiB by part of the last text.
    if (buf_.size() >= 64 * 1024) flush();
}

void OutStream::flush() {
    if (buf_.empty()) return;
    emit(buf_);
    buf_.clear();
}

std::string csv_field(const std::string &s) {
    // Quotes only when a comma, quote or line break would upset the row. Quotes inside are
    // doubled, so a"b becomes "a""b".
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string o = "\"";
    for (char c : s) {
        if (c == '"') o += '"';
        o += c;
    }
    return o + "\"";
}

void emit(const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Pushes each piece out at once, so a reader on a pipe sees a long listing as it is made.
    std::fflush(stdout);
}

std::string fixed(double v, int decimals) { return fmt::format("{:.{}f}", v, decimals); }

}  // namespace velkar::cli
