// JPL DE binary files: header records 1 and 2, then data records of
// NCOEFF doubles, in the byte order of the machine that wrote them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ephem.h"

namespace velkar::ephem {

namespace {

constexpr int64_t FIXED_HEADER = 2856;  // record 1 up to the names beyond 400

// Whether record 1 read in this byte order looks like a DE header.  A DE
// number of 0 (the files this loader writes from an SPK, whose DE number
// is unknown) reads as 0 in both orders: the days per record then tell
// (32.0 swapped is a denormal).
bool plausible(const unsigned char *h, bool swap) {
    const int32_t de = get_i32(h + 2840, swap);
    const int32_t ncon = get_i32(h + 2676, swap);
    if (!(de >= 0 && de <= 10000 && ncon >= 0 && ncon <= MAX_CONSTANTS)) return false;
    if (de > 0) return true;
    const double step = get_f64(h + 2668, swap);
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

}  // namespace

int open_binary(Ephem &e, std::string &msg) {
    if (e.file_size < FIXED_HEADER)
        return fail(msg, VELKAR_EPHEM_E_TRUNCATED, e,
                    "truncated: %lld bytes, shorter than a JPL DE header record",
                    static_cast<long long>(e.file_size));
    std::vector<unsigned char> h(FIXED_HEADER);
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
    e.denum = get_i32(&h[2840], sw);
    const int32_t ncon = get_i32(&h[2676], sw);
    e.start = get_f64(&h[2652], sw);
    e.end = get_f64(&h[2660], sw);
    e.step = get_f64(&h[2668], sw);
    e.au = get_f64(&h[2680], sw);
    e.emrat = get_f64(&h[2688], sw);
    for (int k = 0; k < 12; ++k) {
        e.g[k].first = get_i32(&h[2696 + 12 * k], sw);
        e.g[k].n = get_i32(&h[2700 + 12 * k], sw);
        e.g[k].s = get_i32(&h[2704 + 12 * k], sw);
    }
    e.g[12].first = get_i32(&h[2844], sw);
    e.g[12].n = get_i32(&h[2848], sw);
    e.g[12].s = get_i32(&h[2852], sw);
    {
        std::string t;
        for (int line = 0; line < 3; ++line) {
            std::string l = trim(reinterpret_cast<const char *>(&h[84 * line]), 84);
            if (line) t += '\n';
            t += l;
        }
        e.title = t;
    }

    if (!std::isfinite(e.start) || !std::isfinite(e.end) || !(e.step > 0.0) || !(e.end > e.start) ||
        !std::isfinite(e.step))
        return check_header(e, msg);

    // NCOEFF without and with the triples of groups 14 and 15, which follow
    // the names of constants 401 on.  Older files hold zeros or padding
    // there: the dates of the first data record tell which record length
    // the file really has.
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
    const int64_t extra_off = FIXED_HEADER + 6 * std::max<int64_t>(0, ncon - 400);
    Group extra[2];
    int64_t nc1 = 0;
    if (extra_off + 24 <= e.file_size) {
        unsigned char t[24];
        if (int rc = read_at(e, extra_off, t, 24, msg)) return rc;
        for (int j = 0; j < 2; ++j) {
            extra[j].first = get_i32(t + 12 * j, sw);
            extra[j].n = get_i32(t + 12 * j + 4, sw);
            extra[j].s = get_i32(t + 12 * j + 8, sw);
        }
        Group all[VELKAR_EPHEM_GROUPS];
        std::copy(e.g, e.g + 13, all);
        all[13] = extra[0];
        all[14] = extra[1];
        nc1 = ncoeff_of(all, VELKAR_EPHEM_GROUPS);
        if (nc1 && extra_off + 24 > 8 * nc1) nc1 = 0;         // triples must lie in record 1
        if (nc1 && (extra[0].n || extra[1].n) == 0) nc1 = 0;  // nothing extra: same as nc0
    }
    auto first_record_fits = [&](int64_t nc, std::string &m) -> int {
        const int64_t recl = 8 * nc;
        if (extra_off > recl && ncon > 400)
            return fail(m, VELKAR_EPHEM_E_FORMAT, e,
                        "NCON %d constant names do not fit a record of %lld doubles", ncon,
                        static_cast<long long>(nc));
        unsigned char d[16];
        if (int rc = read_at(e, 2 * recl, d, 16, m)) return rc;
        const double a = get_f64(d, sw), b = get_f64(d + 8, sw);
        if (!(std::fabs(a - e.start) <= 1e-6 && std::fabs(b - (e.start + e.step)) <= 1e-6))
            return fail(m, VELKAR_EPHEM_E_FORMAT, e,
                        "the first data record (at byte %lld, for NCOEFF %lld) covers %.9g to "
                        "%.9g, not %.9g to %.9g: NCOEFF does not match the file or the dates "
                        "are inconsistent",
                        static_cast<long long>(2 * recl), static_cast<long long>(nc), a, b, e.start,
                        e.start + e.step);
        return 0;
    };
    std::string m0;
    int rc = VELKAR_EPHEM_E_FORMAT;
    if (nc1) {
        rc = first_record_fits(nc1, m0);
        if (rc == 0) {
            e.g[13] = extra[0];
            e.g[14] = extra[1];
            e.ncoeff = static_cast<int>(nc1);
        }
    }
    if (rc) {
        std::string m1;
        rc = first_record_fits(nc0, m1);
        if (rc) {
            msg = m1;
            return rc;
        }
        e.ncoeff = static_cast<int>(nc0);
    }
    const int64_t recl = 8 * static_cast<int64_t>(e.ncoeff);

    // Constants: names (first 400 in the fixed part, the rest after it) and
    // values (record 2).
    if (8 * static_cast<int64_t>(ncon) > recl)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "NCON %d constants do not fit record 2 of %lld bytes", ncon,
                    static_cast<long long>(recl));
    std::vector<unsigned char> r2(8 * static_cast<size_t>(ncon));
    std::vector<unsigned char> names2(static_cast<size_t>(6 * std::max(0, ncon - 400)));
    if (!names2.empty())
        if ((rc = read_at(e, FIXED_HEADER, names2.data(), names2.size(), msg))) return rc;
    if (!r2.empty())
        if ((rc = read_at(e, recl, r2.data(), r2.size(), msg))) return rc;
    e.names.resize(static_cast<size_t>(ncon));
    e.values.resize(static_cast<size_t>(ncon));
    for (int32_t i = 0; i < ncon; ++i) {
        const unsigned char *p = i < 400 ? &h[252 + 6 * i] : &names2[6 * (i - 400)];
        std::string nm = trim(reinterpret_cast<const char *>(p), 6);
        nm.erase(std::remove(nm.begin(), nm.end(), ' '), nm.end());
        e.names[i] = nm;
        e.values[i] = get_f64(&r2[8 * i], sw);
    }
    // Some writers leave AU or EMRAT zero in record 1; the constants hold
    // them.  Otherwise the header's copy must be the table's value: a
    // damaged copy would scale every distance (AU) or misplace the Earth
    // (EMRAT) without any other sign.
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

    if ((rc = check_header(e, msg))) return rc;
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
    if ((rc = read_at(e, (1 + e.nrec) * recl, d, 16, msg))) return rc;
    const double a = get_f64(d, sw), b = get_f64(d + 8, sw);
    if (!(std::fabs(a - (e.end - e.step)) <= 1e-6 && std::fabs(b - e.end) <= 1e-6))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "the last data record covers %.9g to %.9g, not %.9g to %.9g: the records "
                    "are not contiguous or NCOEFF %d does not match the file",
                    a, b, e.end - e.step, e.end, e.ncoeff);
    return 0;
}

int read_binary_record(Ephem &e, int64_t k, double *out, std::string &msg) {
    const size_t n = static_cast<size_t>(e.ncoeff);
    const int64_t recl = 8 * static_cast<int64_t>(n);
    if (int rc = read_at(e, (2 + k) * recl, out, 8 * n, msg)) return rc;
    if (e.swap) {
        for (size_t i = 0; i < n; ++i) {
            uint64_t u;
            std::memcpy(&u, out + i, 8);
            u = bswap64(u);
            std::memcpy(out + i, &u, 8);
        }
    }
    return 0;
}

}  // namespace velkar::ephem
