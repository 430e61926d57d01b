// velkar data: the time-data tables the program finds (status) and the
// fetching of current ones into the user's data folder (update).
#include <fmt/format.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "cli_common.h"
#include "commands.h"

using json = nlohmann::ordered_json;

namespace velkar::cli {
namespace {

// Lists the leap-second tables and Earth orientation files the almanac library finds, and
// downloads current copies of both. For the status the library is asked once for its list of
// tables; each one goes through table_json, which the text output also uses as its source of dates
// and ages, so both formats agree. For the update two fetches run one after the other, and
// failures are raised only once both have been tried. The option values live in shared pointers
// captured by the parser's callbacks, and errors leave through usage_error or data_error.
constexpr double MJD_ZERO = 2400000.5;
// Julian date of 1970-01-01 00:00 UTC, the zero of Unix time: 86400 seconds after it is 2440588.5.
constexpr double UNIX_EPOCH_JD = 2440587.5;

// Current UTC as a Julian date, from a clock of whole seconds. The division is done in double, so
// the fraction of the day is kept.
double now_jd() { return UNIX_EPOCH_JD + static_cast<double>(std::time(nullptr)) / 86400.0; }

// Calendar day holding a Julian date; the hour from cal_date is dropped, so 2440587.5 and
// 2440588.25 both give 1970-01-01.
std::string day_text(double jd) {
    short y, m, d;
    double h;
    cal_date(jd, &y, &m, &d, &h);
    return fmt::format("{:04d}-{:02d}-{:02d}", y, m, d);
}

// The default covers the built-in table and also any place value the cases above do not list.
const char *place_name(int place) {
    switch (place) {
        case VELKAR_DATA_FROM_ENVIRONMENT:
            return "environment";
        case VELKAR_DATA_FROM_USER:
            return "user";
        case VELKAR_DATA_FROM_INSTALLED:
            return "installed";
        case VELKAR_DATA_FROM_SYSTEM:
            return "system";
        default:
            return "built-in";
    }
}

// The library fills at most 16 entries and reports the number in n, to which the vector is then
// cut. An error leaves through data_error before n is used.
std::vector<velkar_data_table> data_tables() {
    std::vector<velkar_data_table> t(16);
    int n = 0;
    char msg[600];
    const int rc =
        velkar_almanac_data_tables(t.data(), static_cast<int>(t.size()), &n, msg, sizeof msg);
    if (rc) data_error(msg);
    t.resize(static_cast<size_t>(n));
    return t;
}

// The age in whole days of a Julian date, from now.
long age_days(double jd) { return std::lround(std::floor(now_jd() - jd)); }

// Builds the record both output formats share. Which keys exist depends on the table: a reader
// must look at the problem and the kind before asking for a key that is set further down.
json table_json(const velkar_data_table &t) {
    json j = {{"kind", t.kind == VELKAR_DATA_EOP ? "earth_orientation" : "leap_seconds"},
              {"place", place_name(t.place)},
              {"path", t.place == VELKAR_DATA_FROM_BUILTIN ? json(nullptr) : json(t.path)},
              {"in_use", t.in_use != 0},
              {"problem", t.problem[0] ? json(t.problem) : json(nullptr)}};
    // A modification time of zero or less counts as unknown, and the key is then left out rather
    // than set to null.
    if (t.modified_unix > 0)
        j["file_age_days"] = age_days(UNIX_EPOCH_JD + t.modified_unix / 86400.0);
    // A table with a problem gets no dates, format or age, since its other fields describe nothing
    // usable.
    if (t.problem[0]) return j;
    if (t.kind == VELKAR_DATA_LEAP_SECONDS) {
        j["expires"] = t.expiry_jd > 0 ? json(day_text(t.expiry_jd)) : json(nullptr);
        // An expiry of zero or less means none was stated: expires is then null and expired is
        // false.
        j["expired"] = t.expiry_jd > 0 && t.expiry_jd < now_jd();
        j["updated"] = t.updated_jd > 0 ? json(day_text(t.updated_jd)) : json(nullptr);
        j["age_days"] = t.updated_jd > 0 ? json(age_days(t.updated_jd)) : json(nullptr);
    } else {
        j["format"] = t.eop_format == VELKAR_EOP_C04 ? "IERS EOP C04" : "IERS finals2000A";
        j["first_day"] = day_text(t.first_mjd + MJD_ZERO);
        j["last_day"] = day_text(t.last_mjd + MJD_ZERO);
        // The age counts from the last day covered, not from the download. It is negative while
        // that day lies ahead: 89.4 days before it, the floor gives -90.
        j["age_days"] = age_days(t.last_mjd + MJD_ZERO);
    }
    return j;
}

// One line of the text: the mark of the table in use, where it was found,
// the file, and what it spans and how old it is.
std::string table_line(const velkar_data_table &t) {
    // The json is const, and looking up a missing key in a const object is undefined. The problem
    // branch must therefore come first, and each later branch may read only the keys table_json
    // sets for its kind.
    const json j = table_json(t);
    std::string what;
    if (t.problem[0])
        what = std::string("not usable: ") + t.problem;
    else if (t.kind == VELKAR_DATA_LEAP_SECONDS)
        what = fmt::format("expires {}{}, updated {}",
                           j["expires"].is_null() ? "(never stated)" : j["expires"],
                           j["expired"].get<bool>() ? " (expired)" : "",
                           j["updated"].is_null()
                               ? std::string("(not stated)")
                               : fmt::format("{} ({} days ago)", j["updated"].get<std::string>(),
                                             j["age_days"].get<long>()));
    else
        what = fmt::format("{}, {} to {} (its last day {} days ago)",
                           j["format"].get<std::string>(), j["first_day"].get<std::string>(),
                           j["last_day"].get<std::string>(), j["age_days"].get<long>());
    const std::string path = t.place == VELKAR_DATA_FROM_BUILTIN
                                 ? std::string("compiled in (data/leap-seconds.list)")
                                 : std::string(t.path);
    // The name column is 11 wide to fit the longest place name, "environment".
    return fmt::format("  {} {:<11} {}\n      {}\n", t.in_use ? "*" : " ", place_name(t.place),
                       path, what);
}

void run_status(const std::string &format) {
    const std::vector<velkar_data_table> tables = data_tables();
    char dir[512] = "";
    // The buffer starts empty, and a folder still empty after the call is shown as null in JSON
    // and as a note in the text.
    velkar_almanac_user_data_dir(dir, sizeof dir);
    if (format == "json") {
        json j = {{"user_data_folder", dir[0] ? json(dir) : json(nullptr)},
                  {"tables", json::array()}};
        for (const velkar_data_table &t : tables) j["tables"].push_back(table_json(t));
        return emit(j.dump(2) + "\n");
    }
    std::string out =
        "velkar data status\n\nLeap-second tables (* in use: the latest expiry; --leap-seconds "
        "FILE overrides)\n";
    bool eop_seen = false;
    for (const velkar_data_table &t : tables) {
        // The heading is written once, before the first Earth orientation table. The text is
        // grouped properly only while the list holds the leap-second tables ahead of these.
        if (t.kind == VELKAR_DATA_EOP && !eop_seen) {
            eop_seen = true;
            out +=
                "\nEarth orientation files (* in use: the one reaching furthest; --eop FILE "
                "overrides)\n";
        }
        out += table_line(t);
    }
    if (!eop_seen)
        out += "\nEarth orientation files: none found (UT1-UTC estimated from the leap seconds)\n";
    out += fmt::format("\nUser data folder: {}\n'velkar data update' fetches {} and {} there.\n",
                       dir[0] ? dir : "(none: neither XDG_DATA_HOME nor HOME is set)",
                       velkar_almanac_data_url(VELKAR_DATA_EOP),
                       velkar_almanac_data_url(VELKAR_DATA_LEAP_SECONDS));
    emit(out);
}

struct UpdateOptions {
    std::string url_eop, url_leap, dir;
    // In seconds; the same numbers are quoted in the option help below and have to change with it.
    double connect_timeout = 20, timeout = 300;
};

void run_update(const UpdateOptions &o) {
    // Written as !(x > 0) so that NaN is refused along with zero and negative numbers; the
    // isfinite tests then refuse infinity.
    if (!(o.connect_timeout > 0) || !(o.timeout > 0) || !std::isfinite(o.timeout) ||
        !std::isfinite(o.connect_timeout))
        usage_error("--connect-timeout and --timeout must be positive numbers of seconds");
    // The jobs refer to the strings of o instead of copying them, so o has to outlive the loop
    // that takes their c_str pointers.
    const struct {
        int kind;
        const std::string &url;
    } jobs[] = {{VELKAR_DATA_EOP, o.url_eop}, {VELKAR_DATA_LEAP_SECONDS, o.url_leap}};
    std::string out, failures;
    // A failed fetch does not end the loop: with the first refused and the second successful, one
    // "updated" line and one failure come out.
    for (const auto &job : jobs) {
        velkar_data_fetch f{job.url.c_str(), o.dir.c_str(), o.connect_timeout, o.timeout};
        char path[600], msg[700];
        if (velkar_almanac_data_update(job.kind, &f, path, sizeof path, msg, sizeof msg) == 0)
            out += fmt::format("updated {}\n", path);
        else
            failures += std::string(failures.empty() ? "" : "; ") + msg;
    }
    // Printed before the failure is raised, because data_error does not return and the file that
    // did arrive would otherwise go unreported.
    emit(out);
    if (!failures.empty()) data_error(failures + " (the data already there stay in use)");
}

}  // namespace

void add_data_command(CLI::App &app) {
    CLI::App *c = app.add_subcommand(
        "data", "the leap-second tables and Earth orientation files in use, and their update");
    // Exactly one subcommand is required, so a bare "velkar data" is a parse error.
    c->require_subcommand(1);
    c->footer(
        "Leap-second tables are looked for in VELKAR_LEAP_SECONDS, the user's data folder "
        "($XDG_DATA_HOME/velkar, else ~/.local/share/velkar), the installed data, the system's "
        "tzdata and the built-in copy; the one with the latest expiry is used. Earth orientation "
        "files: VELKAR_EOP, the user's finals2000A.all, the bundled C04 series; the one reaching "
        "furthest is used. --leap-seconds and --eop on a command override both.");
    // Shared because the parser writes into the string and runs the callback after this function
    // has returned; the lambda's copy of the pointer keeps it alive.
    auto format = std::make_shared<std::string>("text");
    CLI::App *st = c->add_subcommand(
        "status", "every table found: where, its span or expiry, how old, and which is in use");
    // Other values are refused while parsing, which is why run_status can treat whatever is not
    // "json" as text.
    st->add_option("--format", *format, "text or json")->check(CLI::IsMember({"text", "json"}));
    st->callback([format] { run_status(*format); });
    // Kept alive by the update callback in the same way as the format above.
    auto o = std::make_shared<UpdateOptions>();
    CLI::App *up = c->add_subcommand(
        "update",
        "fetch the IERS finals2000A.all and leap-seconds.list into the user's data folder");
    up->add_option("--url-eop", o->url_eop,
                   "address of finals2000A.all (default: VELKAR_EOP_URL, else "
                   "https://datacenter.iers.org/data/9/finals2000A.all)");
    up->add_option("--url-leap-seconds", o->url_leap,
                   "address of leap-seconds.list (default: VELKAR_LEAP_SECONDS_URL, else "
                   "https://hpiers.obspm.fr/iers/bul/bulc/ntp/leap-seconds.list)");
    up->add_option("--dir", o->dir, "folder to write (default: the user's data folder)");
    up->add_option("--connect-timeout", o->connect_timeout,
                   "seconds allowed to connect (default 20)");
    up->add_option("--timeout", o->timeout, "seconds allowed for each file (default 300)");
    up->footer(
        "Each file is downloaded beside the old one and replaces it only when it arrived whole "
        "and reads as a sound file (every line in form, dates increasing, values in range; the "
        "leap-second table not expired). A failed, cut, garbled or unreachable download leaves "
        "the old file in use, says why, and ends with status 1. Later commands take the new "
        "files by the lookup above.");
    up->callback([o] { run_update(*o); });
}

}  // namespace velkar::cli
