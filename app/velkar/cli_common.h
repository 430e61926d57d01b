// Shared parts of the velkar program's commands: the common options, the
// opened data (almanac, ephemeris, site), the errors that end a command
// and the text, JSON and CSV writers.
#ifndef VELKAR_APP_CLI_COMMON_H
#define VELKAR_APP_CLI_COMMON_H

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "velkar.h"
#include "velkar_almanac.h"
#include "velkar_ephem.h"

namespace velkar::cli {

// Ends a command: the message goes to standard error, nothing to standard
// output.  Status 2 for wrong usage (bad option values, unknown names),
// 1 for refused data (missing or unreadable files, dates outside the data).
struct Failure : std::runtime_error {
    int status;
    Failure(int st, const std::string &m) : std::runtime_error(m), status(st) {}
};
[[noreturn]] void usage_error(const std::string &m);
[[noreturn]] void data_error(const std::string &m);

// Writes "velkar: TEXT" as one line on standard error.
void print_message(const std::string &text);
// The end of a command that failed: standard output flushed, the message on
// standard error.  Returns the exit status.
int report_failure(const Failure &f);

enum class Format { text, json, csv };

// The options every command shares.
struct CommonOptions {
    std::string date = "now";
    std::string site;
    std::optional<double> temperature;  // degrees Celsius
    std::optional<double> pressure;     // millibars
    std::string refraction = "standard";
    std::string ephemeris;
    std::string eop;
    std::string leap_seconds;
    std::optional<double> dut1;
    std::string pole;
    std::string format = "text";
    std::string model = "iau2006";
    std::string tz;  // --tz: empty when not given
};

// Adds the common options to a command (with_site: --site and the
// atmosphere).
void add_common_options(CLI::App *app, CommonOptions &o, bool with_site = true);

// The data a command works with, opened from the common options.
struct Session {
    CommonOptions opt;
    velkar_almanac *alm = nullptr;
    velkar_ephem *eph = nullptr;
    std::unique_ptr<JPLEphemType> image;
    velkar_eop_override ov{};
    bool has_site = false;
    site_info site{};
    std::string site_name;
    int refraction = VELKAR_REFRACTION_STANDARD;
    Format format = Format::text;
    int model = VELKAR_MODEL_IAU2006;   // set in the library by the constructor
    std::vector<std::string> warnings;  // printed once on standard error
    std::vector<std::string> notes;     // printed before them
    // The time zone of the clock times read and printed: --tz, else a
    // named observatory's, else UTC (an IANA name, or "UTC").
    std::string zone = "UTC";

    explicit Session(const CommonOptions &o, bool need_ephemeris = true);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // A date as text to an instant (the scale the text names).
    velkar_instant instant(const std::string &when);
    velkar_instant instant(int scale, double jd);
    // Parses a date into its scale and Julian date.
    void parse_date(const std::string &when, int &scale, double &jd);
    std::string utc_text(double jd_utc, int decimals = 0) const;
    // The zone's offset from UTC at an instant (hours east), and the clock
    // time there with its offset ("2026-12-21T23:00:00+01:00").
    double zone_offset(double jd_utc) const;
    std::string local_text(double jd_utc, int decimals = 0) const;
    // One header line naming the zone and the instant's clock time in it
    // (or that times are UTC and naive dates read as UTC).
    std::string zone_line(double jd_utc) const;
    void warn(const std::string &m);
    const site_info *site_ptr() const { return has_site ? &site : nullptr; }
    // "iau2006" or "iau1980", as --model and the JSON field name it.
    const char *model_name() const;
    // One line naming the models, for the text outputs' headers.
    std::string model_line() const;
    // Before a library call that does not go through the almanac's place
    // functions: under IAU 2006, the instant's celestial-pole offsets and
    // pole coordinates.
    void use_cel_pole(const velkar_instant &t) const;
    // The part of the instant's TT date that jd_tt drops, as the almanac's
    // places pass it to the library's two-part functions: t.jd_tt_low
    // under IAU 2006, 0 under the classic model (which takes one double).
    double tt_low(const velkar_instant &t) const;
    // Readies the ephemeris for an instant, for commands that read it
    // without the almanac's place functions; data_error when it cannot
    // (outside the file: the span the file covers).
    void require_ephemeris_date(const velkar_instant &t);

   private:
    // The steps of the constructor: --format, --model and --refraction; the
    // --dut1 and --pole overrides; the site and its atmosphere; the
    // almanac's data and the ephemeris.
    void read_choices();
    void read_overrides();
    void read_site();
    void read_zone();
    void open_data(bool need_ephemeris);
};

// One instant per row of --from/--to/--step (or the one --date).
struct Range {
    std::string from, to, step;
    bool yes = false;
};
void add_range_options(CLI::App *app, Range &r);
// The instants of a range, or of the session's --date when no range.
std::vector<velkar_instant> instants(Session &s, const Range &r);
// The same instants one at a time, for output that is written as the rows
// are computed: rows() of them, instant(i) the i-th (from 0).
class RangeSteps {
   public:
    RangeSteps(Session &s, const Range &r);
    size_t rows() const { return n_; }
    bool ranged() const { return ranged_; }
    velkar_instant instant(size_t i) const;

   private:
    Session &s_;
    bool ranged_ = false;
    int scale_ = 0;
    double j0_ = 0, step_ = 0;
    size_t n_ = 1;
};
// Parses a duration ("1d", "6h", "10m", "30s", "2.5d") in days.
double parse_duration(const std::string &text);

// The kind of place (VELKAR_APPARENT ... VELKAR_LOCAL) --place names;
// usage_error for a name the almanac does not know.
int place_option(const std::string &name);
// The check of a --place option: the almanac's kinds of place, any case,
// the nearest one suggested for a word that is none of them.
CLI::Validator place_choice();

// Sexagesimal text: hours "hh mm ss.sss", degrees "+dd mm ss.ss".
std::string hms(double hours, int decimals = 3);
std::string dms(double degrees, int decimals = 2);

// JSON of the instant and of the site, as the outputs carry them.
nlohmann::ordered_json date_json(const Session &s, const velkar_instant &t);
nlohmann::ordered_json site_json(const Session &s);

// An aligned text table: a header row with units, then the rows.
struct Table {
    std::vector<std::string> header;
    std::vector<bool> right;  // right-aligned columns
    std::vector<std::vector<std::string>> rows;
    std::string render() const;
};

// The same table written as its rows come: the widths are known only at
// the end, so the rows wait, in memory while they are few and in an
// unnamed temporary file beyond that, and the whole table is written by
// finish() through the OutStream.  Memory stays bounded whatever the count.
class OutStream;
class SpooledTable {
   public:
    SpooledTable(std::vector<std::string> header, std::vector<bool> right);
    ~SpooledTable();
    SpooledTable(const SpooledTable &) = delete;
    SpooledTable &operator=(const SpooledTable &) = delete;
    void add(const std::vector<std::string> &cells);
    void finish(OutStream &out);

   private:
    std::vector<std::string> header_;
    std::vector<bool> right_;
    std::vector<size_t> width_;
    std::vector<std::vector<std::string>> rows_;
    std::FILE *spill_ = nullptr;
};

// Standard output written in pieces of some tens of kilobytes, so that a
// long listing goes out as it is made; nothing is written before the first
// piece is full, so a command that fails early writes nothing.
class OutStream {
   public:
    OutStream() = default;
    ~OutStream();
    OutStream(const OutStream &) = delete;
    OutStream &operator=(const OutStream &) = delete;
    void put(const std::string &text);
    void flush();

   private:
    std::string buf_;
};

// Quotes a CSV field when it needs it.
std::string csv_field(const std::string &s);

// Writes text to standard output in one piece.
void emit(const std::string &text);

// Numbers as text: fixed decimals; JSON numbers keep full precision.
std::string fixed(double v, int decimals);

}  // namespace velkar::cli

#endif  // VELKAR_APP_CLI_COMMON_H
