// Dates and sites as text: ISO 8601 and Julian-date input, ISO 8601
// output (leap seconds included), the local day a date names, coordinates
// and the built-in observatories.
#include <date/date.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "almanac_context.h"

using velkar::almanac::put_msg;

namespace {

const char *const DATE_FORMS =
    "accepted: ISO 8601 such as 2026-12-20T21:00:00Z, 2026-12-20T22:00+01:00 or 2026-12-20 "
    "(0h UTC), 'now', or a Julian date with its scale: jd:2460000.5 (UTC), tt:, tdb:, ut1:, tai:";

bool full_number(const std::string &s, double &v) {
    if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
    char *end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v);
}

const velkar_observatory OBSERVATORIES[] = {
    {"greenwich", "Royal Observatory Greenwich, London", 51.477811, -0.001475, 46.0},
    {"mauna-kea", "Mauna Kea Observatories, Hawaii", 19.8207, -155.4681, 4205.0},
    {"paranal", "Paranal Observatory, Chile", -24.6272, -70.4042, 2635.0},
    {"la-silla", "La Silla Observatory, Chile", -29.2567, -70.7346, 2400.0},
    {"cerro-tololo", "Cerro Tololo Inter-American Observatory, Chile", -30.1691, -70.8063, 2207.0},
    {"kitt-peak", "Kitt Peak National Observatory, Arizona", 31.9583, -111.5967, 2096.0},
    {"palomar", "Palomar Observatory, California", 33.3563, -116.8650, 1706.0},
    {"lick", "Lick Observatory, California", 37.3414, -121.6429, 1283.0},
    {"mount-wilson", "Mount Wilson Observatory, California", 34.2247, -118.0572, 1742.0},
    {"apache-point", "Apache Point Observatory, New Mexico", 32.7803, -105.8203, 2788.0},
    {"mcdonald", "McDonald Observatory, Texas", 30.6799, -104.0248, 2070.0},
    {"roque", "Roque de los Muchachos Observatory, La Palma", 28.7606, -17.8816, 2326.0},
    {"siding-spring", "Siding Spring Observatory, Australia", -31.2733, 149.0617, 1165.0},
    {"sutherland", "South African Astronomical Observatory, Sutherland", -32.3760, 20.8107, 1798.0},
    {"parkes", "Parkes Observatory, Australia", -32.9983, 148.2636, 415.0},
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

// The offset of an ISO 8601 zone ("Z", "UTC", "+01", "-05:30", "+0530")
// in minutes east of UTC; false when out of range.
bool zone_minutes(const std::string &z, int &minutes) {
    minutes = 0;
    if (z.empty() || (z[0] != '+' && z[0] != '-')) return true;
    int oh = std::atoi(z.substr(1, 2).c_str());
    std::string rest = z.substr(3);
    if (!rest.empty() && rest[0] == ':') rest = rest.substr(1);
    int om = rest.empty() ? 0 : std::atoi(rest.c_str());
    if (oh > 18 || om > 59) return false;
    minutes = (z[0] == '-' ? -1 : 1) * (oh * 60 + om);
    return true;
}

int matched_int(const std::ssub_match &m) { return m.matched ? std::atoi(m.str().c_str()) : 0; }

// An ISO 8601 date and time as a UTC Julian date (see
// velkar_almanac_parse_date); false with why set (empty when the text is
// not of the form at all).
bool parse_iso(const velkar_almanac &a, const std::string &s, double &jd, std::string &why) {
    static const std::regex iso(
        R"(^([+-]?\d{4,6})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(\.\d+)?)?)?\s*(Z|z|UTC|[+-]\d{2}(?::?\d{2})?)?$)");
    std::smatch m;
    if (!std::regex_match(s, m, iso)) return false;
    int y = std::atoi(m[1].str().c_str());
    unsigned mo = static_cast<unsigned>(std::atoi(m[2].str().c_str()));
    unsigned d = static_cast<unsigned>(std::atoi(m[3].str().c_str()));
    date::year_month_day ymd{date::year{y}, date::month{mo}, date::day{d}};
    if (!ymd.ok()) {
        why = "no such calendar day";
        return false;
    }
    const int hh = matched_int(m[4]), mi = matched_int(m[5]), ss = matched_int(m[6]);
    const double frac = m[7].matched ? std::atof(m[7].str().c_str()) : 0.0;
    if (hh > 23 || mi > 59 || ss > 60) {
        why = "hour, minute or second out of range";
        return false;
    }
    int off_min = 0;
    if (!zone_minutes(m[8].matched ? m[8].str() : std::string(), off_min)) {
        why = "offset out of range";
        return false;
    }
    // Minutes of the UTC day (the offset moves the day when it crosses
    // midnight), then the seconds, which may reach 60 in a leap second.
    date::sys_days day{ymd};
    long minutes = hh * 60L + mi - off_min;
    long dshift = static_cast<long>(std::floor(minutes / 1440.0));
    minutes -= dshift * 1440;
    day += date::days{dshift};
    double day0 = 2440587.5 + static_cast<double>(day.time_since_epoch().count());
    double len = velkar::almanac::utc_day_seconds(a, day0);
    double secs = minutes * 60.0 + ss + frac;
    if (ss == 60 && !(minutes == 1439 && len > 86400.0)) {
        why = "second 60 exists only in a leap second, at 23:59:60 UTC of a leap-second day";
        return false;
    }
    jd = day0 + secs / len;
    return true;
}

// Time zones reach 14 hours from UTC (UTC+14 in the Line Islands).
constexpr double MAX_ZONE_HOURS = 14.0;

// A calendar date alone, "YYYY-MM-DD" (which names a whole local day,
// where every other form names an instant).
bool is_calendar_date(const char *text) {
    return std::strlen(text) == 10 && text[4] == '-' && text[7] == '-';
}

}  // namespace

extern "C" {

int velkar_almanac_parse_date(const velkar_almanac *a, const char *text, int *scale, double *jd,
                              char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!a || !text || !scale || !jd) {
        put_msg("velkar_almanac_parse_date: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    const std::string s = text;
    if (s == "now") {
        *scale = VELKAR_SCALE_UTC;
        *jd = now_jd();
        return 0;
    }
    std::string why;
    int sc = VELKAR_SCALE_UTC;
    double v = 0.0;
    Form form = parse_scaled_jd(s, sc, v, why);
    if (form == Form::OTHER) form = parse_iso(*a, s, v, why) ? Form::READ : Form::REFUSED;
    if (form == Form::REFUSED) {
        put_msg("bad date '" + s + "'" + (why.empty() ? "" : " (" + why + ")") + "; " + DATE_FORMS,
                msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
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
    if (!a || !out || out_size < 40 || decimals < 0 || decimals > 6 || !std::isfinite(jd_utc))
        return VELKAR_ALMANAC_E_ARGUMENT;
    double day0 = std::floor(jd_utc - 0.5) + 0.5;
    double len = velkar::almanac::utc_day_seconds(*a, day0);
    double scale = std::pow(10.0, decimals);
    double secs = std::round((jd_utc - day0) * len * scale) / scale;
    if (secs >= len) {
        secs -= len;
        day0 += 1.0;
    }
    short y, mo, d;
    double h;
    cal_date(day0, &y, &mo, &d, &h);
    int hh, mi;
    double sec;
    if (secs >= 86400.0) {  // inside a leap second
        hh = 23;
        mi = 59;
        sec = secs - 86340.0;
    } else {
        hh = static_cast<int>(secs / 3600.0);
        mi = static_cast<int>((secs - hh * 3600.0) / 60.0);
        sec = secs - hh * 3600.0 - mi * 60.0;
    }
    if (decimals == 0)
        std::snprintf(out, out_size, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, mo, d, hh, mi,
                      static_cast<int>(std::lround(sec)));
    else
        std::snprintf(out, out_size, "%04d-%02d-%02dT%02d:%02d:%0*.*fZ", y, mo, d, hh, mi,
                      decimals + 3, decimals, sec);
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
