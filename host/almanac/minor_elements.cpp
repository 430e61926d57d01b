// Comet and asteroid element files (see minor_elements.h): four forms
// read into one record per body, with the elements the library places.
#include "minor_elements.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "almanac_context.h"
#include "civil_calendar.h"

using velkar::almanac::MinorFormatError;
using velkar::almanac::put_msg;

namespace {

// NaN stands for a value the file does not give. NaN compares unequal even to itself, so it has to
// be tested with std::isnan, and a sum with it stays NaN, which read_sbdb relies on when it adds
// MJD_ZERO to an absent epoch.
constexpr double NOT_GIVEN = std::numeric_limits<double>::quiet_NaN();
// The slope parameter most asteroids are given, which files leave blank.
constexpr double DEFAULT_G = 0.15;
// A comet's brightness as r^-4 (k1 = 2.5 n, n = 4) and its nucleus' as
// r^-2, the laws assumed when a file gives the magnitude alone.
constexpr double DEFAULT_K1 = 10.0;
constexpr double DEFAULT_K2 = 5.0;

// Returns a copy, not a view, so split_label may assign the result back to the very string it was
// cut from. The casts to unsigned char matter because std::isspace is undefined for a negative
// char, which bytes of UTF-8 text can be.
std::string trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// Cuts src to size - 1 bytes without notice and always ends it with a NUL. size must be at least
// 1, since size - 1 would wrap round for 0; the callers pass sizeof of a fixed array in the body.
void copy_text(char *dst, size_t size, const std::string &src) {
    const size_t n = std::min(size - 1, src.size());
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// A decimal number filling the whole of text (spaces at the ends aside);
// NaN for blank text; false for anything else.
bool parse_number(std::string_view text, double &out) {
    const std::string t = trimmed(text);
    if (t.empty()) {
        out = NOT_GIVEN;
        return true;
    }
    const char *b = t.data(), *e = t.data() + t.size();
    // std::from_chars takes a leading minus but no plus, so a plus is stepped over here. A lone
    // "+" then leaves an empty range, which from_chars refuses.
    if (*b == '+') ++b;
    const auto r = std::from_chars(b, e, out);
    // The end pointer must reach the end of the text, so "1.5 x" is refused and not read as 1.5.
    // from_chars also reads "inf" and "nan"; isfinite turns those away, so a NaN result can only
    // mean blank text.
    return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

// Value initialisation zeroes the record first, which leaves the texts empty and number at 0, the
// mark of an unnumbered body. The numeric elements then become NOT_GIVEN, so that a real 0, such
// as a mean anomaly of 0, stays distinct from an absent one.
velkar_minor_body blank_body(int kind) {
    velkar_minor_body b{};
    b.kind = kind;
    b.a = b.e = b.q = b.i = b.node = b.peri = b.mean_anomaly = b.tp = b.epoch = NOT_GIVEN;
    b.h = b.g = b.m1 = b.k1 = b.m2 = b.k2 = NOT_GIVEN;
    b.orbit = velkar_orbit{NOT_GIVEN, NOT_GIVEN, NOT_GIVEN, NOT_GIVEN, NOT_GIVEN, NOT_GIVEN};
    return b;
}

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A comet's designation: "1P", "73P-B", "C/1995 O1", "P/2016 J1-A".
bool comet_designation(std::string_view s) {
    if (s.size() >= 2 && s[1] == '/' && std::strchr("PCDXIA", s[0]) != nullptr) return true;
    // Numbered form: digits, then P, D or I, then the end, a slash or a hyphen. "73P-B" passes
    // with k = 2, 'P' and then '-'; "1 Ceres" fails because a space follows its digit.
    size_t k = 0;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
    return k > 0 && k < s.size() && std::strchr("PDI", s[k]) != nullptr &&
           (k + 1 == s.size() || s[k + 1] == '/' || s[k + 1] == '-');
}

// Splits a label into number, name and designation:
//   "1 Ceres (A801 AA)", "(2006 QY180)", "1P/Halley", "C/2004 R6 (SOHO)",
//   "73P-B/Schwassmann-Wachmann", "C/1995 O1 (Hale-Bopp)".
void split_label(const std::string &label, velkar_minor_body &b) {
    copy_text(b.full_name, sizeof b.full_name, label);
    // A closing parenthesis at the very end is peeled off first, so both branches below see the
    // label without it. "1 Ceres (A801 AA)" gives paren "A801 AA" and rest "1 Ceres"; "(2006
    // QY180)" gives an empty rest, and so an asteroid with a designation and no name.
    std::string rest = label, paren;
    if (!rest.empty() && rest.back() == ')') {
        const size_t open = rest.rfind('(');
        if (open != std::string::npos) {
            paren = trimmed(std::string_view(rest).substr(open + 1, rest.size() - open - 2));
            rest = trimmed(std::string_view(rest).substr(0, open));
        }
    }
    std::string name, designation;
    if (b.kind == VELKAR_MINOR_COMET) {
        // "1P/Halley": designation before the slash, name after; "C/2004
        // R6 (SOHO)": the designation whole, the name in parentheses.
        const size_t slash = rest.find('/');
        // The leading digit tells the two uses of the slash apart. "73P-B/Schwassmann-Wachmann" is
        // split into designation "73P-B", its name and number 73, while "C/1995 O1" keeps its
        // slash as part of the designation and its number stays 0.
        if (slash != std::string::npos && slash > 0 &&
            std::isdigit(static_cast<unsigned char>(rest[0]))) {
            designation = rest.substr(0, slash);
            name = rest.substr(slash + 1);
            b.number = std::strtol(rest.c_str(), nullptr, 10);
        } else {
            designation = rest;
        }
        if (!paren.empty()) name = paren;
    } else {
        // "1 Ceres (A801 AA)": number, name, provisional designation.
        size_t k = 0;
        while (k < rest.size() && std::isdigit(static_cast<unsigned char>(rest[k]))) ++k;
        // Digits count as a number only when a space or the end follows, so a label that runs
        // digits and letters together stays whole as the name.
        if (k > 0 && (k == rest.size() || rest[k] == ' ')) {
            b.number = std::strtol(rest.c_str(), nullptr, 10);
            name = trimmed(std::string_view(rest).substr(k));
        } else {
            name = rest;
        }
        designation = paren;
    }
    copy_text(b.name, sizeof b.name, name);
    copy_text(b.designation, sizeof b.designation, designation);
}

// What a row lacks for its orbit, or empty when it lacks nothing.
std::string missing_element(const velkar_minor_body &b) {
    const struct {
        double v;
        const char *what;
    } need[] = {{b.e, "eccentricity (e)"},
                {b.i, "inclination (i)"},
                {b.node, "longitude of the node (om)"},
                {b.peri, "argument of perihelion (w)"}};
    for (const auto &n : need)
        if (std::isnan(n.v)) return "no " + std::string(n.what);
    // Perihelion distance and time complete the orbit of either kind, so a row with both needs no
    // semimajor axis, mean anomaly or epoch. A comet without them is refused even if it has those
    // three, because make_orbit uses the mean anomaly form for asteroids alone.
    const bool perihelion = !std::isnan(b.q) && !std::isnan(b.tp);
    if (perihelion) return {};
    if (b.kind == VELKAR_MINOR_COMET) {
        return std::isnan(b.q) ? "no perihelion distance (q)" : "no perihelion time (tp)";
    }
    if (std::isnan(b.a)) return "no semimajor axis (a) nor perihelion distance and time (q, tp)";
    if (std::isnan(b.mean_anomaly)) return "no mean anomaly (ma)";
    if (std::isnan(b.epoch)) return "no epoch";
    return {};
}

// Fills the orbit from the elements, or says why it cannot.  An asteroid
// given by its semimajor axis and mean anomaly at an epoch (the catalogs'
// own form) is turned into the perihelion form by the library's two-body
// motion; a comet's perihelion distance and time are its orbit as given.
std::string make_orbit(velkar_minor_body &b) {
    std::string why = missing_element(b);
    if (!why.empty()) return why;
    // The mean anomaly form wins for an asteroid even when the file also gives q and tp. Past
    // missing_element, an asteroid that fails this test must have both q and tp, so the other
    // branch has all it needs.
    const bool by_mean_anomaly = b.kind == VELKAR_MINOR_ASTEROID && !std::isnan(b.a) &&
                                 !std::isnan(b.mean_anomaly) && !std::isnan(b.epoch);
    if (by_mean_anomaly) {
        if (velkar_orbit_from_mean_anomaly(b.a, b.e, b.i, b.node, b.peri, b.mean_anomaly, b.epoch,
                                           &b.orbit) != 0)
            return "the elements describe no orbit (a " + std::to_string(b.a) + " AU, e " +
                   std::to_string(b.e) + ")";
        // The perihelion values that were worked out fill gaps only. Where the file gave its own q
        // or tp the body keeps them, while b.orbit holds the computed ones, so the two may differ
        // slightly.
        if (std::isnan(b.q)) b.q = b.orbit.q;
        if (std::isnan(b.tp)) b.tp = b.orbit.tp;
    } else {
        b.orbit = velkar_orbit{b.q, b.e, b.i, b.node, b.peri, b.tp};
        // The tests are written as negated comparisons so that a NaN would fail them too. An
        // eccentricity of 1 or more passes here, since comets may have parabolic or hyperbolic
        // orbits.
        if (!(b.q > 0.0) || !(b.e >= 0.0))
            return "the elements describe no orbit (q " + std::to_string(b.q) + " AU, e " +
                   std::to_string(b.e) + ")";
    }
    if (b.kind == VELKAR_MINOR_ASTEROID && std::isnan(b.g)) b.g = DEFAULT_G;
    if (b.kind == VELKAR_MINOR_COMET) {
        // The slope is assumed only beside a known magnitude. With no M1 there is no brightness to
        // compute, and K1 stays NOT_GIVEN to show it; M2 and K2 follow the same rule.
        if (!std::isnan(b.m1) && std::isnan(b.k1)) b.k1 = DEFAULT_K1;
        if (!std::isnan(b.m2) && std::isnan(b.k2)) b.k2 = DEFAULT_K2;
    }
    return {};
}

// Keeps b, or notes it among the skipped with where it stood.
void keep(velkar_minor_list &out, velkar_minor_body &b, const std::string &where) {
    // An incomplete or impossible orbit costs one body, not the file: the reason goes into
    // out.skipped and reading goes on. Malformed values are handled differently, as the readers
    // throw MinorFormatError for them and the whole file is refused.
    const std::string why = make_orbit(b);
    if (why.empty()) {
        out.bodies.push_back(b);
        return;
    }
    std::string shown = b.full_name;
    // Drops the label's own parentheses before adding new ones, so "(2006 QY180)" is reported as
    // "row 3 (2006 QY180): no epoch" and not with doubled brackets.
    if (shown.size() > 2 && shown.front() == '(' && shown.back() == ')')
        shown = shown.substr(1, shown.size() - 2);
    out.skipped.push_back(where + " (" + shown + "): " + why);
}

// --- JSON forms -------------------------------------------------------

// A JSON value as a number: a number, a string holding one, or null/blank
// (not given).
double json_number(const nlohmann::json &v, const std::string &where, const std::string &field) {
    if (v.is_null()) return NOT_GIVEN;
    if (v.is_number()) return v.get<double>();
    double x = 0;
    // A blank string passes parse_number and yields NOT_GIVEN, the same as null. Other kinds of
    // value, such as true or an array, fall through to the error, which quotes them as JSON.
    if (v.is_string() && parse_number(v.get_ref<const std::string &>(), x)) return x;
    throw MinorFormatError(where + ", field \"" + field + "\": " + v.dump() + " is not a number");
}

// Where each element of an SBDB row stands (-1: not a field of the file).
struct SbdbColumns {
    int label = -1, number = -1, epoch_mjd = -1, epoch_jd = -1, a = -1, e = -1, q = -1, i = -1,
        om = -1, w = -1, ma = -1, tp = -1, h = -1, g = -1, m1 = -1, k1 = -1, m2 = -1, k2 = -1,
        kind = -1;
};

// Maps field names to positions through pointers to members, so the order of the columns in the
// file does not matter. Names outside the table are ignored, and a name that occurs twice takes
// its last position. The spellings "epoch_mjd" and "epoch.mjd" share one column, while "epoch" is
// kept apart because it is read as a full Julian date.
SbdbColumns sbdb_columns(const nlohmann::json &fields, const std::string &label) {
    SbdbColumns c;
    const std::pair<const char *, int SbdbColumns::*> names[] = {
        {"full_name", &SbdbColumns::label},
        {"epoch_mjd", &SbdbColumns::epoch_mjd},
        {"epoch.mjd", &SbdbColumns::epoch_mjd},
        {"epoch", &SbdbColumns::epoch_jd},
        {"a", &SbdbColumns::a},
        {"e", &SbdbColumns::e},
        {"q", &SbdbColumns::q},
        {"i", &SbdbColumns::i},
        {"om", &SbdbColumns::om},
        {"w", &SbdbColumns::w},
        {"ma", &SbdbColumns::ma},
        {"tp", &SbdbColumns::tp},
        {"H", &SbdbColumns::h},
        {"G", &SbdbColumns::g},
        {"M1", &SbdbColumns::m1},
        {"K1", &SbdbColumns::k1},
        {"M2", &SbdbColumns::m2},
        {"K2", &SbdbColumns::k2},
        {"kind", &SbdbColumns::kind}};
    for (size_t k = 0; k < fields.size(); ++k) {
        if (!fields[k].is_string())
            throw MinorFormatError(label + ": field name " + std::to_string(k + 1) +
                                   " is not a string");
        const auto &f = fields[k].get_ref<const std::string &>();
        for (const auto &n : names)
            if (f == n.first) c.*n.second = static_cast<int>(k);
    }
    // The label is the one required column, as it names the body and, without a "kind" column,
    // decides whether it is a comet. Other absent columns read as NOT_GIVEN, and make_orbit then
    // judges each row.
    if (c.label < 0) throw MinorFormatError(label + ": the fields name no \"full_name\"");
    return c;
}

void read_sbdb(const nlohmann::json &doc, const std::string &label, velkar_minor_list &out) {
    const auto f = doc.find("fields"), d = doc.find("data");
    if (f == doc.end() || !f->is_array() || d == doc.end() || !d->is_array())
        throw MinorFormatError(label +
                               ": a JSON object without the \"fields\" and \"data\" arrays "
                               "of the Small-Body Database query API");
    const SbdbColumns c = sbdb_columns(*f, label);
    const auto &fields = *f;
    out.bodies.reserve(d->size());
    for (size_t r = 0; r < d->size(); ++r) {
        const auto &row = (*d)[r];
        const std::string where = "row " + std::to_string(r + 1);
        // Each row must be exactly as long as the field list. The column positions in c come from
        // that list, so this check is what keeps row[col] within bounds below.
        if (!row.is_array() || row.size() != fields.size())
            throw MinorFormatError(label + ": " + where + ": not an array of " +
                                   std::to_string(fields.size()) + " values");
        // Reads one column of the current row. A position of -1 gives NOT_GIVEN, and the test must
        // come first because neither row nor fields may be indexed with -1.
        auto num = [&](int col) {
            return col < 0 ? NOT_GIVEN
                           : json_number(row[col], label + ": " + where,
                                         fields[col].get_ref<const std::string &>());
        };
        if (!row[c.label].is_string())
            throw MinorFormatError(label + ": " + where + ", field \"full_name\": not a string");
        const std::string name = trimmed(row[c.label].get_ref<const std::string &>());
        bool comet = comet_designation(name);
        // A "kind" string overrules the guess from the label: one that begins with 'c' is a comet,
        // and another one is an asteroid. If the value is not a string, the guess from the label
        // stands.
        if (c.kind >= 0 && row[c.kind].is_string())
            comet = row[c.kind].get_ref<const std::string &>().rfind('c', 0) == 0;
        velkar_minor_body b = blank_body(comet ? VELKAR_MINOR_COMET : VELKAR_MINOR_ASTEROID);
        split_label(name, b);
        b.a = num(c.a), b.e = num(c.e), b.q = num(c.q), b.i = num(c.i);
        b.node = num(c.om), b.peri = num(c.w), b.mean_anomaly = num(c.ma), b.tp = num(c.tp);
        // The modified date is used whenever its column exists. A null there gives NaN + MJD_ZERO,
        // still NaN, and the "epoch" column is not tried in its place.
        b.epoch = c.epoch_mjd >= 0 ? num(c.epoch_mjd) + velkar::almanac::MJD_ZERO : num(c.epoch_jd);
        b.h = num(c.h), b.g = num(c.g), b.m1 = num(c.m1), b.k1 = num(c.k1);
        b.m2 = num(c.m2), b.k2 = num(c.k2);
        // A comet with H but no M1 takes H as its total magnitude. This has to precede keep, whose
        // make_orbit supplies the default K1 only when M1 is known.
        if (comet && std::isnan(b.m1) && !std::isnan(b.h)) b.m1 = b.h;
        keep(out, b, where);
    }
}

// The Julian date of a calendar date whose day may hold a fraction.
double calendar_jd(double year, double month, double day) {
    if (std::isnan(year) || std::isnan(month) || std::isnan(day) || month < 1 || month > 12 ||
        day < 0 || day >= 33 || year != std::floor(year) || month != std::floor(month))
        return NOT_GIVEN;
    // Only the whole day goes through the calendar; the fraction is added afterwards. Day 29.5
    // becomes day 29 at 0h plus 0.5, which is noon of the 29th.
    const double whole = std::floor(day);
    const auto days = velkar::almanac::days_from_civil(
        static_cast<int64_t>(year), static_cast<unsigned>(month), static_cast<unsigned>(whole));
    return velkar::almanac::JD_UNIX_EPOCH + static_cast<double>(days) + (day - whole);
}

// Each element of the array is one comet, looked up by key and not by position. A missing key and
// a null value both read as NOT_GIVEN; only a missing name, a row that is not an object or a value
// that is no number stops the file.
void read_mpc_json(const nlohmann::json &doc, const std::string &label, velkar_minor_list &out) {
    out.bodies.reserve(doc.size());
    for (size_t r = 0; r < doc.size(); ++r) {
        const auto &o = doc[r];
        const std::string where = "row " + std::to_string(r + 1);
        if (!o.is_object()) throw MinorFormatError(label + ": " + where + ": not a JSON object");
        auto num = [&](const char *key) {
            const auto it = o.find(key);
            return it == o.end() ? NOT_GIVEN : json_number(*it, label + ": " + where, key);
        };
        const auto nm = o.find("Designation_and_name");
        if (nm == o.end() || !nm->is_string())
            throw MinorFormatError(label + ": " + where +
                                   ", field \"Designation_and_name\": missing or not a string");
        velkar_minor_body b = blank_body(VELKAR_MINOR_COMET);
        split_label(trimmed(nm->get_ref<const std::string &>()), b);
        const double number = num("Comet_num");
        // An explicit number replaces the one split_label took from the label. It is also the only
        // source of a number for a label without the "1P/Name" form.
        if (!std::isnan(number)) b.number = static_cast<long>(number);
        b.q = num("Perihelion_dist"), b.e = num("e"), b.i = num("i");
        b.node = num("Node"), b.peri = num("Peri");
        b.tp = calendar_jd(num("Year_of_perihelion"), num("Month_of_perihelion"),
                           num("Day_of_perihelion"));
        b.epoch = calendar_jd(num("Epoch_year"), num("Epoch_month"), num("Epoch_day"));
        b.m1 = num("H");
        const double g = num("G");
        // G is taken here as the exponent n of the brightness law and turned into K1 = 2.5 n, so
        // 4.0 gives 10.0, the same slope as DEFAULT_K1. When it is absent, make_orbit fills in
        // that default if there is a magnitude.
        b.k1 = std::isnan(g) ? NOT_GIVEN : 2.5 * g;
        keep(out, b, where);
    }
}

// --- MPC fixed columns ------------------------------------------------

// Columns first..last (counted from 1, as the MPC's descriptions count
// them) of a line; what lies past its end is blank.
std::string_view columns(std::string_view line, size_t first, size_t last) {
    // substr throws when its start lies past the end, so a short line is answered with an empty
    // view first. The end is clipped as well: columns 9-13 of an 11-character line give the 3
    // characters that exist.
    if (line.size() < first) return {};
    return line.substr(first - 1, std::min(last, line.size()) - (first - 1));
}

// Reads numbers from fixed columns of one line, with the columns and the field's name in the error
// text. Blank columns give NOT_GIVEN and do not throw. It holds a view and a reference, so both
// the line and the where string must outlive it.
struct LineReader {
    std::string_view line;
    const std::string &where;
    double number(size_t first, size_t last, const char *field) const {
        double x = 0;
        if (!parse_number(columns(line, first, last), x))
            throw MinorFormatError(where + ", columns " + std::to_string(first) + "-" +
                                   std::to_string(last) + " (" + field + "): \"" +
                                   trimmed(columns(line, first, last)) + "\" is not a number");
        return x;
    }
};

// Values run 0-9 for digits, 10-35 for capitals and 36-61 for small letters: 'A' is 10, 'K' is 20,
// 'f' is 41. Other characters give -1, which callers must test before doing arithmetic with the
// result.
int base62(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 36;
    return -1;
}

// "(1) Ceres" / "(3708) 1974 FV1" / "2007 TA418": the readable
// designation of MPCORB, split as the labels of the other forms.
bool looks_provisional(const std::string &s) {
    // Tells a provisional designation from a name after the number: "1974 FV1" has four digits, a
    // space and a capital, so "(3708) 1974 FV1" has a designation and no name, while "Ceres" fails
    // on its first letter.
    return s.size() >= 7 && all_digits(std::string_view(s).substr(0, 4)) && s[4] == ' ' &&
           std::isupper(static_cast<unsigned char>(s[5]));
}

void read_mpcorb_line(std::string_view line, const std::string &where, velkar_minor_list &out) {
    const LineReader in{line, where};
    // The line must reach column 103, the end of the last element needed for an orbit. The
    // readable designation further right is optional, and columns returns blank for it on a
    // shorter line.
    if (line.size() < 103)
        throw MinorFormatError(where + ": the line ends at column " + std::to_string(line.size()) +
                               ", before the semimajor axis (columns 93-103)");
    velkar_minor_body b = blank_body(VELKAR_MINOR_ASTEROID);
    const std::string packed = trimmed(columns(line, 1, 7));
    b.h = in.number(9, 13, "H");
    b.g = in.number(15, 19, "G");
    const std::string epoch = trimmed(columns(line, 21, 25));
    b.epoch = velkar::almanac::unpack_epoch(epoch);
    if (std::isnan(b.epoch))
        throw MinorFormatError(where + ", columns 21-25 (epoch): \"" + epoch +
                               "\" is not a packed epoch");
    b.mean_anomaly = in.number(27, 35, "mean anomaly");
    b.peri = in.number(38, 46, "argument of perihelion");
    b.node = in.number(49, 57, "node");
    b.i = in.number(60, 68, "inclination");
    b.e = in.number(71, 79, "eccentricity");
    b.a = in.number(93, 103, "semimajor axis");
    // Gives 0 for a packed provisional designation, which has 7 characters where a packed number
    // has 5. The fallback further down uses this 0 to choose how to unpack the field.
    b.number = velkar::almanac::unpack_number(packed);
    std::string readable = trimmed(columns(line, 167, 194));
    std::string name, designation;
    if (!readable.empty() && readable[0] == '(') {
        const size_t close = readable.find(')');
        if (close != std::string::npos) {
            const std::string rest = trimmed(std::string_view(readable).substr(close + 1));
            (looks_provisional(rest) ? designation : name) = rest;
        }
    } else if (!readable.empty()) {
        designation = readable;
    }
    // Without a readable designation the packed field supplies the label. "00001" has number 1 and
    // is shown as "(1)"; "K07Tf8A" has number 0 and becomes "2007 TA418". A field that cannot be
    // unpacked is kept as it stands, so that the body can still be identified.
    if (readable.empty()) {
        designation = b.number > 0 ? std::string() : velkar::almanac::unpack_designation(packed);
        if (designation.empty() && b.number == 0) designation = packed;
        readable = b.number > 0 ? "(" + std::to_string(b.number) + ")" : designation;
    }
    copy_text(b.full_name, sizeof b.full_name, readable);
    copy_text(b.name, sizeof b.name, name);
    copy_text(b.designation, sizeof b.designation, designation);
    keep(out, b, where);
}

void read_mpc_comet_line(std::string_view line, const std::string &where, velkar_minor_list &out) {
    const LineReader in{line, where};
    // Column 79 ends the inclination, the last element the orbit needs. The epoch, magnitudes and
    // label lie beyond it and may be absent.
    if (line.size() < 79)
        throw MinorFormatError(where + ": the line ends at column " + std::to_string(line.size()) +
                               ", before the inclination (columns 72-79)");
    velkar_minor_body b = blank_body(VELKAR_MINOR_COMET);
    const std::string label = trimmed(columns(line, 103, 158));
    const std::string number = trimmed(columns(line, 1, 4));
    if (!number.empty() && !all_digits(number))
        throw MinorFormatError(where + ", columns 1-4 (number): \"" + number +
                               "\" is not a number");
    std::string full = label;
    if (full.empty()) {
        // No readable designation: the packed one, unpacked.
        const std::string packed = trimmed(columns(line, 6, 12));
        const std::string type(columns(line, 5, 5));
        // Builds a label in the form split_label expects. Number "0001" with type P gives "1P",
        // where the round trip through stol drops the leading zeros; without a number, type C and
        // "J95O010" give "C/1995 O1".
        full = number.empty() ? type + "/" + velkar::almanac::unpack_designation(packed)
                              : std::to_string(std::stol(number)) + type;
    }
    split_label(full, b);
    // Must follow split_label, which sets a number only for a label with a slash after it. For a
    // bare "1P" the number comes from these columns alone.
    if (!number.empty()) b.number = std::stol(number);
    b.tp = calendar_jd(in.number(15, 18, "perihelion year"), in.number(20, 21, "perihelion month"),
                       in.number(23, 29, "perihelion day"));
    // A blank field reads as NaN without an error, so calendar_jd is where a blank or impossible
    // date shows up. Unlike a missing distance, which only skips the body, this refuses the file.
    if (std::isnan(b.tp))
        throw MinorFormatError(where + ", columns 15-29 (perihelion date): not a date");
    b.q = in.number(31, 39, "perihelion distance");
    b.e = in.number(42, 49, "eccentricity");
    b.peri = in.number(52, 59, "argument of perihelion");
    b.node = in.number(62, 69, "node");
    b.i = in.number(72, 79, "inclination");
    const std::string epoch = trimmed(columns(line, 82, 89));
    if (!epoch.empty()) {
        // The check for eight digits ensures that the std::stod calls below have digits to read
        // and cannot throw. A blank epoch is accepted, because a comet's orbit is formed from q
        // and tp without it.
        if (epoch.size() != 8 || !all_digits(epoch))
            throw MinorFormatError(where + ", columns 82-89 (epoch): \"" + epoch +
                                   "\" is not a date YYYYMMDD");
        b.epoch = calendar_jd(std::stod(epoch.substr(0, 4)), std::stod(epoch.substr(4, 2)),
                              std::stod(epoch.substr(6, 2)));
    }
    b.m1 = in.number(92, 95, "absolute magnitude");
    const double g = in.number(97, 100, "slope parameter");
    b.k1 = std::isnan(g) ? NOT_GIVEN : 2.5 * g;
    keep(out, b, where);
}

bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// A comet line has its orbit type in column 5 and the perihelion year in
// 15-18; an MPCORB line has its packed epoch in 21-25.
bool comet_line(std::string_view line) {
    // std::strchr also finds the terminating NUL of its string, hence the separate test that
    // column 5 is not a NUL. The year test guards against an MPCORB line with one of these letters
    // in column 5: its slope parameter there, such as " 0.15", puts a blank and a point in columns
    // 15-18, not four digits.
    return line.size() > 18 && std::strchr("CPDXIA", line[4]) != nullptr && line[4] != '\0' &&
           all_digits(columns(line, 15, 18));
}

void read_fixed_columns(std::string_view text, const std::string &label, velkar_minor_list &out) {
    // MPCORB.DAT opens with a page of text that ends in a line of dashes;
    // a file without that line (an extract) starts with its elements.
    const std::string_view head = text.substr(0, std::min<size_t>(text.size(), 1 << 16));
    // Looks for a line that starts with five dashes within the first 64 KiB, either at the very
    // start or after a newline. Knowing beforehand whether there is one keeps an extract without a
    // header from being skipped to its end in search of it.
    bool in_header = head.rfind("-----", 0) == 0 || head.find("\n-----") != std::string_view::npos;
    int form = 0;
    size_t pos = 0, line_no = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // For a last line without a newline, end is text.size(), so pos moves one past it and the
        // loop stops. Header and blank lines are counted too, which keeps the line numbers in
        // messages equal to those of the file.
        pos = end + 1;
        ++line_no;
        if (in_header) {
            // The line of dashes itself is consumed here as well; reading starts with the line
            // after it.
            in_header = line.rfind("-----", 0) != 0;
            continue;
        }
        if (blank(line)) continue;
        // The first line that is not blank settles the form for the whole file. Later lines are
        // read in that form without a new test, so a file mixing the two fails at the first line
        // that does not fit.
        if (form == 0) form = comet_line(line) ? VELKAR_MINOR_MPC_COMETS : VELKAR_MINOR_MPCORB;
        const std::string where = label + ": line " + std::to_string(line_no);
        if (form == VELKAR_MINOR_MPC_COMETS)
            read_mpc_comet_line(line, where, out);
        else
            read_mpcorb_line(line, where, out);
    }
    if (form == 0) throw MinorFormatError(label + ": no elements in the file");
    out.form = form;
}

// gzip data inflated whole; a file that ends inside its data is refused.
std::string inflated(std::string_view data, const std::string &label) {
    z_stream z{};
    // 15 asks for the largest window, and adding 16 makes zlib accept a gzip wrapper only, not a
    // bare zlib stream. On failure there is nothing to release, so this throw needs no inflateEnd.
    if (inflateInit2(&z, 15 + 16) != Z_OK) throw MinorFormatError(label + ": zlib could not start");
    std::string out;
    char buf[1 << 16];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        // The end of a member is not the end of the file while input remains. The bytes already in
        // buf are stored before the reset, as the next round writes over them; inflateReset leaves
        // next_in and avail_in alone, so inflation resumes at the next member's header.
        if (rc == Z_STREAM_END && z.avail_in > 0) {
            // Another gzip member follows: gzip allows them end to end.
            out.append(buf, sizeof buf - z.avail_out);
            if (inflateReset(&z) != Z_OK) break;
            rc = Z_OK;
            continue;
        }
        if (rc != Z_OK && rc != Z_STREAM_END) {
            // Z_BUF_ERROR means that inflate could make no progress. The output buffer is fresh on
            // each round, so it is the input that has run out before the end of the stream.
            const std::string why = rc == Z_BUF_ERROR ? "the gzip data is truncated"
                                                      : std::string("bad gzip data (") +
                                                            (z.msg ? z.msg : "zlib error") + ")";
            // z.msg is copied into why before this call, and the state is released before the
            // throw because z_stream has no destructor to do it.
            inflateEnd(&z);
            throw MinorFormatError(label + ": " + why);
        }
        out.append(buf, sizeof buf - z.avail_out);
        if (out.size() > static_cast<size_t>(VELKAR_MINOR_MAX_BYTES)) {
            inflateEnd(&z);
            throw MinorFormatError(label + ": over " +
                                   std::to_string(VELKAR_MINOR_MAX_BYTES >> 20) +
                                   " MiB once inflated");
        }
    }
    inflateEnd(&z);
    return out;
}

}  // namespace

namespace velkar::almanac {

// Unpacks a five-character asteroid number, or returns 0 if the text is not one. A leading letter
// carries the ten-thousands: "A0001" is 10 * 10000 + 1 = 100001, up to "z9999" = 619999. From
// there a tilde starts four base-62 digits counted from 620000, so "~000z" is 620061.
long unpack_number(std::string_view s) {
    if (s.size() != 5) return 0;
    if (s[0] == '~') {
        long v = 0;
        for (size_t k = 1; k < 5; ++k) {
            const int d = base62(s[k]);
            if (d < 0) return 0;
            v = v * 62 + d;
        }
        return 620000 + v;
    }
    if (!all_digits(s.substr(1))) return 0;
    const int head = base62(s[0]);
    if (head < 0) return 0;
    return head * 10000L + std::strtol(std::string(s.substr(1)).c_str(), nullptr, 10);
}

// Unpacks a seven-character designation, or returns an empty string if it does not fit. "K07Tf8A"
// has century 20, year 07, half month T, cycle 41 * 10 + 8 = 418 and second letter A, giving "2007
// TA418". "T2S3138" takes the survey path and gives "3138 T-2".
std::string unpack_designation(std::string_view s) {
    if (s.size() != 7) return {};
    // The Palomar-Leiden and Trojan surveys: "PLS2040" = "2040 P-L".
    if (all_digits(s.substr(3)) && (s.substr(0, 3) == "PLS" || s.substr(0, 3) == "T1S" ||
                                    s.substr(0, 3) == "T2S" || s.substr(0, 3) == "T3S")) {
        const std::string survey = s[0] == 'P' ? "P-L" : std::string("T-") + s[1];
        return std::string(s.substr(3)) + " " + survey;
    }
    const int century = base62(s[0]);
    // The lower bound of 10 requires a letter for the century and also catches the -1 that base62
    // returns for a bad character.
    if (century < 10 || !all_digits(s.substr(1, 2)) ||
        !std::isupper(static_cast<unsigned char>(s[3])))
        return {};
    const int cycle_head = base62(s[4]);
    if (cycle_head < 0 || !std::isdigit(static_cast<unsigned char>(s[5]))) return {};
    const int cycle = cycle_head * 10 + (s[5] - '0');
    const std::string year = std::to_string(century) + std::string(s.substr(1, 2));
    const char last = s[6];
    if (std::isupper(static_cast<unsigned char>(last))) {
        // An asteroid's (or an asteroid-like comet's): half month, second
        // letter, then the cycle count.
        return year + " " + s[3] + last + (cycle > 0 ? std::to_string(cycle) : "");
    }
    // A comet's: half month and order number, then a fragment letter.
    std::string d = year + " " + s[3] + std::to_string(cycle);
    // For comets the last character is a fragment letter or '0' for none: "K16J01a" gives "2016
    // J1-A" and "J95O010" gives "1995 O1". Any other digit makes the text unreadable as a
    // designation.
    if (std::islower(static_cast<unsigned char>(last)))
        d += std::string("-") + static_cast<char>(std::toupper(static_cast<unsigned char>(last)));
    else if (last != '0')
        return {};
    return d;
}

// Unpacks a five-character date: a century letter, two digits of the year, then month and day as
// one character each. "K239D" is century 20, year 23, month 9 and day 13, so 2023-09-13 at 0h.
// Anything else, including a day the month does not have, gives NOT_GIVEN, which read_mpcorb_line
// reports as an error.
double unpack_epoch(std::string_view s) {
    if (s.size() != 5) return NOT_GIVEN;
    const int century = base62(s[0]);
    const int month = base62(s[3]), day = base62(s[4]);
    if (century < 10 || century > 35 || !all_digits(s.substr(1, 2)) || month < 1 || month > 12 ||
        day < 1 || day > 31 || !std::isupper(static_cast<unsigned char>(s[0])))
        return NOT_GIVEN;
    const long year =
        century * 100L + std::strtol(std::string(s.substr(1, 2)).c_str(), nullptr, 10);
    if (static_cast<unsigned>(day) > days_in_month(year, static_cast<unsigned>(month)))
        return NOT_GIVEN;
    return JD_UNIX_EPOCH + static_cast<double>(days_from_civil(year, static_cast<unsigned>(month),
                                                               static_cast<unsigned>(day)));
}

void read_minor_elements(std::string_view text, const std::string &label, velkar_minor_list &out) {
    size_t k = 0;
    while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
    // The content decides the reader, not a file name: a first visible '{' or '[' means JSON, and
    // the rest is tried as fixed columns. An object is then read as SBDB and an array as MPC
    // comets.
    if (k < text.size() && (text[k] == '{' || text[k] == '[')) {
        nlohmann::json doc;
        try {
            doc = nlohmann::json::parse(text.begin(), text.end());
        } catch (const nlohmann::json::parse_error &e) {
            throw MinorFormatError(label + ": broken JSON at byte " + std::to_string(e.byte) +
                                   ": " + e.what());
        }
        if (doc.is_object()) {
            out.form = VELKAR_MINOR_SBDB_JSON;
            read_sbdb(doc, label, out);
        } else {
            out.form = VELKAR_MINOR_MPC_JSON;
            read_mpc_json(doc, label, out);
        }
        return;
    }
    read_fixed_columns(text, label, out);
}

}  // namespace velkar::almanac

namespace {

int parse_into(std::string_view bytes, const std::string &label, velkar_minor_list **out, char *msg,
               size_t msg_size) {
    // The list stays owned here until parsing has succeeded. If a reader throws halfway, the
    // bodies already kept are destroyed with it and the caller's pointer is not touched.
    auto list = std::make_unique<velkar_minor_list>();
    try {
        // The two-byte gzip signature is tested on the raw data, so compressed input is recognised
        // whatever the file is called. The inflated text must outlive the read, as the reader
        // works on views of it.
        if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
            static_cast<unsigned char>(bytes[1]) == 0x8b) {
            const std::string text = inflated(bytes, label);
            velkar::almanac::read_minor_elements(text, label, *list);
        } else {
            velkar::almanac::read_minor_elements(bytes, label, *list);
        }
    } catch (const MinorFormatError &e) {
        put_msg(e.what(), msg, msg_size);
        return VELKAR_ALMANAC_E_FORMAT;
    } catch (const std::bad_alloc &) {
        put_msg(label + ": out of memory", msg, msg_size);
        return VELKAR_ALMANAC_E_IO;
    }
    put_msg("", msg, msg_size);
    *out = list.release();
    return VELKAR_ALMANAC_OK;
}

// Compares without regard to case, for ASCII letters at least. Two empty texts do not count as
// equal, so an empty search text does not find the bodies whose name or designation is blank.
bool same_text(const char *a, const std::string &b) {
    const size_t n = std::strlen(a);
    if (n != b.size() || n == 0) return false;
    for (size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(a[k])) !=
            std::tolower(static_cast<unsigned char>(b[k])))
            return false;
    return true;
}

}  // namespace

extern "C" {

int velkar_almanac_minor_parse(const char *bytes, size_t n, const char *label,
                               velkar_minor_list **out, char *msg, size_t msg_size) {
    // The output is cleared before the arguments are checked, so after any failure the caller
    // holds a null pointer, which velkar_almanac_minor_free accepts. On success the caller owns
    // the list and must free it.
    if (out != nullptr) *out = nullptr;
    if (bytes == nullptr || out == nullptr) {
        put_msg("no bytes or no output given", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    return parse_into(std::string_view(bytes, n), label != nullptr ? label : "elements", out, msg,
                      msg_size);
}

int velkar_almanac_minor_read(const char *path, velkar_minor_list **out, char *msg,
                              size_t msg_size) {
    if (out != nullptr) *out = nullptr;
    if (path == nullptr || out == nullptr) {
        put_msg("no path or no output given", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    std::string bytes, why;
    // Failure to read the file is reported as an IO error, apart from the format error of a file
    // that was read but not understood. The path then serves as the label at the front of the
    // parse messages.
    if (!velkar::host::read_regular_file(path, VELKAR_MINOR_MAX_BYTES, bytes, why)) {
        put_msg(why, msg, msg_size);
        return VELKAR_ALMANAC_E_IO;
    }
    return parse_into(bytes, path, out, msg, msg_size);
}

void velkar_almanac_minor_free(velkar_minor_list *list) { delete list; }

int velkar_almanac_minor_form(const velkar_minor_list *list) {
    return list != nullptr ? list->form : 0;
}

size_t velkar_almanac_minor_count(const velkar_minor_list *list) {
    return list != nullptr ? list->bodies.size() : 0;
}

// Points into the list's own storage, so it is valid until the list is freed. For an empty list
// the pointer may or may not be null; go by velkar_almanac_minor_count.
const velkar_minor_body *velkar_almanac_minor_bodies(const velkar_minor_list *list) {
    return list != nullptr ? list->bodies.data() : nullptr;
}

size_t velkar_almanac_minor_skipped_count(const velkar_minor_list *list) {
    return list != nullptr ? list->skipped.size() : 0;
}

// An index past the end gives null. The text belongs to the list and goes away with it, so a
// caller that needs it longer must copy it.
const char *velkar_almanac_minor_skipped(const velkar_minor_list *list, size_t i) {
    return list != nullptr && i < list->skipped.size() ? list->skipped[i].c_str() : nullptr;
}

// Returns the index of the first match in file order, or -1. Text made of digits is also compared
// with asteroid numbers but not with comet numbers: "1" finds 1 Ceres, while 1P/Halley is found by
// "1P" or "halley".
long velkar_almanac_minor_find(const velkar_minor_list *list, const char *text) {
    if (list == nullptr || text == nullptr) return -1;
    const std::string t = trimmed(text);
    const long number = all_digits(t) ? std::strtol(t.c_str(), nullptr, 10) : 0;
    for (size_t k = 0; k < list->bodies.size(); ++k) {
        const auto &b = list->bodies[k];
        // The test for a number above 0 is needed because unnumbered bodies carry 0, as does a
        // search text that is not all digits; without it, such a search would match the first
        // unnumbered asteroid.
        if ((number > 0 && b.number == number && b.kind == VELKAR_MINOR_ASTEROID) ||
            same_text(b.name, t) || same_text(b.designation, t) || same_text(b.full_name, t))
            return static_cast<long>(k);
    }
    return -1;
}

}  // extern "C"
