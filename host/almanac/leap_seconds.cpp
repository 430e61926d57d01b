// The leap-second table and UTC: TAI - UTC from the IERS leap-seconds.list
// file or the built-in copy from 1972 on, the rubber-second offsets of 1961
// to 1972 before that, and the conversions between UTC and TAI that count
// the 86401 (or 86399) seconds of a leap-second day.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "almanac_context.h"
#include "sha1.h"

namespace velkar::almanac {

namespace {

constexpr double NTP_EPOCH_JD = 2415020.5;  // 1900-01-01 0h: the list's NTP seconds count from here

// The built-in table: the entries, expiry and update stamp of
// data/leap-seconds.list (the IERS table as a published copy holds it; see
// data/README.md), written out by the build.  It serves when no file found
// holds a later expiry.
#include "builtin_leap_seconds.inc"

// UTC from 1961 to 1972: TAI - UTC = base + (MJD - mjd_ref) * rate seconds,
// the offsets and drift rates published by the BIH for that era.
struct RubberStep {
    double jd, base, mjd_ref, rate;
};
const RubberStep RUBBER_STEPS[] = {
    {2437300.5, 1.4228180, 37300.0, 0.001296},  {2437512.5, 1.3728180, 37300.0, 0.001296},
    {2437665.5, 1.8458580, 37665.0, 0.0011232}, {2438334.5, 1.9458580, 37665.0, 0.0011232},
    {2438395.5, 3.2401300, 38761.0, 0.001296},  {2438486.5, 3.3401300, 38761.0, 0.001296},
    {2438639.5, 3.4401300, 38761.0, 0.001296},  {2438761.5, 3.5401300, 38761.0, 0.001296},
    {2438820.5, 3.6401300, 38761.0, 0.001296},  {2438942.5, 3.7401300, 38761.0, 0.001296},
    {2439004.5, 3.8401300, 38761.0, 0.001296},  {2439126.5, 4.3131700, 39126.0, 0.002592},
    {2439887.5, 4.2131700, 39126.0, 0.002592}};

double day_start(double jd) { return std::floor(jd - 0.5) + 0.5; }

double ntp_to_jd(double ntp_seconds) { return NTP_EPOCH_JD + ntp_seconds / SECONDS_PER_DAY; }

// The first entry every leap-seconds.list holds: 1972-01-01, when UTC
// took up whole-second steps with TAI - UTC = 10 s.
constexpr uint64_t FIRST_ENTRY_NTP = 2272060800;
constexpr int FIRST_OFFSET = 10;

// A run of characters of a line.
struct Field {
    const char *b = nullptr, *e = nullptr;
    size_t size() const { return static_cast<size_t>(e - b); }
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next field of [p, end) separated by blanks; empty at the end or at
// a comment.
Field next_field(const char *&p, const char *end) {
    while (p < end && is_blank(*p)) ++p;
    Field f{p, p};
    if (p < end && *p == '#') return f;
    while (p < end && !is_blank(*p) && *p != '#') ++p;
    f.e = p;
    return f;
}

// An unsigned decimal of at most max_digits digits (and nothing else).
bool decimal(const Field &f, size_t max_digits, uint64_t &v) {
    if (f.size() == 0 || f.size() > max_digits) return false;
    v = 0;
    for (const char *c = f.b; c < f.e; ++c) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(*c - '0');
    }
    return true;
}

// A hexadecimal word of at most 8 digits (the publisher drops leading
// zeros of the hash's words).
bool hex_word(const Field &f, uint32_t &v) {
    if (f.size() == 0 || f.size() > 8) return false;
    v = 0;
    for (const char *c = f.b; c < f.e; ++c) {
        const char ch = *c;
        uint32_t d;
        if (ch >= '0' && ch <= '9')
            d = static_cast<uint32_t>(ch - '0');
        else if (ch >= 'a' && ch <= 'f')
            d = static_cast<uint32_t>(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F')
            d = static_cast<uint32_t>(ch - 'A' + 10);
        else
            return false;
        v = v << 4 | d;
    }
    return true;
}

bool rest_is_comment(const char *p, const char *end) {
    while (p < end && is_blank(*p)) ++p;
    return p == end || *p == '#';
}

bool rest_is_blank(const char *p, const char *end) {
    while (p < end && is_blank(*p)) ++p;
    return p == end;
}

// Why an NTP time cannot be the start of a new TAI - UTC, or nullptr: a
// leap second is inserted (or removed) at the end of a UTC month, so each
// new offset begins at 0h of the first day of a month.
const char *month_start_fault(uint64_t ntp) {
    if (ntp % 86400 != 0) return "the entry's time is not at 0h UTC";
    short y, m, d;
    double h;
    cal_date(ntp_to_jd(static_cast<double>(ntp)), &y, &m, &d, &h);
    if (d != 1) return "the entry's date is not the first day of a month";
    return nullptr;
}

// The reading of one leap-seconds.list text: the entries, the two stamps,
// the hash line and the text the hash covers.
struct LeapReader {
    std::vector<LeapStep> steps;
    uint64_t expiry = 0, updated = 0;
    bool has_expiry = false, has_updated = false, has_hash = false;
    std::array<uint32_t, 5> hash{};
    std::string hashed;  // the data fields, in file order, blanks removed
    uint64_t last_ntp = 0;

    // One line; nullptr or why it is refused.
    const char *line(const char *p, const char *end) {
        if (end - p >= 2 && p[0] == '#') {
            if (p[1] == '@' || p[1] == '$') return stamp(p + 2, end, p[1] == '@');
            if (p[1] == 'h') return hash_line(p + 2, end);
            return nullptr;  // a comment
        }
        if (rest_is_comment(p, end)) return nullptr;
        return entry(p, end);
    }

    const char *stamp(const char *p, const char *end, bool is_expiry) {
        bool &seen = is_expiry ? has_expiry : has_updated;
        if (seen) return is_expiry ? "a second expiry (#@) line" : "a second update (#$) line";
        const Field f = next_field(p, end);
        uint64_t v = 0;
        if (!decimal(f, 12, v) || !rest_is_blank(p, end))
            return is_expiry ? "malformed expiry (#@) line: expected NTP seconds"
                             : "malformed update (#$) line: expected NTP seconds";
        seen = true;
        (is_expiry ? expiry : updated) = v;
        hashed.append(f.b, f.e);
        return nullptr;
    }

    const char *hash_line(const char *p, const char *end) {
        if (has_hash) return "a second hash (#h) line";
        for (uint32_t &w : hash)
            if (!hex_word(next_field(p, end), w)) return "malformed hash (#h) line";
        if (!rest_is_blank(p, end)) return "malformed hash (#h) line";
        has_hash = true;
        return nullptr;
    }

    const char *entry(const char *p, const char *end) {
        const Field t = next_field(p, end), o = next_field(p, end);
        uint64_t ntp = 0, off = 0;
        if (!decimal(t, 12, ntp) || !decimal(o, 3, off))
            return "not a leap-second entry (expected NTP seconds and a whole number of seconds "
                   "TAI-UTC)";
        if (!rest_is_comment(p, end)) return "text after the entry's two fields (not a # comment)";
        if (const char *f = month_start_fault(ntp)) return f;
        const int offset = static_cast<int>(off);
        if (steps.empty()) {
            if (ntp != FIRST_ENTRY_NTP || offset != FIRST_OFFSET)
                return "the first entry must be 1972-01-01 (2272060800) with TAI-UTC 10 s";
        } else {
            if (ntp <= last_ntp) return "entries out of date order";
            const int step = offset - static_cast<int>(steps.back().offset);
            if (step != 1 && step != -1) return "TAI-UTC changes by other than one second";
        }
        last_ntp = ntp;
        steps.push_back({ntp_to_jd(static_cast<double>(ntp)), static_cast<double>(offset)});
        hashed.append(t.b, t.e);
        hashed.append(o.b, o.e);
        return nullptr;
    }
};

std::string hash_text(const std::array<uint32_t, 5> &h) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%08x %08x %08x %08x %08x", h[0], h[1], h[2], h[3], h[4]);
    return buf;
}

}  // namespace

double tai_minus_utc(const velkar_almanac &a, double jd) {
    if (!(jd >= JD_1961)) return NAN;
    if (jd < JD_1972 || a.leaps.empty() || jd < a.leaps.front().jd) {
        const RubberStep *s = &RUBBER_STEPS[0];
        for (const RubberStep &r : RUBBER_STEPS)
            if (jd >= r.jd) s = &r;
        return s->base + (jd - MJD_ZERO - s->mjd_ref) * s->rate;
    }
    auto it = std::upper_bound(a.leaps.begin(), a.leaps.end(), jd,
                               [](double v, const LeapStep &s) { return v < s.jd; });
    return (it - 1)->offset;
}

double utc_day_seconds(const velkar_almanac &a, double day0) {
    if (!(day0 >= JD_1972)) return SECONDS_PER_DAY;
    return SECONDS_PER_DAY + (tai_minus_utc(a, day0 + 1.0) - tai_minus_utc(a, day0));
}

double utc_to_tai(const velkar_almanac &a, double jd_utc) {
    if (jd_utc < JD_1972) return jd_utc + tai_minus_utc(a, jd_utc) / SECONDS_PER_DAY;
    double d0 = day_start(jd_utc);
    double secs = (jd_utc - d0) * utc_day_seconds(a, d0);
    return d0 + (secs + tai_minus_utc(a, d0)) / SECONDS_PER_DAY;
}

double tai_to_utc(const velkar_almanac &a, double jd_tai) {
    double u = jd_tai - tai_minus_utc(a, jd_tai - 40.0 / SECONDS_PER_DAY) / SECONDS_PER_DAY;
    for (int k = 0; k < 4; ++k) {
        double len = utc_day_seconds(a, day_start(u));
        u += (jd_tai - utc_to_tai(a, u)) * (SECONDS_PER_DAY / len);
    }
    return u;
}

void use_builtin_leaps(velkar_almanac &a) {
    a.leaps.clear();
    for (const auto &e : BUILTIN_LEAPS) a.leaps.push_back({ntp_to_jd(e[0]), e[1]});
    a.leap_expiry_jd = ntp_to_jd(BUILTIN_EXPIRY_NTP);
    a.leap_updated_jd = ntp_to_jd(BUILTIN_UPDATED_NTP);
    a.leap_origin = VELKAR_SOURCE_BUILTIN;
    a.leap_path.clear();
}

int parse_leap_text(const char *data, size_t size, const std::string &name, velkar_almanac &a,
                    std::string &err) {
    LeapReader r;
    const char *p = data, *end = data + size;
    int lineno = 0;
    while (p < end) {
        const char *nl =
            static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char *e = nl ? nl : end;
        ++lineno;
        if (std::memchr(p, '\0', static_cast<size_t>(e - p))) {
            err = name + ":" + std::to_string(lineno) + ": a NUL byte (not a text file)";
            return VELKAR_ALMANAC_E_FORMAT;
        }
        if (const char *fault = r.line(p, e)) {
            err = name + ":" + std::to_string(lineno) + ": " + fault;
            return VELKAR_ALMANAC_E_FORMAT;
        }
        p = nl ? nl + 1 : end;
    }
    if (r.steps.empty()) {
        err = name + ": no leap-second entries (not a leap-seconds.list file)";
        return VELKAR_ALMANAC_E_FORMAT;
    }
    if (r.has_hash) {
        const std::array<uint32_t, 5> got = velkar::host::sha1(r.hashed.data(), r.hashed.size());
        if (got != r.hash) {
            err = name + ": the #h hash " + hash_text(r.hash) + " does not match the data (" +
                  hash_text(got) + "): the file is damaged";
            return VELKAR_ALMANAC_E_FORMAT;
        }
    }
    a.leaps = std::move(r.steps);
    a.leap_expiry_jd = r.has_expiry ? ntp_to_jd(static_cast<double>(r.expiry)) : 0.0;
    a.leap_updated_jd = r.has_updated ? ntp_to_jd(static_cast<double>(r.updated)) : 0.0;
    a.leap_origin = VELKAR_SOURCE_FILE;
    a.leap_path = name;
    return 0;
}

int read_leap_file(const std::string &path, velkar_almanac &a, std::string &err) {
    std::string text;
    if (!velkar::host::read_regular_file(path, MAX_TIME_DATA_BYTES, text, err)) {
        err = "leap-second table " + err;
        return VELKAR_ALMANAC_E_IO;
    }
    return parse_leap_text(text.data(), text.size(), path, a, err);
}

}  // namespace velkar::almanac

using velkar::almanac::put_msg;

extern "C" int velkar_almanac_tai_minus_utc(const velkar_almanac *a, double jd_utc, double *seconds,
                                            char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!a || !seconds || !std::isfinite(jd_utc)) {
        if (seconds) *seconds = NAN;
        put_msg("tai_minus_utc: null argument or a date that is not a number", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    *seconds = velkar::almanac::tai_minus_utc(*a, jd_utc);
    if (!std::isfinite(*seconds)) {
        put_msg("UTC is not defined before 1961-01-01", msg, msg_size);
        return VELKAR_ALMANAC_E_RANGE;
    }
    if (a->leap_expiry_jd > 0 && jd_utc > a->leap_expiry_jd)
        put_msg("the date is past the leap-second table's expiry (" +
                    velkar::almanac::date_text(a->leap_expiry_jd) +
                    "): a leap second announced since may be missing",
                msg, msg_size);
    return 0;
}
