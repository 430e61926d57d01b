// Dates and sites as text: ISO 8601 and Julian-date input, ISO 8601
// output (leap seconds included), the local day a date names, coordinates
// and the built-in observatories.
#include <date/date.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "almanac_context.h"
#include "civil_calendar.h"
#include "time_zones.h"

using velkar::almanac::put_msg;

namespace {

const char *const DATE_FORMS =
    "accepted (at most 64 characters): ISO 8601 such as 2026-12-20T21:00:00Z, "
    "2026-12-20T22:00+01:00 or 2026-12-20 (0h), years -4712 to 9999, 'now', or a Julian date "
    "0 to 100000000 with its scale: jd:2460000.5 (UTC), tt:, tdb:, ut1:, tai:";

// The longest date text read: every form fits in far fewer characters,
// and nothing longer is scanned at all.
constexpr size_t MAX_DATE_CHARS = VELKAR_ALMANAC_MAX_DATE_TEXT;

bool full_number(const std::string &s, double &v) {
    if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
    char *end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v);
}

const velkar_observatory OBSERVATORIES[] = {
    {"greenwich", "Royal Observatory Greenwich, London", 51.477811, -0.001475, 46.0,
     "Europe/London"},
    {"mauna-kea", "Mauna Kea Observatories, Hawaii", 19.8207, -155.4681, 4205.0,
     "Pacific/Honolulu"},
    {"paranal", "Paranal Observatory, Chile", -24.6272, -70.4042, 2635.0, "America/Santiago"},
    {"la-silla", "La Silla Observatory, Chile", -29.2567, -70.7346, 2400.0, "America/Santiago"},
    {"cerro-tololo", "Cerro Tololo Inter-American Observatory, Chile", -30.1691, -70.8063, 2207.0,
     "America/Santiago"},
    {"kitt-peak", "Kitt Peak National Observatory, Arizona", 31.9583, -111.5967, 2096.0,
     "America/Phoenix"},
    {"palomar", "Palomar Observatory, California", 33.3563, -116.8650, 1706.0,
     "America/Los_Angeles"},
    {"lick", "Lick Observatory, California", 37.3414, -121.6429, 1283.0, "America/Los_Angeles"},
    {"mount-wilson", "Mount Wilson Observatory, California", 34.2247, -118.0572, 1742.0,
     "America/Los_Angeles"},
    {"apache-point", "Apache Point Observatory, New Mexico", 32.7803, -105.8203, 2788.0,
     "America/Denver"},
    {"mcdonald", "McDonald Observatory, Texas", 30.6799, -104.0248, 2070.0, "America/Chicago"},
    {"roque", "Roque de los Muchachos Observatory, La Palma", 28.7606, -17.8816, 2326.0,
     "Atlantic/Canary"},
    {"siding-spring", "Siding Spring Observatory, Australia", -31.2733, 149.0617, 1165.0,
     "Australia/Sydney"},
    {"sutherland", "South African Astronomical Observatory, Sutherland", -32.3760, 20.8107, 1798.0,
     "Africa/Johannesburg"},
    {"parkes", "Parkes Observatory, Australia", -32.9983, 148.2636, 415.0, "Australia/Sydney"},
};

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "now": the system clock as a UTC Julian date.
double now_jd() {
    using namespace std::chrono;
    double secs = duration<double>(system_clock::now().time_since_epoch()).count();
    return 2440587.5 + secs / 86400.0;
}

// How far a form of date text went: not this form, read, or refused.
enum class Form { OTHER, READ, REFUSED };

// A Julian date after its scale ("tt:2460000.5"): OTHER without a scale
// prefix, REFUSED (why set) when the number after one is unsound.
Form parse_scaled_jd(const std::string &s, int &scale, double &jd, std::string &why) {
    static const struct {
        const char *prefix;
        int scale;
    } PREFIXES[] = {{"jd:", VELKAR_SCALE_UTC},  {"utc:", VELKAR_SCALE_UTC},
                    {"tt:", VELKAR_SCALE_TT},   {"tdb:", VELKAR_SCALE_TDB},
                    {"ut1:", VELKAR_SCALE_UT1}, {"tai:", VELKAR_SCALE_TAI}};
    for (const auto &p : PREFIXES) {
        size_t n = std::strlen(p.prefix);
        if (lower(s.substr(0, n)) != p.prefix) continue;
        double v;
        if (!full_number(s.substr(n), v)) {
            why = "not a Julian date after the scale";
            return Form::REFUSED;
        }
        if (v < 0 || v > 1e8) {
            why = "Julian date out of range";
            return Form::REFUSED;
        }
        scale = p.scale;
        jd = v;
        return Form::READ;
    }
    return Form::OTHER;
}

// The fields of an ISO 8601 date text, as the scanner reads them.
struct IsoFields {
    int64_t year = 0;
    unsigned month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    double fraction = 0.0;  // of a second
    bool has_time = false;
    bool has_offset = false;  // "Z", "UTC" or +-hh[:mm]
    int offset_minutes = 0;   // east of UTC
};

// A one-pass reader of ISO 8601 text: each step looks at the next
// characters only, and nothing is tried twice, so the time taken grows
// with the length of the text alone (which the caller has bounded).
class IsoScanner {
   public:
    explicit IsoScanner(const std::string &s) : s_(s) {}
    bool at_end() const { return i_ == s_.size(); }
    bool take(char c) {
        if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
        return false;
    }
    bool take_any(const char *set) {
        if (i_ < s_.size() && s_[i_] != '\0' && std::strchr(set, s_[i_])) return ++i_, true;
        return false;
    }
    bool take_word(const char *w) {
        const size_t n = std::strlen(w);
        if (s_.compare(i_, n, w) != 0) return false;
        i_ += n;
        return true;
    }
    // lo..hi decimal digits as a number (at most 18, so it cannot overflow).
    bool digits(int lo, int hi, int64_t &v) {
        int n = 0;
        v = 0;
        while (n < hi && i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
            v = v * 10 + (s_[i_++] - '0');
            ++n;
        }
        return n >= lo;
    }
    // "." and one or more digits, as the fraction they give.
    bool fraction(double &f) {
        if (!take('.')) return true;
        const size_t from = i_;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        if (i_ == from) return false;
        f = std::strtod(s_.substr(from - 1, i_ - from + 1).c_str(), nullptr);
        return true;
    }
    bool next_is_digit() const {
        return i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]));
    }
    void skip_blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    }

   private:
    const std::string &s_;
    size_t i_ = 0;
};

int64_t two(IsoScanner &sc, bool &ok) {
    int64_t v = 0;
    ok = ok && sc.digits(2, 2, v);
    return v;
}

// [T| ]hh:mm[:ss[.fff]] after a date; true when absent or well formed.
bool scan_time(IsoScanner &sc, IsoFields &f) {
    if (!sc.take_any("T ")) return true;
    bool ok = true;
    f.has_time = true;
    f.hour = static_cast<int>(two(sc, ok));
    ok = ok && sc.take(':');
    f.minute = static_cast<int>(two(sc, ok));
    if (ok && sc.take(':')) {
        f.second = static_cast<int>(two(sc, ok));
        ok = ok && sc.fraction(f.fraction);
    }
    return ok;
}

// The zone designator at the end: Z, UTC or +-hh[[:]mm]; true when absent
// or well formed.
bool scan_offset(IsoScanner &sc, IsoFields &f, std::string &why) {
    if (sc.take_any("Zz") || sc.take_word("UTC")) {
        f.has_offset = true;
        return true;
    }
    const bool east = sc.take('+');
    if (!east && !sc.take('-')) return true;
    bool ok = true;
    const int64_t oh = two(sc, ok);
    int64_t om = 0;
    // The minutes after a colon, or straight after the hours (+0530).
    if (ok && (sc.take(':') || sc.next_is_digit())) om = two(sc, ok);
    if (!ok) return false;
    if (oh > 18 || om > 59) {
        why = "offset out of range";
        return false;
    }
    f.has_offset = true;
    f.offset_minutes = (east ? 1 : -1) * static_cast<int>(oh * 60 + om);
    return true;
}

// Reads "[+-]YYYY[YY]-MM-DD[(T| )hh:mm[:ss[.fff]]][blanks][zone]" whole;
// false when the text is not of the form (why set when it nearly is).
bool scan_iso(const std::string &s, IsoFields &f, std::string &why) {
    IsoScanner sc(s);
    const bool negative = sc.take('-');
    if (!negative) sc.take('+');
    int64_t y = 0;
    bool ok = sc.digits(4, 6, y) && sc.take('-');
    f.year = negative ? -y : y;
    f.month = static_cast<unsigned>(two(sc, ok));
    ok = ok && sc.take('-');
    f.day = static_cast<unsigned>(two(sc, ok));
    if (!ok || !scan_time(sc, f)) return false;
    sc.skip_blanks();
    if (!scan_offset(sc, f, why)) return false;
    return sc.at_end();
}

// The range check of a calendar date: the years accepted, a month and a
// day that exist, a time of day.
bool valid_fields(const IsoFields &f, std::string &why) {
    using namespace velkar::almanac;
    if (f.year < MIN_CALENDAR_YEAR || f.year > MAX_CALENDAR_YEAR) {
        why = "year " + std::to_string(f.year) + " outside the years " +
              std::to_string(MIN_CALENDAR_YEAR) + " to " + std::to_string(MAX_CALENDAR_YEAR) +
              " a calendar date may name; give a Julian date (jd:...) for others";
        return false;
    }
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > days_in_month(f.year, f.month)) {
        why = "no such calendar day";
        return false;
    }
    if (f.hour > 23 || f.minute > 59 || f.second > 60) {
        why = "hour, minute or second out of range";
        return false;
    }
    return true;
}

// An ISO 8601 date and time whose fields are valid as a UTC Julian date,
// the time of day being UTC + offset seconds; false with why set for a
// second 60 outside a leap second.
bool iso_to_jd(const velkar_almanac &a, const IsoFields &f, long offset, double &jd,
               std::string &why) {
    using namespace velkar::almanac;
    // Seconds of the UTC day up to the minute (the offset moves the day
    // when it crosses midnight), then the seconds, which may reach 60 in a
    // leap second.
    int64_t day = days_from_civil(f.year, f.month, f.day);
    int64_t hm = f.hour * 3600L + f.minute * 60L - offset;
    const int64_t dshift = floor_div(hm, 86400);
    hm -= dshift * 86400;
    day += dshift;
    const double day0 = JD_UNIX_EPOCH + static_cast<double>(day);
    const double len = utc_day_seconds(a, day0);
    const double secs = static_cast<double>(hm) + f.second + f.fraction;
    if (f.second == 60 && !(hm == 86340 && len > 86400.0)) {
        why = "second 60 exists only in a leap second, at 23:59:60 UTC of a leap-second day";
        return false;
    }
    jd = day0 + secs / len;
    return true;
}

int64_t floor_mod_day(int64_t s) { return s - velkar::almanac::floor_div(s, 86400) * 86400; }

// The wall-clock seconds since 1970 of the fields (a second 60 counted as
// 59, which lies in the same hour of the zone).
int64_t local_seconds_of(const IsoFields &f) {
    return velkar::almanac::days_from_civil(f.year, f.month, f.day) * 86400 + f.hour * 3600L +
           f.minute * 60L + std::min(f.second, 59);
}

// An ISO 8601 date and time as a UTC Julian date (see
// velkar_almanac_parse_date_in_zone): a time without an offset is a clock
// time of zone z; false with why set (empty when the text is not of the
// form at all).
bool parse_iso(const velkar_almanac &a, const std::string &s, const velkar::almanac::Zone &z,
               double &jd, std::string &why) {
    IsoFields f;
    if (!scan_iso(s, f, why) || !valid_fields(f, why)) return false;
    long offset = f.offset_minutes * 60L;
    // A date alone is the first moment of that day in the zone (a midnight
    // the clocks skip moves to the end of the gap).
    int64_t local = local_seconds_of(f);
    if (!f.has_time) local = velkar::almanac::first_existing_local(z, local);
    if (!f.has_offset && !velkar::almanac::zone_offset_of_local(z, local, offset, why))
        return false;
    if (!f.has_time && !f.has_offset) {
        f.hour = static_cast<int>(floor_mod_day(local) / 3600);
        f.minute = static_cast<int>(floor_mod_day(local) % 3600 / 60);
    }
    return iso_to_jd(a, f, offset, jd, why);
}

// The start of the text, for a message about text too long to repeat.
std::string quoted_start(const std::string &s) {
    return s.size() <= MAX_DATE_CHARS ? "'" + s + "'" : "'" + s.substr(0, 24) + "...'";
}

// velkar_almanac_parse_date_in_zone once the zone is found.
int parse_in_zone(const velkar_almanac &a, const std::string &s, const velkar::almanac::Zone &z,
                  int &scale, double &jd, std::string &msg) {
    if (s.size() > MAX_DATE_CHARS) {
        msg = "bad date " + quoted_start(s) + ": " + std::to_string(s.size()) +
              " characters, more than the " + std::to_string(MAX_DATE_CHARS) +
              " a date may have; " + DATE_FORMS;
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (s == "now") {
        scale = VELKAR_SCALE_UTC;
        jd = now_jd();
        return 0;
    }
    std::string why;
    int sc = VELKAR_SCALE_UTC;
    double v = 0.0;
    Form form = parse_scaled_jd(s, sc, v, why);
    if (form == Form::OTHER) form = parse_iso(a, s, z, v, why) ? Form::READ : Form::REFUSED;
    if (form == Form::REFUSED) {
        msg = "bad date '" + s + "'" + (why.empty() ? "" : " (" + why + ")") + "; " + DATE_FORMS;
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    scale = sc;
    jd = v;
    return 0;
}

// Time zones reach 14 hours from UTC (UTC+14 in the Line Islands).
constexpr double MAX_ZONE_HOURS = 14.0;

// A calendar date alone, "YYYY-MM-DD" (which names a whole local day,
// where every other form names an instant).
bool is_calendar_date(const char *text) {
    return std::strlen(text) == 10 && text[4] == '-' && text[7] == '-';
}

// Julian dates beyond 1e9 days (some 2.7 million years) are refused by
// the printers: well past every date the almanac can compute.
constexpr double MAX_FORMAT_JD = 1e9;

// The whole seconds of UTC since 1970 of a UTC Julian date, for the zone
// lookups: 0.1 ms of slack, so that a date formed for a whole second (a
// change of offset) is not taken for the second before it, the last bit
// of a Julian date being 40 to 80 microseconds in the years 0 to 9999.
int64_t unix_seconds_of(double jd_utc) {
    return static_cast<int64_t>(
        std::floor((jd_utc - velkar::almanac::JD_UNIX_EPOCH) * 86400.0 + 1e-4));
}

// A clock reading: the calendar day and the time of day.
struct Clock {
    velkar::almanac::CivilDate date;
    int hour, minute;
    double second;  // 60 and more inside a leap second
};

// The clock reading of a time secs into the day beginning at 0h of the
// Julian date day0, a day of len seconds (a last minute of 61 seconds in
// a leap second), moved by offset seconds east.
Clock clock_of(double day0, double secs, double len, long offset) {
    using namespace velkar::almanac;
    if (secs >= len) {
        secs -= len;
        day0 += 1.0;
    }
    int64_t day = static_cast<int64_t>(day0 - JD_UNIX_EPOCH);
    // A leap second keeps its minute, 23:59 UTC, moved by the offset.
    const bool leap = secs >= 86400.0;
    const double whole = leap ? 86340.0 + offset : secs + offset;
    const auto shift = static_cast<int64_t>(std::floor(whole / 86400.0));
    const double t = whole - static_cast<double>(shift) * 86400.0;
    day += shift;
    Clock c{civil_from_days(day), 0, 0, 0.0};
    c.hour = static_cast<int>(t / 3600.0);
    c.minute = static_cast<int>((t - c.hour * 3600.0) / 60.0);
    c.second = t - c.hour * 3600.0 - c.minute * 60.0 + (leap ? secs - 86340.0 : 0.0);
    return c;
}

// "YYYY-MM-DDTHH:MM:SS[.fff]": four digits for years 0 to 9999, and the
// ISO 8601 expanded form beyond, a sign and as many digits as needed
// (-0001 for 2 BC, +269078).
int write_clock(const Clock &c, int decimals, char *out, size_t out_size) {
    const long long y = c.date.year;
    char year[32];
    if (y < 0)
        std::snprintf(year, sizeof year, "-%04lld", -y);
    else if (y > 9999)
        std::snprintf(year, sizeof year, "+%lld", y);
    else
        std::snprintf(year, sizeof year, "%04lld", y);
    if (decimals == 0)
        return std::snprintf(out, out_size, "%s-%02u-%02uT%02d:%02d:%02d", year, c.date.month,
                             c.date.day, c.hour, c.minute,
                             static_cast<int>(std::floor(c.second + 0.5)));
    return std::snprintf(out, out_size, "%s-%02u-%02uT%02d:%02d:%0*.*f", year, c.date.month,
                         c.date.day, c.hour, c.minute, decimals + 3, decimals, c.second);
}

// An instant as ISO 8601 text: UTC with "Z", or with an offset (seconds
// east) the clock time of that offset and "+hh:mm".
void format_instant(const velkar_almanac &a, double jd_utc, int decimals, long offset,
                    bool with_offset, char *out, size_t out_size) {
    const double day0 = std::floor(jd_utc - 0.5) + 0.5;
    const double len = velkar::almanac::utc_day_seconds(a, day0);
    const double scale = std::pow(10.0, decimals);
    const double secs = std::round((jd_utc - day0) * len * scale) / scale;
    const int n =
        write_clock(clock_of(day0, secs, len, with_offset ? offset : 0), decimals, out, out_size);
    const size_t at = n > 0 ? static_cast<size_t>(n) : 0;
    if (at >= out_size) return;
    if (!with_offset) {
        std::snprintf(out + at, out_size - at, "Z");
        return;
    }
    const long m = std::labs(offset) / 60, sec = std::labs(offset) % 60;
    const char sign = offset < 0 ? '-' : '+';
    if (sec)
        std::snprintf(out + at, out_size - at, "%c%02ld:%02ld:%02ld", sign, m / 60, m % 60, sec);
    else
        std::snprintf(out + at, out_size - at, "%c%02ld:%02ld", sign, m / 60, m % 60);
}

// The UTC Julian date of the wall-clock time `second` seconds into the
// local day `day` (days since 1970-01-01) of zone z; a time the clocks
// skip moves to the end of the gap.
double jd_of_local(const velkar::almanac::Zone &z, int64_t day, long second) {
    using namespace velkar::almanac;
    const int64_t local = first_existing_local(z, day * 86400 + second);
    long offset = 0;
    std::string why;
    zone_offset_of_local(z, local, offset, why);
    const int64_t u = local - offset;
    return JD_UNIX_EPOCH + static_cast<double>(floor_div(u, 86400)) +
           static_cast<double>(u - floor_div(u, 86400) * 86400) / 86400.0;
}

// The local day (days since 1970-01-01 of zone z) that text names: a
// calendar date alone names that day; any other form an instant, whose
// local day is the one holding it, days beginning at start_hour.  On
// success why holds the instant's warning, if any.
bool local_day_number(const velkar_almanac &a, const char *text, const velkar::almanac::Zone &z,
                      double start_hour, const velkar_eop_override *ov, int64_t &day,
                      std::string &why) {
    using namespace velkar::almanac;
    IsoFields f;
    std::string ignored;
    if (std::strlen(text) <= MAX_DATE_CHARS && scan_iso(text, f, ignored) && !f.has_time &&
        !f.has_offset) {
        if (!valid_fields(f, why)) {
            why = "bad date '" + std::string(text) + "' (" + why + "); " + DATE_FORMS;
            return false;
        }
        day = days_from_civil(f.year, f.month, f.day);
        return true;
    }
    int scale = 0;
    double jd = 0.0;
    if (parse_in_zone(a, text, z, scale, jd, why)) return false;
    velkar_instant t;
    char msg[600];
    if (velkar_almanac_instant(&a, scale, jd, ov, &t, msg, sizeof msg)) {
        why = msg;
        return false;
    }
    why = msg;
    // The clock time of the instant in the zone, less the start hour.
    const int64_t u = unix_seconds_of(t.jd_utc);
    const int64_t local = u + zone_offset_at(z, u) - std::lround(start_hour * 3600.0);
    day = floor_div(local, 86400);
    return true;
}

}  // namespace

extern "C" {

int velkar_almanac_parse_date(const velkar_almanac *a, const char *text, int *scale, double *jd,
                              char *msg, size_t msg_size) {
    return velkar_almanac_parse_date_in_zone(a, text, "UTC", scale, jd, msg, msg_size);
}

int velkar_almanac_parse_date_in_zone(const velkar_almanac *a, const char *text, const char *zone,
                                      int *scale, double *jd, char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!a || !text || !zone || !scale || !jd) {
        put_msg("velkar_almanac_parse_date: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    velkar::almanac::Zone z;
    std::string why;
    if (!velkar::almanac::find_zone(zone, z, why)) {
        put_msg(why, msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    int sc = 0;
    double v = 0.0;
    if (int rc = parse_in_zone(*a, text, z, sc, v, why)) {
        put_msg(why, msg, msg_size);
        return rc;
    }
    *scale = sc;
    *jd = v;
    return 0;
}

double velkar_almanac_zone_offset(double longitude_degrees) {
    if (!std::isfinite(longitude_degrees)) return NAN;
    return std::round(longitude_degrees / 15.0) + 0.0;  // + 0.0: no zone of -0 hours
}

double velkar_almanac_local_midnight(double jd_utc, double utc_offset_hours) {
    const double local = jd_utc + utc_offset_hours / 24.0;
    return std::floor(local - 0.5) + 0.5 - utc_offset_hours / 24.0;
}

int velkar_almanac_local_day(const velkar_almanac *a, const char *date_text,
                             double utc_offset_hours, const velkar_eop_override *ov,
                             double *jd_utc_start, char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!a || !date_text || !jd_utc_start) {
        put_msg("velkar_almanac_local_day: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (!std::isfinite(utc_offset_hours) || std::fabs(utc_offset_hours) > MAX_ZONE_HOURS) {
        put_msg("the UTC offset must be within +-14 hours", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    int scale;
    double jd;
    if (int rc = velkar_almanac_parse_date(a, date_text, &scale, &jd, msg, msg_size)) return rc;
    if (is_calendar_date(date_text)) {  // 0h UTC of that date, moved to local midnight
        *jd_utc_start = jd - utc_offset_hours / 24.0;
        return 0;
    }
    velkar_instant t;
    if (int rc = velkar_almanac_instant(a, scale, jd, ov, &t, msg, msg_size)) return rc;
    *jd_utc_start = velkar_almanac_local_midnight(t.jd_utc, utc_offset_hours);
    return 0;
}

int velkar_almanac_format_utc(const velkar_almanac *a, double jd_utc, int decimals, char *out,
                              size_t out_size) {
    if (!a || !out || out_size < 40 || decimals < 0 || decimals > 6 || !std::isfinite(jd_utc) ||
        std::fabs(jd_utc) > MAX_FORMAT_JD)
        return VELKAR_ALMANAC_E_ARGUMENT;
    format_instant(*a, jd_utc, decimals, 0, false, out, out_size);
    return 0;
}

int velkar_almanac_format_offset(const velkar_almanac *a, double jd_utc, double utc_offset_hours,
                                 int decimals, char *out, size_t out_size) {
    if (!a || !out || out_size < 40 || decimals < 0 || decimals > 6 || !std::isfinite(jd_utc) ||
        std::fabs(jd_utc) > MAX_FORMAT_JD || !std::isfinite(utc_offset_hours) ||
        std::fabs(utc_offset_hours) > 24.0)
        return VELKAR_ALMANAC_E_ARGUMENT;
    format_instant(*a, jd_utc, decimals, std::lround(utc_offset_hours * 3600.0), true, out,
                   out_size);
    return 0;
}

int velkar_almanac_format_jd(double jd, int decimals, char *out, size_t out_size) {
    if (!out || out_size < 40 || decimals < 0 || decimals > 6 || !std::isfinite(jd) ||
        std::fabs(jd) > MAX_FORMAT_JD)
        return VELKAR_ALMANAC_E_ARGUMENT;
    const double day0 = std::floor(jd - 0.5) + 0.5;
    const double secs =
        std::round((jd - day0) * 86400.0 * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    const Clock c = clock_of(day0, secs, 86400.0, 0);
    write_clock(c, decimals, out, out_size);
    return 0;
}

int velkar_almanac_zone_name(const char *zone, char *name, size_t name_size, char *msg,
                             size_t msg_size) {
    put_msg("", msg, msg_size);
    velkar::almanac::Zone z;
    std::string why;
    if (!zone || !name || name_size == 0) {
        put_msg("velkar_almanac_zone_name: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (!velkar::almanac::find_zone(zone, z, why)) {
        put_msg(why, msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    std::snprintf(name, name_size, "%s", z.name.c_str());
    return 0;
}

int velkar_almanac_zone_offset_at(const char *zone, double jd_utc, double *utc_offset_hours,
                                  char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    velkar::almanac::Zone z;
    std::string why;
    if (!zone || !utc_offset_hours || !std::isfinite(jd_utc) || std::fabs(jd_utc) > MAX_FORMAT_JD) {
        put_msg("velkar_almanac_zone_offset_at: null argument or a date that is not a number", msg,
                msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (!velkar::almanac::find_zone(zone, z, why)) {
        put_msg(why, msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    const int64_t t = unix_seconds_of(jd_utc);
    *utc_offset_hours = static_cast<double>(velkar::almanac::zone_offset_at(z, t)) / 3600.0;
    return 0;
}

int velkar_almanac_zone_day(const velkar_almanac *a, const char *date_text, const char *zone,
                            double start_hour, const velkar_eop_override *ov, double *jd_utc_from,
                            double *jd_utc_to, char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!a || !date_text || !zone || !jd_utc_from || !jd_utc_to || !(start_hour >= 0) ||
        !(start_hour < 24)) {
        put_msg("velkar_almanac_zone_day: null argument or a start hour outside 0..24", msg,
                msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    velkar::almanac::Zone z;
    std::string why;
    int64_t day = 0;
    if (!velkar::almanac::find_zone(zone, z, why) ||
        !local_day_number(*a, date_text, z, start_hour, ov, day, why)) {
        put_msg(why, msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    const long start = std::lround(start_hour * 3600.0);
    *jd_utc_from = jd_of_local(z, day, start);
    *jd_utc_to = jd_of_local(z, day + 1, start);
    put_msg(why, msg, msg_size);  // the instant's warning, if any
    return 0;
}

int velkar_almanac_observatory_count(void) {
    return static_cast<int>(sizeof OBSERVATORIES / sizeof OBSERVATORIES[0]);
}

int velkar_almanac_observatory(int i, velkar_observatory *out) {
    if (!out || i < 0 || i >= velkar_almanac_observatory_count()) return VELKAR_ALMANAC_E_ARGUMENT;
    *out = OBSERVATORIES[i];
    return 0;
}

int velkar_almanac_parse_site(const char *text, site_info *site, char *name, size_t name_size,
                              char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!text || !site) {
        put_msg("velkar_almanac_parse_site: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    // Spaces around the whole and around each number are taken: maps copy
    // a place as "35.6895, 139.6917".
    auto trimmed = [](const std::string &t) {
        const size_t b = t.find_first_not_of(" \t");
        return b == std::string::npos ? std::string()
                                      : t.substr(b, t.find_last_not_of(" \t") - b + 1);
    };
    std::string s = trimmed(text);
    std::string key = lower(s);
    for (const velkar_observatory &o : OBSERVATORIES) {
        if (key == o.name) {
            site->latitude = o.latitude;
            site->longitude = o.longitude;
            site->height = o.height;
            site->temperature = 10.0;
            site->pressure = 1010.0;
            if (name && name_size) std::snprintf(name, name_size, "%s", o.name);
            return 0;
        }
    }
    std::string names;
    for (const velkar_observatory &o : OBSERVATORIES)
        names += std::string(names.empty() ? "" : ", ") + o.name;
    double v[3] = {0, 0, 0};
    int n = 0;
    size_t pos = 0;
    bool looks_numeric = !s.empty() && (std::isdigit(static_cast<unsigned char>(s[0])) ||
                                        s[0] == '-' || s[0] == '+' || s[0] == '.');
    if (!looks_numeric) {
        put_msg("unknown site '" + s +
                    "'; accepted: LAT,LON[,HEIGHT_M] in degrees (east positive) "
                    "or one of " +
                    names,
                msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    while (n < 4) {
        size_t comma = s.find(',', pos);
        std::string part =
            s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (n == 3 || !full_number(trimmed(part), v[n])) {
            put_msg("bad site '" + s +
                        "'; accepted: LAT,LON[,HEIGHT_M] in degrees (east positive) "
                        "or an observatory name",
                    msg, msg_size);
            return VELKAR_ALMANAC_E_ARGUMENT;
        }
        ++n;
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    if (n < 2) {
        put_msg("bad site '" + s + "': give LAT,LON[,HEIGHT_M] in degrees (east positive)", msg,
                msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    char number[40];
    if (std::fabs(v[0]) > 90.0) {
        std::snprintf(number, sizeof number, "%g", v[0]);
        put_msg(std::string("latitude ") + number +
                    " is beyond +-90 degrees; the order is LAT,LON (latitude first)",
                msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    // No wrap: a longitude of 200 is more likely a slip than 160 W.
    if (std::fabs(v[1]) > 180.0) {
        std::snprintf(number, sizeof number, "%g", v[1]);
        put_msg(std::string("longitude ") + number +
                    " is beyond +-180 degrees; give it from -180 to +180, east positive",
                msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    if (v[2] < -500.0 || v[2] > 100000.0) {
        put_msg("height " + std::to_string(v[2]) + " m is outside -500 to 100000 m", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    site->latitude = v[0];
    site->longitude = v[1];
    site->height = v[2];
    site->temperature = 10.0;
    site->pressure = 1010.0;
    if (name && name_size) name[0] = '\0';
    return 0;
}

}  // extern "C"
