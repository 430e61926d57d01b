// JPL's ASCII form: a header file (header.NNN: KSIZE and NCOEFF, then
// groups 1010 title, 1030 span, 1040 constant names, 1041 constant values,
// 1050 pointer triples, 1070 end) and data files of numbered blocks, each
// a line "block NCOEFF" and then NCOEFF numbers, three a line, in Fortran
// notation with D exponents.  JPL's data files (ascpYYYY.NNN) each cover
// some years, and consecutive files repeat their boundary record.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "ephem.h"

namespace velkar::ephem {

namespace {

constexpr int64_t MAX_HEADER_BYTES = 1 << 20;
// A data file is read whole when its records are wanted.
constexpr int64_t MAX_DATA_BYTES = int64_t{1} << 31;

// Text read from a file with positioned reads: the whole file, or only
// its first or last bytes.  The file must be a regular one (see
// open_regular); a file that shrinks while it is read is refused.
struct Text {
    std::vector<char> buf;
    const char *p = nullptr;
    size_t n = 0;
    int64_t file_size = 0;
    enum Part { WHOLE, HEAD, TAIL };
    int load(const std::string &path, Part part, int64_t limit, std::string &err) {
        const int fd = open_regular(path, file_size, err);
        if (fd < 0) return VELKAR_EPHEM_E_IO;
        int64_t len = file_size, off = 0;
        if (part != WHOLE && len > limit) {
            len = limit;
            if (part == TAIL) off = file_size - limit;
        }
        int rc = 0;
        if (part == WHOLE && len > limit) {
            err = path + ": " +
                  strprintf("%lld bytes, more than the %lld a file of this kind may hold",
                            static_cast<long long>(len), static_cast<long long>(limit));
            rc = VELKAR_EPHEM_E_FORMAT;
        } else {
            try {
                buf.resize(static_cast<size_t>(len));
            } catch (const std::bad_alloc &) {
                ::close(fd);
                err = path + ": out of memory";
                return VELKAR_EPHEM_E_MEMORY;
            }
            rc = pread_exact(fd, path, off, buf.data(), buf.size(), err);
        }
        ::close(fd);
        p = buf.data();
        n = buf.size();
        return rc;
    }
};

// A cursor over lines of text.
struct Lines {
    const char *p, *end;
    int64_t number = 0;  // of the line last returned, from 1
    bool next(const char *&b, const char *&e) {
        if (p >= end) return false;
        b = p;
        const void *nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
        e = nl ? static_cast<const char *>(nl) : end;
        p = nl ? e + 1 : end;
        if (e > b && e[-1] == '\r') --e;
        ++number;
        return true;
    }
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Next whitespace-separated token of [b, e).
bool token(const char *&b, const char *e, std::string &tok) {
    while (b < e && is_space(*b)) ++b;
    if (b >= e) return false;
    const char *s = b;
    while (b < e && !is_space(*b)) ++b;
    tok.assign(s, b);
    return true;
}

// A number in Fortran notation (D or E exponent), independent of the locale.
bool parse_number(std::string tok, double &v) {
    for (char &c : tok)
        if (c == 'D' || c == 'd') c = 'e';
    const char *b = tok.data(), *e = tok.data() + tok.size();
    if (b < e && *b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

bool parse_int(const std::string &tok, int64_t &v) {
    auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v);
    return r.ec == std::errc() && r.ptr == tok.data() + tok.size();
}

// A block header line: exactly two integers.
bool block_header(const char *b, const char *e, int64_t &block, int64_t &ncoeff) {
    std::string t1, t2, t3;
    if (!token(b, e, t1) || !token(b, e, t2) || token(b, e, t3)) return false;
    return parse_int(t1, block) && parse_int(t2, ncoeff);
}

std::string folder_of(const std::string &path) {
    size_t s = path.find_last_of('/');
    return s == std::string::npos ? "." : path.substr(0, s);
}

std::string base_of(const std::string &path) {
    size_t s = path.find_last_of('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

// "405" of "header.405", "ascp1950.405" or "header.430_572".
std::string de_suffix(const std::string &name) {
    size_t d = name.find('.');
    if (d == std::string::npos) return "";
    std::string s = name.substr(d + 1);
    size_t u = s.find('_');
    return u == std::string::npos ? s : s.substr(0, u);
}

// The groups of a header file.
constexpr int GROUP_TITLE = 1010;
constexpr int GROUP_SPAN = 1030;
constexpr int GROUP_CONSTANT_NAMES = 1040;
constexpr int GROUP_CONSTANT_VALUES = 1041;
constexpr int GROUP_POINTERS = 1050;
constexpr int GROUP_END = 1070;
constexpr int HEADER_GROUPS[] = {GROUP_TITLE,           GROUP_SPAN,     GROUP_CONSTANT_NAMES,
                                 GROUP_CONSTANT_VALUES, GROUP_POINTERS, GROUP_END};
constexpr int HEADER_GROUP_COUNT = sizeof HEADER_GROUPS / sizeof HEADER_GROUPS[0];
// Group 1050 holds three rows (first coefficient, coefficients per
// component, sub-intervals) of 13 to 15 columns.
constexpr size_t MAX_POINTER_VALUES = 45;
constexpr size_t TITLE_LINES = 3;

// The header's lines as read, token by token, before any is interpreted.
struct HeaderText {
    bool seen[HEADER_GROUP_COUNT] = {false};
    int64_t ncon = -1;  // announced by group 1040; -1 until read
    std::vector<std::string> title, span, names, values, pointers;
};

// A cursor over the lines of a header or data file and the message of a
// fault, which names the line last read.
struct LineReader {
    const std::string &path;
    Lines lines;
    std::string &msg;
    int bad(const char *what) {
        msg = path + ": " + strprintf("line %lld: %s", static_cast<long long>(lines.number), what);
        return VELKAR_EPHEM_E_FORMAT;
    }
};

int header_group_index(int group) {
    for (int i = 0; i < HEADER_GROUP_COUNT; ++i)
        if (HEADER_GROUPS[i] == group) return i;
    return -1;
}

// The first line: "KSIZE= n NCOEFF= n".
int read_sizes(LineReader &r, Ephem &e) {
    const char *b, *en;
    if (!r.lines.next(b, en)) return r.bad("empty header");
    const std::string line(b, en);
    const size_t k = line.find("NCOEFF=");
    if (line.find("KSIZE=") == std::string::npos || k == std::string::npos)
        return r.bad("not a JPL ephemeris header (no KSIZE= NCOEFF= line)");
    const char *q = line.c_str() + k + std::strlen("NCOEFF=");
    const char *qe = line.c_str() + line.size();
    std::string tok;
    int64_t nc = 0;
    if (!token(q, qe, tok) || !parse_int(tok, nc) || nc < 3 || nc > MAX_COEFFS)
        return r.bad("invalid NCOEFF");
    e.ncoeff = static_cast<int>(nc);
    return 0;
}

// One line of group 1040: the count of constants, then their names.
int take_constant_names(LineReader &r, const char *q, const char *qe, HeaderText &h) {
    std::string tok;
    while (token(q, qe, tok)) {
        if (h.ncon < 0) {
            if (!parse_int(tok, h.ncon) || h.ncon < 0 || h.ncon > MAX_CONSTANTS)
                return r.bad("invalid number of constants");
        } else {
            if (static_cast<int64_t>(h.names.size()) >= h.ncon)
                return r.bad("more constant names than announced");
            h.names.push_back(tok);
        }
    }
    return 0;
}

// The tokens of line [q, qe) appended to out, at most limit of them.
int take_tokens(LineReader &r, const char *q, const char *qe, std::vector<std::string> &out,
                size_t limit, const char *too_many) {
    std::string tok;
    while (token(q, qe, tok)) {
        if (out.size() >= limit) return r.bad(too_many);
        out.push_back(tok);
    }
    return 0;
}

// One line inside group `group`.
int take_group_line(LineReader &r, int group, const std::string &line, HeaderText &h) {
    const char *q = line.c_str(), *qe = q + line.size();
    switch (group) {
        case GROUP_TITLE: {
            const size_t text = line.find_first_not_of(" \t");
            if (text != std::string::npos && h.title.size() < TITLE_LINES)
                h.title.push_back(line.substr(text));
            return 0;
        }
        case GROUP_SPAN:
            return take_tokens(r, q, qe, h.span, SIZE_MAX, "");
        case GROUP_CONSTANT_NAMES:
            return take_constant_names(r, q, qe, h);
        case GROUP_CONSTANT_VALUES:
            // The count and then the values.
            return take_tokens(r, q, qe, h.values, static_cast<size_t>(MAX_CONSTANTS) + 1,
                               "too many constant values");
        case GROUP_POINTERS:
            return take_tokens(r, q, qe, h.pointers, MAX_POINTER_VALUES, "too many pointer values");
        default:  // other groups are skipped
            return 0;
    }
}

// The lines after the first up to group 1070 (or the end), sorted into
// their groups.
int read_groups(LineReader &r, HeaderText &h) {
    const char *b, *en;
    int group = 0;
    while (r.lines.next(b, en)) {
        const std::string line(b, en);
        const char *q = line.c_str(), *qe = q + line.size();
        std::string t1, t2;
        if (token(q, qe, t1) && t1 == "GROUP") {
            int64_t g = 0;
            if (!token(q, qe, t2) || !parse_int(t2, g)) return r.bad("invalid GROUP line");
            group = (g >= 0 && g < 100000) ? static_cast<int>(g) : -1;
            const int idx = header_group_index(group);
            if (idx < 0) continue;
            if (h.seen[idx]) return r.bad("group given twice");
            h.seen[idx] = true;
            if (group == GROUP_END) break;
            continue;
        }
        if (int rc = take_group_line(r, group, line, h)) return rc;
    }
    if (!h.seen[header_group_index(GROUP_SPAN)] || !h.seen[header_group_index(GROUP_POINTERS)])
        return r.bad("group 1030 (span) or 1050 (pointers) missing");
    return 0;
}

// Group 1030: start, end and step in days.
int set_span(LineReader &r, const HeaderText &h, Ephem &e) {
    double ss[3];
    if (h.span.size() != 3) return r.bad("group 1030 does not hold start, end and step");
    for (int i = 0; i < 3; ++i)
        if (!parse_number(h.span[static_cast<size_t>(i)], ss[i]))
            return r.bad("group 1030: invalid number");
    e.start = ss[0];
    e.end = ss[1];
    e.step = ss[2];
    return 0;
}

// Group 1050: three lines of 13 (older) or 15 (newer files) columns.
int set_pointers(LineReader &r, const HeaderText &h, Ephem &e) {
    const size_t cols = h.pointers.size() / 3;
    if (h.pointers.size() % 3 != 0 || (cols != 13 && cols != 14 && cols != 15))
        return r.bad("group 1050 does not hold 3 rows of 13 to 15 pointers");
    int32_t ipt[3][15] = {{0}};
    for (size_t row = 0; row < 3; ++row)
        for (size_t c = 0; c < cols; ++c) {
            int64_t v;
            if (!parse_int(h.pointers[row * cols + c], v) || v < -1000000 || v > 1000000)
                return r.bad("group 1050: invalid pointer");
            ipt[row][c] = static_cast<int32_t>(v);
        }
    for (size_t c = 0; c < cols; ++c) {
        e.g[c].first = ipt[0][c];
        e.g[c].n = ipt[1][c];
        e.g[c].s = ipt[2][c];
    }
    return 0;
}

// Groups 1040 and 1041: the names, then the count and the values.
int set_constants(LineReader &r, const HeaderText &h, Ephem &e) {
    const int64_t ncon = h.ncon < 0 ? 0 : h.ncon;
    if (static_cast<int64_t>(h.names.size()) != ncon)
        return r.bad("group 1040 holds fewer names than announced");
    if (!h.values.empty()) {
        int64_t n2 = -1;
        if (!parse_int(h.values[0], n2) || n2 != ncon)
            return r.bad("group 1041 does not announce as many values as group 1040 has names");
        if (static_cast<int64_t>(h.values.size()) - 1 < ncon)
            return r.bad("group 1041 holds fewer values than announced");
    } else if (ncon > 0) {
        return r.bad("group 1041 (constant values) missing");
    }
    e.names = h.names;
    e.values.resize(static_cast<size_t>(ncon));
    for (int64_t i = 0; i < ncon; ++i)
        if (!parse_number(h.values[static_cast<size_t>(i + 1)], e.values[static_cast<size_t>(i)]))
            return r.bad("group 1041: invalid number");
    return 0;
}

// The title lines, AU, EMRAT and the DE number (the DENUM constant, else
// the suffix of the header's name).
void set_description(const std::string &hpath, const HeaderText &h, Ephem &e) {
    e.title.clear();
    for (size_t i = 0; i < h.title.size(); ++i) {
        std::string t = h.title[i];
        t.erase(t.find_last_not_of(" \t") + 1);
        e.title += (i ? "\n" : "") + t;
    }
    for (size_t i = 0; i < e.names.size(); ++i) {
        if (e.names[i] == "AU") e.au = e.values[i];
        if (e.names[i] == "EMRAT") e.emrat = e.values[i];
        if (e.names[i] == "DENUM" && e.values[i] >= 1.0 && e.values[i] < 10000.0)
            e.denum = static_cast<int>(e.values[i]);
    }
    if (e.denum == 0) {
        int64_t d = 0;
        if (parse_int(de_suffix(base_of(hpath)), d) && d > 0 && d < 10000)
            e.denum = static_cast<int>(d);
    }
}

int parse_header(Ephem &e, const std::string &hpath, std::string &msg) {
    Text m;
    if (int rc = m.load(hpath, Text::WHOLE, MAX_HEADER_BYTES, msg)) return rc;
    LineReader r{hpath, Lines{m.p, m.p + m.n}, msg};
    HeaderText h;
    if (int rc = read_sizes(r, e)) return rc;
    if (int rc = read_groups(r, h)) return rc;
    if (int rc = set_span(r, h, e)) return rc;
    if (int rc = set_pointers(r, h, e)) return rc;
    if (int rc = set_constants(r, h, e)) return rc;
    set_description(hpath, h, e);
    return 0;
}

// The start date of the first block and the end date of the last block of
// a data file, reading its first and last blocks only.
int scan_data_file(Ephem &e, AsciiFile &f, std::string &msg) {
    // The first block from the file's head, the last from its tail: a
    // block is (NCOEFF + 2) / 3 + 1 lines of about 80 characters (up to
    // 256 are allowed here).
    const int64_t per_block = 1 + (e.ncoeff + 2) / 3;
    Text m;
    if (int rc = m.load(f.path, Text::HEAD, 256 * (per_block + 4), msg)) return rc;
    auto bad = [&](const char *what) {
        msg = f.path + ": " + what;
        return VELKAR_EPHEM_E_FORMAT;
    };
    auto dates_after = [&](const char *from, double &a, double &b2) -> bool {
        Lines L{from, m.p + m.n};
        const char *b, *en;
        std::string tok;
        int got = 0;
        double v[2];
        while (got < 2 && L.next(b, en))
            while (got < 2 && token(b, en, tok))
                if (!parse_number(tok, v[got++])) return false;
        if (got < 2) return false;
        a = v[0];
        b2 = v[1];
        return true;
    };
    Lines L{m.p, m.p + m.n};
    const char *b, *en;
    int64_t blk, nc;
    if (!L.next(b, en) || !block_header(b, en, blk, nc) || blk != 1)
        return bad("not an ephemeris data file (no block 1 header line)");
    if (nc != e.ncoeff) return bad("its blocks have another NCOEFF than the header");
    double a, z;
    if (!dates_after(L.p, a, z)) return bad("block 1: invalid dates");
    f.first_jd = a;
    if (int rc = m.load(f.path, Text::TAIL, 256 * (per_block + 4), msg)) return rc;
    // The last block header: search backwards for a line of two integers
    // whose second is NCOEFF.
    const char *p = m.p + m.n;
    const char *lastp = nullptr;
    int64_t lines_back = 0;  // lines with text after the last block header
    while (p > m.p && lines_back <= per_block + 2) {
        const char *le = p;
        const char *lb = le;
        while (lb > m.p && lb[-1] != '\n') --lb;
        if (block_header(lb, le, blk, nc) && nc == e.ncoeff) {
            lastp = le;
            break;
        }
        const char *q = lb;
        while (q < le && (is_space(*q))) ++q;
        if (q < le) ++lines_back;
        p = lb > m.p ? lb - 1 : m.p;
    }
    if (!lastp || lines_back < per_block - 1 || !dates_after(lastp, a, z))
        return bad("its last block cannot be found or is incomplete");
    f.last_jd = z;
    return 0;
}

}  // namespace

int open_ascii(Ephem &e, std::string &msg) {
    // The header and the data files: opening the header takes every data
    // file of the same DE number in its folder; opening a data file takes
    // that file and the header beside it.
    const std::string dir = folder_of(e.path);
    const std::string base = base_of(e.path);
    const std::string suffix = de_suffix(base);
    std::string header;
    std::vector<std::string> data;
    unsigned char head[8] = {0};
    const size_t n = static_cast<size_t>(std::min<int64_t>(8, e.file_size));
    if (int rc = read_at(e, 0, head, n, msg)) return rc;
    size_t i = 0;
    while (i < n && head[i] == ' ') ++i;
    const bool is_header = n - i >= 6 && std::memcmp(head + i, "KSIZE=", 6) == 0;
    std::vector<std::string> entries;
    if (DIR *d = ::opendir(dir.c_str())) {
        while (dirent *de = ::readdir(d)) entries.push_back(de->d_name);
        ::closedir(d);
    }
    std::sort(entries.begin(), entries.end());
    if (is_header) {
        header = e.path;
        for (const std::string &nm : entries)
            if (nm.rfind("asc", 0) == 0 && de_suffix(nm) == suffix && !suffix.empty())
                data.push_back(dir + "/" + nm);
        if (data.empty())
            return fail(msg, VELKAR_EPHEM_E_IO, e, "no data files (asc*.%s) beside the header",
                        suffix.c_str());
    } else {
        data.push_back(e.path);
        for (const std::string &nm : entries)
            if (nm.rfind("header.", 0) == 0 && de_suffix(nm) == suffix && !suffix.empty()) {
                header = dir + "/" + nm;
                break;
            }
        if (header.empty())
            return fail(msg, VELKAR_EPHEM_E_IO, e,
                        "an ASCII data file without its header (header.%s) beside it",
                        suffix.c_str());
    }
    e.ascii_header = header;
    if (int rc = parse_header(e, header, msg)) return rc;
    if (!std::isfinite(e.step) || !(e.step > 0.0))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "days per record %g is not positive", e.step);
    for (const std::string &p : data) {
        AsciiFile f;
        f.path = p;
        if (int rc = scan_data_file(e, f, msg)) return rc;
        e.ascii_files.push_back(f);
    }
    std::sort(e.ascii_files.begin(), e.ascii_files.end(),
              [](const AsciiFile &a, const AsciiFile &b) { return a.first_jd < b.first_jd; });
    // The span is what the data files cover, without gaps.
    const double hstart = e.start, hend = e.end;
    e.start = e.ascii_files.front().first_jd;
    e.end = e.ascii_files.front().last_jd;
    for (size_t k = 1; k < e.ascii_files.size(); ++k) {
        const AsciiFile &f = e.ascii_files[k];
        if (f.first_jd > e.end + 1e-6)
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                        "the data files leave a gap from %.9g to %.9g (%s)", e.end, f.first_jd,
                        f.path.c_str());
        e.end = std::max(e.end, f.last_jd);
    }
    if (e.start < hstart - 1e-6 || e.end > hend + 1e-6)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "the data files cover %.9g to %.9g, outside the header's span %.9g to %.9g",
                    e.start, e.end, hstart, hend);
    const int ncoeff = e.ncoeff;
    if (int rc = check_header(e, msg)) return rc;
    if (e.ncoeff != ncoeff)
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "NCOEFF %d does not match the pointers", ncoeff);
    return 0;
}

namespace {

// The last data file that holds the record starting at want (later files
// win where consecutive files overlap), or null.
const AsciiFile *file_holding(const Ephem &e, double want) {
    const AsciiFile *file = nullptr;
    for (const AsciiFile &f : e.ascii_files)
        if (f.first_jd <= want + 1e-6 && f.last_jd >= want + e.step - 1e-6) file = &f;
    return file;
}

// The whole text of file in e.text, kept for the next read (one file at a
// time).
int load_data_text(Ephem &e, const AsciiFile &file, std::string &msg) {
    if (e.text_path == file.path) return 0;
    Text t;
    e.text_path.clear();
    e.text.clear();
    if (int rc = t.load(file.path, Text::WHOLE, MAX_DATA_BYTES, msg)) return rc;
    e.text.swap(t.buf);
    e.text_path = file.path;
    return 0;
}

// The NCOEFF numbers of the block after its header line, into rec.
int read_block_values(LineReader &r, size_t nc, double *rec) {
    const char *b, *en;
    std::string tok;
    size_t got = 0;
    while (got < nc) {
        if (!r.lines.next(b, en)) return r.bad("the file ends inside a block");
        while (got < nc && token(b, en, tok))
            if (!parse_number(tok, rec[got++])) return r.bad("not a number");
    }
    return 0;
}

// Reads records from k on out of file (whose text is e.text), the first
// of them record k0 of out, until record k0 + count or the file's last;
// k is advanced past the records read.
int read_file_records(Ephem &e, const AsciiFile &file, double want, int64_t k0, int64_t count,
                      int64_t &k, std::vector<double> &out, std::string &msg) {
    const size_t nc = static_cast<size_t>(e.ncoeff);
    const int64_t lines_per_block = (e.ncoeff + 2) / 3;
    const int64_t first_block = whole_to_int64(std::round((want - file.first_jd) / e.step), -1) + 1;
    LineReader r{file.path, Lines{e.text.data(), e.text.data() + e.text.size()}, msg};
    const char *b, *en;
    for (int64_t blk = 1;; ++blk) {
        int64_t nb, ncb;
        if (!r.lines.next(b, en)) return r.bad("the file ends before the wanted block");
        if (!block_header(b, en, nb, ncb) || nb != blk || ncb != e.ncoeff)
            return r.bad("expected a block header line");
        if (blk < first_block) {
            for (int64_t j = 0; j < lines_per_block; ++j)
                if (!r.lines.next(b, en)) return r.bad("the file ends inside a block");
            continue;
        }
        double *rec = out.data() + static_cast<size_t>(k - k0) * nc;
        if (int rc = read_block_values(r, nc, rec)) return rc;
        ++k;
        if (k == k0 + count || rec[1] >= file.last_jd - 1e-6) return 0;
    }
}

}  // namespace

int read_ascii_records(Ephem &e, int64_t k0, int64_t count, std::vector<double> &out,
                       std::string &msg) {
    int64_t k = k0;
    while (k < k0 + count) {
        const double want = e.start + static_cast<double>(k) * e.step;
        const AsciiFile *file = file_holding(e, want);
        if (!file)
            return fail(msg, VELKAR_EPHEM_E_RANGE, e, "no data file holds the record at JD %.9g",
                        want);
        if (int rc = load_data_text(e, *file, msg)) return rc;
        if (int rc = read_file_records(e, *file, want, k0, count, k, out, msg)) return rc;
    }
    return 0;
}

}  // namespace velkar::ephem
