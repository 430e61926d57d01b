// JPL DE binary files: header records 1 and 2, then data records of
// NCOEFF doubles, in the byte order of the machine that wrote them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ephem.h"

namespace velkar::ephem {

namespace {

using namespace de_binary;

// Whether record 1 read in this byte order looks like a DE header.  A DE
// number of 0 (the files this loader writes from an SPK, whose DE number
// is unknown) reads as 0 in both orders: the days per record then tell
// (32.0 swapped is a denormal).
bool plausible(const unsigned char *h, bool swap) {
    const int32_t de = get_i32(h + DENUM_AT, swap);
    const int32_t ncon = get_i32(h + NCON_AT, swap);
    if (!(de >= 0 && de <= 10000 && ncon >= 0 && ncon <= MAX_CONSTANTS)) return false;
    if (de > 0) return true;
    const double step = get_f64(h + STEP_AT, swap);
    return step >= 1e-3 && step <= 1e5;
}

// NCOEFF from the pointer table, or 0 when it is unusable.
int64_t ncoeff_of(const Group *g, int groups) {
    int64_t nc = 0;
    for (int k = 0; k < groups; ++k) {
        if (g[k].n == 0) continue;
        if (g[k].first < 3 || g[k].n < 0 || g[k].n > MAX_GROUP_COEFFS || g[k].s < 1 ||
            g[k].s > MAX_SUB_INTERVALS)
            return 0;
        nc = std::max<int64_t>(
            nc, g[k].first - 1 + static_cast<int64_t>(g[k].n) * g[k].s * COMPONENTS[k]);
    }
    return nc <= MAX_COEFFS ? nc : 0;
}

std::string trim(const char *p, size_t n) {
    std::string s(p, n);
    for (char &c : s)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = ' ';
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

Group triple_at(const unsigned char *p, bool swap) {
    Group g;
    g.first = get_i32(p, swap);
    g.n = get_i32(p + 4, swap);
    g.s = get_i32(p + 8, swap);
    return g;
}

// Record 1 up to the 13th triple: the byte order, DE number, span, AU,
// EMRAT, the pointer table of groups 1 to 13 and the title.
int read_fixed_header(Ephem &e, std::vector<unsigned char> &h, int32_t &ncon, std::string &msg) {
    if (e.file_size < FIXED_HEADER)
        return fail(msg, VELKAR_EPHEM_E_TRUNCATED, e,
                    "truncated: %lld bytes, shorter than a JPL DE header record",
                    static_cast<long long>(e.file_size));
    h.resize(FIXED_HEADER);
    if (int rc = read_at(e, 0, h.data(), h.size(), msg)) return rc;
    if (plausible(h.data(), false)) {
        e.swap = false;
    } else if (plausible(h.data(), true)) {
        e.swap = true;
    } else {
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "not a JPL DE ephemeris: no plausible DE number and constant count in "
                    "either byte order");
    }
    const bool host_big = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
    e.big_endian = e.swap ? !host_big : host_big;
    const bool sw = e.swap;
    e.denum = get_i32(&h[DENUM_AT], sw);
    ncon = get_i32(&h[NCON_AT], sw);
    e.start = get_f64(&h[START_AT], sw);
    e.end = get_f64(&h[END_AT], sw);
    e.step = get_f64(&h[STEP_AT], sw);
    e.au = get_f64(&h[AU_AT], sw);
    e.emrat = get_f64(&h[EMRAT_AT], sw);
    for (int k = 0; k < 12; ++k) e.g[k] = triple_at(&h[POINTERS_AT + TRIPLE_BYTES * k], sw);
    e.g[12] = triple_at(&h[LIBRATIONS_AT], sw);
    std::string t;
    for (size_t line = 0; line < 3; ++line) {
        if (line) t += '\n';
        t += trim(reinterpret_cast<const char *>(&h[TITLE_AT + TITLE_LINE * line]), TITLE_LINE);
    }
    e.title = t;
    return 0;
}

// Whether the first data record, for records of nc doubles, carries the
// header's first dates; the message says why not.
int first_record_fits(Ephem &e, int32_t ncon, int64_t extra_off, int64_t nc, std::string &m) {
    const int64_t recl = 8 * nc;
    if (extra_off > recl && ncon > NAMES_IN_FIXED_PART)
        return fail(m, VELKAR_EPHEM_E_FORMAT, e,
                    "NCON %d constant names do not fit a record of %lld doubles", ncon,
                    static_cast<long long>(nc));
    unsigned char d[16];
    if (int rc = read_at(e, 2 * recl, d, 16, m)) return rc;
    const double a = get_f64(d, e.swap), b = get_f64(d + 8, e.swap);
    if (!(std::fabs(a - e.start) <= 1e-6 && std::fabs(b - (e.start + e.step)) <= 1e-6))
        return fail(m, VELKAR_EPHEM_E_FORMAT, e,
                    "the first data record (at byte %lld, for NCOEFF %lld) covers %.9g to "
                    "%.9g, not %.9g to %.9g: NCOEFF does not match the file or the dates "
                    "are inconsistent",
                    static_cast<long long>(2 * recl), static_cast<long long>(nc), a, b, e.start,
                    e.start + e.step);
    return 0;
}

// NCOEFF with the triples of groups 14 and 15 (read into extra), which
// follow the names of constants 401 on; 0 when they are absent, unusable
// or empty.
int ncoeff_with_extra(Ephem &e, int64_t extra_off, Group extra[2], int64_t &nc1, std::string &msg) {
    nc1 = 0;
    if (extra_off + EXTRA_TRIPLES_BYTES > e.file_size) return 0;
    unsigned char t[EXTRA_TRIPLES_BYTES];
    if (int rc = read_at(e, extra_off, t, sizeof t, msg)) return rc;
    for (int j = 0; j < 2; ++j) extra[j] = triple_at(t + TRIPLE_BYTES * j, e.swap);
    Group all[VELKAR_EPHEM_GROUPS];
    std::copy(e.g, e.g + 13, all);
    all[13] = extra[0];
    all[14] = extra[1];
    nc1 = ncoeff_of(all, VELKAR_EPHEM_GROUPS);
    if (nc1 && extra_off + EXTRA_TRIPLES_BYTES > 8 * nc1) nc1 = 0;  // triples must lie in record 1
    if (nc1 && (extra[0].n || extra[1].n) == 0) nc1 = 0;            // nothing extra: same as nc0
    return 0;
}

// NCOEFF without and with the triples of groups 14 and 15.  Older files
// hold zeros or padding there: the dates of the first data record tell
// which record length the file really has.
int choose_record_length(Ephem &e, int32_t ncon, std::string &msg) {
    const int64_t nc0 = ncoeff_of(e.g, 13);
    if (nc0 == 0) {
        std::string m;
        check_header(e, m);  // for its message about the bad triple
        if (!m.empty()) {
            msg = m;
            return VELKAR_EPHEM_E_FORMAT;
        }
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "the pointer table is invalid");
    }
    const int64_t extra_off = FIXED_HEADER + 6 * std::max<int64_t>(0, ncon - NAMES_IN_FIXED_PART);
    Group extra[2];
    int64_t nc1 = 0;
    if (int rc = ncoeff_with_extra(e, extra_off, extra, nc1, msg)) return rc;
    std::string m0;
    if (nc1 && first_record_fits(e, ncon, extra_off, nc1, m0) == 0) {
        e.g[13] = extra[0];
        e.g[14] = extra[1];
        e.ncoeff = static_cast<int>(nc1);
        return 0;
    }
    std::string m1;
    if (int rc = first_record_fits(e, ncon, extra_off, nc0, m1)) {
        msg = m1;
        return rc;
    }
    e.ncoeff = static_cast<int>(nc0);
    return 0;
}

// Constants: names (the first 400 in the fixed part of record 1, the rest
// after it) and values (record 2).
int read_constants(Ephem &e, const std::vector<unsigned char> &h, int32_t ncon, int64_t recl,
                   std::string &msg) {
    if (8 * static_cast<int64_t>(ncon) > recl)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "NCON %d constants do not fit record 2 of %lld bytes", ncon,
                    static_cast<long long>(recl));
    std::vector<unsigned char> r2(8 * static_cast<size_t>(ncon));
    std::vector<unsigned char> names2(NAME_LENGTH *
                                      static_cast<size_t>(std::max(0, ncon - NAMES_IN_FIXED_PART)));
    if (!names2.empty())
        if (int rc = read_at(e, FIXED_HEADER, names2.data(), names2.size(), msg)) return rc;
    if (!r2.empty())
        if (int rc = read_at(e, recl, r2.data(), r2.size(), msg)) return rc;
    e.names.resize(static_cast<size_t>(ncon));
    e.values.resize(static_cast<size_t>(ncon));
    for (int32_t i = 0; i < ncon; ++i) {
        const unsigned char *p = i < NAMES_IN_FIXED_PART
                                     ? &h[NAMES_AT + NAME_LENGTH * i]
                                     : &names2[NAME_LENGTH * (i - NAMES_IN_FIXED_PART)];
        std::string nm = trim(reinterpret_cast<const char *>(p), NAME_LENGTH);
        nm.erase(std::remove(nm.begin(), nm.end(), ' '), nm.end());
        e.names[i] = nm;
        e.values[i] = get_f64(&r2[8 * i], e.swap);
    }
    return 0;
}

// Some writers leave AU or EMRAT zero in record 1; the constants hold
// them.  Otherwise the header's copy must be the table's value: a damaged
// copy would scale every distance (AU) or misplace the Earth (EMRAT)
// without any other sign.
int reconcile_au_emrat(Ephem &e, std::string &msg) {
    for (size_t i = 0; i < e.names.size(); ++i) {
        const bool au = e.names[i] == "AU", em = e.names[i] == "EMRAT";
        if (!au && !em) continue;
        double &h = au ? e.au : e.emrat;
        const double t = e.values[i];
        if (!(h > 0.0)) {
            h = t;
        } else if (!(std::fabs(h - t) <= 4.0 * 2.220446049250313e-16 * std::fabs(t))) {
            // As few digits as show the difference.
            int digits = 15;
            while (digits < 17 && strprintf("%.*g", digits, h) == strprintf("%.*g", digits, t))
                ++digits;
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                        "the header's %s %.*g disagrees with the constant %s = %.*g of the "
                        "file's table",
                        au ? "AU" : "EMRAT", digits, h, au ? "AU" : "EMRAT", digits, t);
        }
    }
    return 0;
}

// The file's length against the span, and the last record's dates.
int check_data_records(Ephem &e, int64_t recl, std::string &msg) {
    const int64_t need = (2 + e.nrec) * recl;
    if (e.file_size < need)
        return fail(msg, VELKAR_EPHEM_E_TRUNCATED, e,
                    "truncated: %lld bytes, the header asks for %lld (2 header records and "
                    "%lld data records of %lld bytes)",
                    static_cast<long long>(e.file_size), static_cast<long long>(need),
                    static_cast<long long>(e.nrec), static_cast<long long>(recl));
    // Bytes short of a record after the last are padding; a whole record
    // more than the span announces means a damaged end date (or start
    // date), which would silently drop records.
    if (e.file_size - need >= recl) {
        const int64_t held = e.file_size / recl - 2;
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "the header's span JD %.9g to %.9g announces %lld records, but the file "
                    "holds %lld: its dates do not agree with the record count",
                    e.start, e.end, static_cast<long long>(e.nrec), static_cast<long long>(held));
    }
    // The last record must carry the last dates (catches a wrong NCOEFF
    // that the first record cannot show, and a wrong span).
    unsigned char d[16];
    if (int rc = read_at(e, (1 + e.nrec) * recl, d, 16, msg)) return rc;
    const double a = get_f64(d, e.swap), b = get_f64(d + 8, e.swap);
    if (!(std::fabs(a - (e.end - e.step)) <= 1e-6 && std::fabs(b - e.end) <= 1e-6))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "the last data record covers %.9g to %.9g, not %.9g to %.9g: the records "
                    "are not contiguous or NCOEFF %d does not match the file",
                    a, b, e.end - e.step, e.end, e.ncoeff);
    return 0;
}

}  // namespace

int open_binary(Ephem &e, std::string &msg) {
    std::vector<unsigned char> h;
    int32_t ncon = 0;
    if (int rc = read_fixed_header(e, h, ncon, msg)) return rc;
    if (!std::isfinite(e.start) || !std::isfinite(e.end) || !(e.step > 0.0) || !(e.end > e.start) ||
        !std::isfinite(e.step))
        return check_header(e, msg);
    if (int rc = choose_record_length(e, ncon, msg)) return rc;
    const int64_t recl = 8 * static_cast<int64_t>(e.ncoeff);
    if (int rc = read_constants(e, h, ncon, recl, msg)) return rc;
    if (int rc = reconcile_au_emrat(e, msg)) return rc;
    if (int rc = check_header(e, msg)) return rc;
    return check_data_records(e, recl, msg);
}

int read_binary_record(Ephem &e, int64_t k, double *out, std::string &msg) {
    const size_t n = static_cast<size_t>(e.ncoeff);
    const int64_t recl = 8 * static_cast<int64_t>(n);
    if (int rc = read_at(e, (2 + k) * recl, out, 8 * n, msg)) return rc;
    if (e.swap) swap_words(out, n);
    return 0;
}

int read_binary_records(Ephem &e, int64_t k, int64_t count, double *out, std::string &msg) {
    const size_t n = static_cast<size_t>(e.ncoeff) * static_cast<size_t>(count);
    const int64_t recl = 8 * static_cast<int64_t>(e.ncoeff);
    if (int rc = read_at(e, (2 + k) * recl, out, 8 * n, msg)) return rc;
    if (e.swap) swap_words(out, n);
    return 0;
}

}  // namespace velkar::ephem
