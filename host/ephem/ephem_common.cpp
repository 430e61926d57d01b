// The loader's public functions: opening, the checks shared by every
// format, building an image window and writing the binary form.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "ephem.h"
#include "host_files.h"

namespace velkar::ephem {

std::string strprintf(const char *fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

int fail(std::string &msg, int code, const Ephem &e, const char *fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    msg = e.path + ": " + buf;
    return code;
}

uint32_t bswap32(uint32_t v) { return __builtin_bswap32(v); }
uint64_t bswap64(uint64_t v) { return __builtin_bswap64(v); }

void swap_words(void *p, size_t n) {
    auto *bytes = static_cast<unsigned char *>(p);
    for (size_t i = 0; i < n; ++i) {
        uint64_t u;
        std::memcpy(&u, bytes + 8 * i, 8);
        u = bswap64(u);
        std::memcpy(bytes + 8 * i, &u, 8);
    }
}

double get_f64(const unsigned char *p, bool swap) {
    uint64_t u;
    std::memcpy(&u, p, 8);
    if (swap) u = bswap64(u);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

int32_t get_i32(const unsigned char *p, bool swap) {
    uint32_t u;
    std::memcpy(&u, p, 4);
    if (swap) u = bswap32(u);
    int32_t i;
    std::memcpy(&i, &u, 4);
    return i;
}

int pread_exact(int fd, const std::string &path, int64_t offset, void *buf, size_t n,
                std::string &msg) {
    auto *p = static_cast<unsigned char *>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(fd, p + done, n - done,
                            static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (r < 0) {
            if (errno == EINTR) continue;
            msg = path + ": read error: " + velkar::host::system_error(errno);
            return VELKAR_EPHEM_E_IO;
        }
        if (r == 0) {
            msg = path + ": " +
                  strprintf("truncated: the file ended at offset %lld (it shrank while in use?)",
                            static_cast<long long>(offset + static_cast<int64_t>(done)));
            return VELKAR_EPHEM_E_TRUNCATED;
        }
        done += static_cast<size_t>(r);
    }
    return 0;
}

int read_at(Ephem &e, int64_t offset, void *buf, size_t n, std::string &msg) {
    if (offset < 0 || offset > e.file_size || static_cast<int64_t>(n) > e.file_size - offset)
        return fail(msg, VELKAR_EPHEM_E_TRUNCATED, e,
                    "truncated: %zu bytes wanted at offset %lld, the file has %lld", n,
                    static_cast<long long>(offset), static_cast<long long>(e.file_size));
    return pread_exact(e.fd, e.path, offset, buf, n, msg);
}

const char *const GROUP_NAMES[VELKAR_EPHEM_GROUPS] = {"Mercury",
                                                      "Venus",
                                                      "Earth-Moon barycentre",
                                                      "Mars",
                                                      "Jupiter",
                                                      "Saturn",
                                                      "Uranus",
                                                      "Neptune",
                                                      "Pluto",
                                                      "Moon",
                                                      "Sun",
                                                      "nutations",
                                                      "librations",
                                                      "lunar mantle angular velocity",
                                                      "TT-TDB"};

namespace {

// The span: start, end and days per record, a whole number of records
// (which sets nrec and puts end on the record grid), records beginning at
// midnights, and AU and EMRAT.
int check_span(Ephem &e, std::string &msg) {
    if (!std::isfinite(e.start) || !std::isfinite(e.end) || !std::isfinite(e.step))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "start, end or step is not a number");
    if (!(e.step > 0.0))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "days per record %g is not positive", e.step);
    if (!(e.end > e.start))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "end date %.9g is not after start date %.9g",
                    e.end, e.start);
    const double q = (e.end - e.start) / e.step;
    if (!(q < static_cast<double>(MAX_RECORDS)))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "span %.9g to %.9g holds too many records",
                    e.start, e.end);
    const double nr = std::round(q);
    if (nr < 1.0 || std::fabs(q - nr) > 1e-9 * std::max(1.0, nr))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "span %.9g to %.9g is not a whole number of %g-day records", e.start, e.end,
                    e.step);
    e.nrec = static_cast<int64_t>(nr);
    // The records define what is covered: a header end date a hair off the
    // record grid is taken as the end of the last record, so that no image
    // claims a date its records do not hold.
    e.end = e.start + nr * e.step;
    // The evaluator splits a date at the midnight before it and finds the
    // record from there: records must begin at midnights and last whole
    // days, as in every JPL DE ephemeris, or dates would be served from a
    // neighbouring record.
    if (e.start - 0.5 != std::floor(e.start - 0.5) || e.step != std::floor(e.step))
        return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e,
                    "records begin at JD %.9g and last %.9g days: an image needs records that "
                    "begin at midnight and last whole days",
                    e.start, e.step);
    if (!(std::isfinite(e.au) && e.au > 0.0))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "AU %g is not a positive length", e.au);
    if (!(std::isfinite(e.emrat) && e.emrat > 0.0))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "Earth/Moon mass ratio %g is not positive",
                    e.emrat);
    return 0;
}

// The positions [lo[k], hi[k]] of group k in the record (0 when absent).
struct GroupExtents {
    int64_t lo[VELKAR_EPHEM_GROUPS], hi[VELKAR_EPHEM_GROUPS];
    int32_t size(const Ephem &e, int k) const {
        return e.g[k].n ? static_cast<int32_t>(hi[k] - lo[k] + 1) : 0;
    }
};

// The pointer table: every present group inside a bounded record, the
// groups not overlapping, the bodies present; sets NCOEFF when the format
// does not state it.
int check_pointers(Ephem &e, GroupExtents &x, std::string &msg) {
    int64_t ncoeff = 0;
    for (int k = 0; k < VELKAR_EPHEM_GROUPS; ++k) {
        Group &g = e.g[k];
        x.lo[k] = x.hi[k] = 0;
        if (g.n == 0) {
            if (k <= 10)
                return fail(msg, VELKAR_EPHEM_E_FORMAT, e, "the %s group is missing (N = 0)",
                            GROUP_NAMES[k]);
            g = Group();
            continue;
        }
        if (g.first < 3 || g.n < 0 || g.n > MAX_GROUP_COEFFS || g.s < 1 || g.s > MAX_SUB_INTERVALS)
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                        "pointer triple of group %d (%s) is invalid: (%d, %d, %d)", k + 1,
                        GROUP_NAMES[k], g.first, g.n, g.s);
        x.lo[k] = g.first;
        x.hi[k] = g.first - 1 + static_cast<int64_t>(g.n) * g.s * COMPONENTS[k];
        if (x.hi[k] > MAX_COEFFS)
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                        "group %d (%s) ends at position %lld, beyond any sound record", k + 1,
                        GROUP_NAMES[k], static_cast<long long>(x.hi[k]));
        ncoeff = std::max(ncoeff, x.hi[k]);
    }
    for (int a = 0; a < VELKAR_EPHEM_GROUPS; ++a)
        for (int b = a + 1; b < VELKAR_EPHEM_GROUPS; ++b)
            if (e.g[a].n && e.g[b].n && x.lo[a] <= x.hi[b] && x.lo[b] <= x.hi[a])
                return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                            "groups %d (%s) and %d (%s) overlap in the record", a + 1,
                            GROUP_NAMES[a], b + 1, GROUP_NAMES[b]);
    if (e.ncoeff == 0) {
        e.ncoeff = static_cast<int>(ncoeff);
    } else if (ncoeff > e.ncoeff) {
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "the pointers reach position %lld, beyond the record of %d doubles",
                    static_cast<long long>(ncoeff), e.ncoeff);
    }
    return 0;
}

// Image plan: dates at positions 1 and 2, then the bodies, then what fits
// of nutations and librations (nutations are left out first).
int plan_image(Ephem &e, const GroupExtents &x, std::string &msg) {
    int32_t pos = 3;
    for (int k = 0; k <= 10; ++k) {
        if (e.g[k].n > JPL_MAX_CHEB_TERMS)
            return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e,
                        "the %s group has %d coefficients per component, more than the %d "
                        "an image evaluates",
                        GROUP_NAMES[k], e.g[k].n, JPL_MAX_CHEB_TERMS);
        e.image_first[k] = pos;
        e.in_image[k] = true;
        pos += static_cast<int32_t>(x.hi[k] - x.lo[k] + 1);
    }
    if (pos - 1 > JPL_RECORD_DOUBLES)
        return fail(msg, VELKAR_EPHEM_E_UNSUPPORTED, e,
                    "the body groups need %d doubles per record, more than the %d of an "
                    "image record",
                    pos - 1, JPL_RECORD_DOUBLES);
    auto size = [&](int k) { return x.size(e, k); };
    auto usable = [&](int k) { return e.g[k].n > 0 && e.g[k].n <= JPL_MAX_CHEB_TERMS; };
    const int32_t room = JPL_RECORD_DOUBLES - (pos - 1);
    bool nut = usable(11), lib = usable(12);
    if (nut && lib && size(11) + size(12) > room) nut = false;  // nutations go first
    if (lib && size(12) > room) lib = false;
    if (!nut && usable(11) && !lib && size(11) <= room) nut = true;
    e.left_out.clear();
    if (nut) {
        e.image_first[11] = pos;
        e.in_image[11] = true;
        pos += size(11);
    }
    if (lib) {
        e.image_first[12] = pos;
        e.in_image[12] = true;
        pos += size(12);
    }
    for (int k = 11; k < VELKAR_EPHEM_GROUPS; ++k) {
        if (e.g[k].n == 0 || e.in_image[k]) continue;
        if (!e.left_out.empty()) e.left_out += ", ";
        e.left_out += GROUP_NAMES[k];
    }
    return 0;
}

}  // namespace

int check_header(Ephem &e, std::string &msg) {
    if (int rc = check_span(e, msg)) return rc;
    GroupExtents x;
    if (int rc = check_pointers(e, x, msg)) return rc;
    return plan_image(e, x, msg);
}

// Reads count records from k0 on (file layout) into out.
int read_records(Ephem &e, int64_t k0, int64_t count, std::vector<double> &out, std::string &msg) {
    const size_t n = static_cast<size_t>(e.ncoeff);
    try {
        out.resize(static_cast<size_t>(count) * n);
    } catch (const std::bad_alloc &) {
        return fail(msg, VELKAR_EPHEM_E_MEMORY, e, "out of memory");
    }
    if (e.format == VELKAR_EPHEM_DE_ASCII) return read_ascii_records(e, k0, count, out, msg);
    if (e.format == VELKAR_EPHEM_DE_BINARY)
        return read_binary_records(e, k0, count, out.data(), msg);
    for (int64_t i = 0; i < count; ++i) {
        double *rec = out.data() + static_cast<size_t>(i) * n;
        int rc = e.format == VELKAR_EPHEM_SPK ? read_spk_record(e, k0 + i, rec, msg)
                                              : read_binary_record(e, k0 + i, rec, msg);
        if (rc) return rc;
    }
    return 0;
}

// Checks the dates of record k (file layout) against the span and that
// every value is a number.
static int check_record(Ephem &e, int64_t k, const double *rec, std::string &msg) {
    const double want = e.start + static_cast<double>(k) * e.step;
    const double tol = 1e-6;
    if (!(std::fabs(rec[0] - want) <= tol) || !(std::fabs(rec[1] - (want + e.step)) <= tol))
        return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                    "record %lld covers %.9g to %.9g, expected %.9g to %.9g: the records "
                    "are not contiguous or NCOEFF %d does not fit the file",
                    static_cast<long long>(k + 1), rec[0], rec[1], want, want + e.step, e.ncoeff);
    for (int i = 2; i < e.ncoeff; ++i)
        if (!std::isfinite(rec[i]))
            return fail(msg, VELKAR_EPHEM_E_FORMAT, e,
                        "record %lld holds a value that is not a number at position %d",
                        static_cast<long long>(k + 1), i + 1);
    return 0;
}

}  // namespace velkar::ephem

using namespace velkar::ephem;

// ---- Writing files safely ------------------------------------------------

static std::string folder_of_path(const std::string &p) {
    const size_t s = p.find_last_of('/');
    if (s == std::string::npos) return ".";
    return s == 0 ? "/" : p.substr(0, s);
}

// The files an opened ephemeris reads: the one opened, and for the ASCII
// form its header and data files.
static std::vector<std::string> input_files(const Ephem &e) {
    std::vector<std::string> v{e.path};
    if (!e.ascii_header.empty()) v.push_back(e.ascii_header);
    for (const AsciiFile &f : e.ascii_files) v.push_back(f.path);
    return v;
}

// Checks the output path and creates a new temporary file beside it (same
// folder, so that the rename is atomic), with the permissions a new file
// gets (or those of the file it will replace).  target is resolved when it
// is a symbolic link.
static int prepare_output(const Ephem &e, std::string &target, int &fd, std::string &temp,
                          std::string &msg) {
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char *real = ::realpath(target.c_str(), nullptr);
        if (!real) {
            msg = target + ": a symbolic link that cannot be followed: " +
                  velkar::host::system_error(errno) + "; nothing written";
            return VELKAR_EPHEM_E_ARGUMENT;
        }
        target = real;
        std::free(real);
    }
    bool exists = false;
    mode_t mode = 0;
    if (::stat(target.c_str(), &st) == 0) {
        exists = true;
        if (!S_ISREG(st.st_mode)) {
            msg = target + ": not a regular file: it is " + file_kind(st.st_mode) +
                  "; nothing written";
            return VELKAR_EPHEM_E_ARGUMENT;
        }
        mode = st.st_mode & 07777;
        for (const std::string &in : input_files(e)) {
            struct stat si;
            if (::stat(in.c_str(), &si) == 0 && si.st_dev == st.st_dev && si.st_ino == st.st_ino) {
                msg = target + ": the same file as the input " + in +
                      " (same device and inode); nothing written";
                return VELKAR_EPHEM_E_ARGUMENT;
            }
        }
    } else if (errno != ENOENT) {
        msg = target + ": cannot stat: " + velkar::host::system_error(errno) + "; nothing written";
        return VELKAR_EPHEM_E_IO;
    }
    const std::string dir = folder_of_path(target);
    const std::string base = target.substr(target.find_last_of('/') + 1);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned long tag = (static_cast<unsigned long>(::getpid()) << 16) ^
                                  (static_cast<unsigned long>(++counter) * 2654435761u) ^
                                  static_cast<unsigned long>(std::clock());
        temp = dir + "/." + base + strprintf(".%08lx.tmp", tag & 0xffffffffUL);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            if (exists) (void)::fchmod(fd, mode);
            return 0;
        }
        if (errno != EEXIST) break;
    }
    msg = temp + ": cannot create a temporary file beside " + target + ": " +
          velkar::host::system_error(errno);
    return VELKAR_EPHEM_E_IO;
}

// Opens the written file as any file is opened and compares each of its
// records with the source's records k0 to k1.
static int verify_written(Ephem &e, const std::string &temp, int64_t k0, int64_t k1,
                          std::string &msg) {
    velkar_ephem *w = nullptr;
    char wm[1024];
    if (velkar_ephem_open(temp.c_str(), &w, wm, sizeof wm) != 0) {
        msg = std::string("the written file does not read back: ") + wm;
        return VELKAR_EPHEM_E_IO;
    }
    int rc = 0;
    Ephem &o = w->e;
    if (o.nrec != k1 - k0 || o.ncoeff != e.ncoeff) {
        msg = temp + strprintf(": reads back as %lld records of %d doubles, not %lld of %d",
                               static_cast<long long>(o.nrec), o.ncoeff,
                               static_cast<long long>(k1 - k0), e.ncoeff);
        rc = VELKAR_EPHEM_E_IO;
    }
    const size_t n = static_cast<size_t>(e.ncoeff);
    const int64_t chunk = std::max<int64_t>(1, (int64_t{1} << 21) / e.ncoeff);
    std::vector<double> a, b;
    for (int64_t k = k0; !rc && k < k1; k += chunk) {
        const int64_t cnt = std::min(chunk, k1 - k);
        if ((rc = read_records(e, k, cnt, a, msg))) break;
        if ((rc = read_records(o, k - k0, cnt, b, msg))) break;
        if (std::memcmp(a.data(), b.data(), 8 * n * static_cast<size_t>(cnt)) != 0) {
            msg = temp + ": a record reads back differently from what was written";
            rc = VELKAR_EPHEM_E_IO;
        }
    }
    velkar_ephem_close(w);
    return rc;
}

// Flushes the folder that holds path, so that a completed rename survives
// a crash.
static void sync_folder(const std::string &path) {
    const int d = ::open(folder_of_path(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        (void)::fsync(d);
        ::close(d);
    }
}

// A DAF file (an SPK) by its ID word.
static bool is_daf(const unsigned char *head, size_t n) {
    return n >= 8 && (std::memcmp(head, "DAF/SPK ", 8) == 0 ||
                      std::memcmp(head, "NAIF/DAF", 8) == 0 || std::memcmp(head, "DAF/", 4) == 0);
}

// The ASCII form: a header file begins with "KSIZE=", a data file with a
// line of two integers.  header tells the former.
static bool is_ascii(const unsigned char *head, size_t n, bool &header) {
    size_t i = 0;
    while (i < n && (head[i] == ' ' || head[i] == '\t')) ++i;
    header = n - i >= 6 && std::memcmp(head + i, "KSIZE=", 6) == 0;
    if (header) return true;
    if (i >= n || head[i] < '0' || head[i] > '9') return false;
    size_t j = i;
    while (j < n && head[j] >= '0' && head[j] <= '9') ++j;
    return j < n && head[j] == ' ';
}

// Opens e as an ASCII file; a file that is not an ASCII header but fails
// as a data file may be a binary file whose title begins with a number,
// and is opened as that when it reads as one (the ASCII reader's message
// is kept otherwise).
static int open_ascii_or_binary(Ephem &e, bool header, std::string &m) {
    e.format = VELKAR_EPHEM_DE_ASCII;
    int rc = open_ascii(e, m);
    if (!rc || header) return rc;
    Ephem b;
    b.path = e.path;
    b.fd = e.fd;
    b.file_size = e.file_size;
    b.format = VELKAR_EPHEM_DE_BINARY;
    std::string mb;
    const bool binary = open_binary(b, mb) == 0;
    b.fd = -1;  // the file stays e's, whichever way this went
    if (binary) {
        const int fd = e.fd;
        e = std::move(b);
        e.fd = fd;
        rc = 0;
    }
    return rc;
}

// Reads the header of the opened file e.fd in the format its first bytes
// tell.
static int open_by_content(Ephem &e, std::string &m) {
    if (e.file_size == 0) return fail(m, VELKAR_EPHEM_E_TRUNCATED, e, "the file is empty");
    unsigned char head[16] = {0};
    const size_t n = static_cast<size_t>(std::min<int64_t>(e.file_size, sizeof head));
    if (int rc = read_at(e, 0, head, n, m)) return rc;
    if (is_daf(head, n)) {
        e.format = VELKAR_EPHEM_SPK;
        return open_spk(e, m);
    }
    bool header = false;
    if (is_ascii(head, n, header)) return open_ascii_or_binary(e, header, m);
    e.format = VELKAR_EPHEM_DE_BINARY;
    return open_binary(e, m);
}

// The records k0 to k1 (one past the last) that hold start_jd to end_jd,
// or all of them when both are 0.
static int records_to_write(Ephem &e, double start_jd, double end_jd, int64_t &k0, int64_t &k1,
                            std::string &m) {
    k0 = 0;
    k1 = e.nrec;
    if (start_jd == 0.0 && end_jd == 0.0) return 0;
    if (!(start_jd >= e.start && end_jd <= e.end && start_jd < end_jd))
        return fail(m, VELKAR_EPHEM_E_RANGE, e, "dates %.9g to %.9g outside the span %.9g to %.9g",
                    start_jd, end_jd, e.start, e.end);
    k0 = whole_to_int64(std::floor((start_jd - e.start) / e.step), 0);
    k1 = whole_to_int64(std::ceil((end_jd - e.start) / e.step), e.nrec);
    k0 = std::max<int64_t>(0, std::min(k0, e.nrec - 1));
    k1 = std::max(k0 + 1, std::min(k1, e.nrec));
    return 0;
}

// The title's first three lines, each cut to a line of record 1.
static void put_title(const std::string &title, unsigned char *r1) {
    using namespace de_binary;
    std::string t(3 * TITLE_LINE, ' ');
    size_t line = 0, col = 0;
    for (char c : title) {
        if (c == '\n') {
            if (++line == 3) break;
            col = 0;
        } else if (col < TITLE_LINE) {
            t[line * TITLE_LINE + col++] = c;
        }
    }
    std::memcpy(r1 + TITLE_AT, t.data(), t.size());
}

// Records 1 and 2 of the binary form (native byte order) for records k0
// to k1 of e: the header and the constants' values.
static int header_records(const Ephem &e, int64_t k0, int64_t k1, std::vector<unsigned char> &r1,
                          std::vector<unsigned char> &r2, std::string &m) {
    using namespace de_binary;
    const size_t recl = 8 * static_cast<size_t>(e.ncoeff);
    const int64_t ncon = static_cast<int64_t>(e.values.size());
    const size_t extra = ncon > NAMES_IN_FIXED_PART
                             ? NAME_LENGTH * static_cast<size_t>(ncon - NAMES_IN_FIXED_PART)
                             : 0;
    if (FIXED_HEADER + extra + EXTRA_TRIPLES_BYTES > recl || static_cast<size_t>(8 * ncon) > recl)
        return fail(m, VELKAR_EPHEM_E_UNSUPPORTED, e,
                    "a record of %d doubles cannot hold the header of %lld constants", e.ncoeff,
                    static_cast<long long>(ncon));
    r1.assign(recl, 0);
    r2.assign(recl, 0);
    put_title(e.title, r1.data());
    std::memset(r1.data() + NAMES_AT, ' ', NAME_LENGTH * NAMES_IN_FIXED_PART);
    for (int64_t i = 0; i < ncon; ++i) {
        std::string nm = i < static_cast<int64_t>(e.names.size()) ? e.names[i] : "";
        nm.resize(NAME_LENGTH, ' ');
        const size_t off = i < NAMES_IN_FIXED_PART
                               ? NAMES_AT + NAME_LENGTH * i
                               : FIXED_HEADER + NAME_LENGTH * (i - NAMES_IN_FIXED_PART);
        std::memcpy(r1.data() + off, nm.data(), NAME_LENGTH);
    }
    const double ss[3] = {e.start + k0 * e.step, e.start + k1 * e.step, e.step};
    std::memcpy(r1.data() + START_AT, ss, 24);
    const int32_t nc = static_cast<int32_t>(ncon);
    std::memcpy(r1.data() + NCON_AT, &nc, 4);
    std::memcpy(r1.data() + AU_AT, &e.au, 8);
    std::memcpy(r1.data() + EMRAT_AT, &e.emrat, 8);
    for (int k = 0; k < 12; ++k)
        std::memcpy(r1.data() + POINTERS_AT + TRIPLE_BYTES * k, &e.g[k], TRIPLE_BYTES);
    const int32_t de = e.denum;
    std::memcpy(r1.data() + DENUM_AT, &de, 4);
    std::memcpy(r1.data() + LIBRATIONS_AT, &e.g[12], TRIPLE_BYTES);
    std::memcpy(r1.data() + FIXED_HEADER + extra, &e.g[13], TRIPLE_BYTES);
    std::memcpy(r1.data() + FIXED_HEADER + extra + TRIPLE_BYTES, &e.g[14], TRIPLE_BYTES);
    if (ncon) std::memcpy(r2.data(), e.values.data(), 8 * static_cast<size_t>(ncon));
    return 0;
}

// Writes len bytes with write(2), every count checked.
static bool write_all(int fd, const void *p, size_t len) {
    const char *c = static_cast<const char *>(p);
    while (len) {
        ssize_t w = ::write(fd, c, len);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        c += w;
        len -= static_cast<size_t>(w);
    }
    return true;
}

// Writes records 1 and 2 and the data records k0 to k1, each checked as
// read, into ofd (the temporary file temp); then flushes it to disk and
// closes it.
static int write_file(Ephem &e, int ofd, const std::vector<unsigned char> &r1,
                      const std::vector<unsigned char> &r2, int64_t k0, int64_t k1,
                      const std::string &temp, std::string &m) {
    const size_t n = static_cast<size_t>(e.ncoeff);
    int rc = 0, err = 0;
    bool ok = write_all(ofd, r1.data(), r1.size()) && write_all(ofd, r2.data(), r2.size());
    if (!ok) err = errno;
    const int64_t chunk = std::max<int64_t>(1, (int64_t{1} << 22) / e.ncoeff);
    for (int64_t k = k0; ok && k < k1; k += chunk) {
        const int64_t cnt = std::min(chunk, k1 - k);
        if ((rc = read_records(e, k, cnt, e.scratch, m))) break;
        for (int64_t i = 0; i < cnt && !rc; ++i)
            rc = check_record(e, k + i, e.scratch.data() + static_cast<size_t>(i) * n, m);
        if (rc) break;
        ok = write_all(ofd, e.scratch.data(), 8 * static_cast<size_t>(cnt) * n);
        if (!ok) err = errno;
    }
    if (ok && !rc && ::fsync(ofd) != 0) {
        ok = false;
        err = errno;
    }
    if (::close(ofd) != 0 && ok && !rc) {
        ok = false;
        err = errno;
    }
    if (!rc && !ok) {
        m = temp + ": write error" +
            (err ? std::string(": ") + velkar::host::system_error(err) : "");
        rc = VELKAR_EPHEM_E_IO;
    }
    return rc;
}

// The window of records [k0, k1) for an image that holds jd: at most
// JPL_MAX_RECORDS records roughly centred on the record of jd, inside the
// span; for an SPK also inside the segments that serve that record.
static void image_window(const Ephem &e, double jd, int64_t &k0, int64_t &k1) {
    int64_t k = whole_to_int64(std::floor((jd - e.start) / e.step), 0);
    k = std::min(std::max<int64_t>(k, 0), e.nrec - 1);
    const int64_t want = std::min<int64_t>(JPL_MAX_RECORDS, e.nrec);
    k0 = std::min(std::max<int64_t>(k - want / 2, 0), e.nrec - want);
    k1 = k0 + want;  // one past the last
    if (e.format == VELKAR_EPHEM_SPK) {
        // Keep the window inside the segments that serve the record of jd.
        k0 = k;
        k1 = k + 1;
        while (k1 - k0 < want) {
            bool grew = false;
            if (k1 < e.nrec && spk_record_compatible(e, k1, k) &&
                (k1 - k <= k - k0 || k0 == 0 || !spk_record_compatible(e, k0 - 1, k))) {
                ++k1;
                grew = true;
            } else if (k0 > 0 && spk_record_compatible(e, k0 - 1, k)) {
                --k0;
                grew = true;
            }
            if (!grew) break;
        }
    }
}

// The image's span, constants and layout for records k0 to k1.
static void put_image_header(const Ephem &e, int64_t k0, int64_t k1, JPLEphemType *image) {
    image->startJD = e.start + static_cast<double>(k0) * e.step;
    image->endJD = e.start + static_cast<double>(k1) * e.step;
    image->recordDays = e.step;
    image->kmPerAU = e.au;
    image->earthMoonRatio = e.emrat;
    for (int r = 0; r < 13; ++r) {
        const bool held = e.in_image[r];
        image->layout[r][0] = held ? e.image_first[r] : 0;
        image->layout[r][1] = held ? e.g[r].n : 0;
        image->layout[r][2] = held ? e.g[r].s : 0;
    }
    image->padding = 0;
}

// Record src of the file's layout repacked into the image record dst: the
// dates, then each group the image holds at its place, the rest zero.
static void repack_record(const Ephem &e, const double *src, double *dst) {
    std::memset(dst, 0, sizeof(double) * JPL_RECORD_DOUBLES);
    dst[0] = src[0];
    dst[1] = src[1];
    for (int r = 0; r < 13; ++r) {
        if (!e.in_image[r]) continue;
        const size_t len = static_cast<size_t>(e.g[r].n) * e.g[r].s * COMPONENTS[r];
        std::memcpy(dst + e.image_first[r] - 1, src + e.g[r].first - 1, len * sizeof(double));
    }
}

using velkar::host::put_msg;

extern "C" {

const char *velkar_ephem_default_path(void) {
    // The variable is read at each call and its own string returned, so
    // that nothing shared is rewritten; the search of the folders is done
    // once, the first time it is needed (thread-safe initialisation).
    const char *env = std::getenv("VELKAR_EPHEMERIS");
    if (env && *env) return env;
    static const std::string found = [] {
        // Installed beside this library (<prefix>/lib -> <prefix>/share/velkar,
        // wherever the tree was moved), or for a library in its build tree
        // the source tree's data folder.
        std::string path = velkar::host::find_data_file(
            reinterpret_cast<const void *>(&velkar_ephem_default_path), "de405.bin");
        if (!path.empty()) return path;
#ifdef VELKAR_EPHEM_INSTALLED_DEFAULT
        return std::string(VELKAR_EPHEM_INSTALLED_DEFAULT);
#else
        return std::string("de405.bin");
#endif
    }();
    return found.c_str();
}

int velkar_ephem_open(const char *path, velkar_ephem **out, char *msg, size_t msg_size) {
    std::string m;
    put_msg("", msg, msg_size);
    if (out) *out = nullptr;
    if (!path || !out) {
        put_msg("velkar_ephem_open: null argument", msg, msg_size);
        return VELKAR_EPHEM_E_ARGUMENT;
    }
    velkar_ephem *h = new (std::nothrow) velkar_ephem;
    if (!h) {
        put_msg(std::string(path) + ": out of memory", msg, msg_size);
        return VELKAR_EPHEM_E_MEMORY;
    }
    Ephem &e = h->e;
    e.path = path;
    e.fd = open_regular(e.path, e.file_size, m);
    const int rc = e.fd < 0 ? VELKAR_EPHEM_E_IO : open_by_content(e, m);
    if (rc) {
        put_msg(m, msg, msg_size);
        velkar_ephem_close(h);
        return rc;
    }
    *out = h;
    return 0;
}

void velkar_ephem_close(velkar_ephem *eph) {
    if (!eph) return;
    if (eph->e.fd >= 0) ::close(eph->e.fd);
    delete eph;
}

int velkar_ephem_get_info(const velkar_ephem *eph, velkar_ephem_info *info) {
    if (!eph || !info) return VELKAR_EPHEM_E_ARGUMENT;
    const Ephem &e = eph->e;
    std::memset(info, 0, sizeof *info);
    info->format = e.format;
    info->big_endian = e.big_endian;
    info->de_number = e.denum;
    info->start_jd = e.start;
    info->end_jd = e.end;
    info->record_days = e.step;
    info->num_records = e.nrec;
    info->num_coeffs = e.ncoeff;
    info->num_constants = static_cast<int>(e.values.size());
    info->km_per_au = e.au;
    info->earth_moon_ratio = e.emrat;
    info->au_assumed = e.au_assumed;
    for (int k = 0; k < VELKAR_EPHEM_GROUPS; ++k) {
        info->layout[k][0] = e.g[k].first;
        info->layout[k][1] = e.g[k].n;
        info->layout[k][2] = e.g[k].s;
        info->in_image[k] = e.in_image[k];
    }
    std::snprintf(info->title, sizeof info->title, "%s", e.title.c_str());
    return 0;
}

int velkar_ephem_span_text(const velkar_ephem *eph, char *buf, size_t size) {
    put_msg("", buf, size);
    if (!eph) return VELKAR_EPHEM_E_ARGUMENT;
    const Ephem &e = eph->e;
    short y0, m0, d0, y1, m1, d1;
    double h;
    cal_date(e.start, &y0, &m0, &d0, &h);
    cal_date(e.end, &y1, &m1, &d1, &h);
    char text[160];
    std::snprintf(text, sizeof text,
                  "date outside the ephemeris: it covers %04d-%02d-%02d to "
                  "%04d-%02d-%02d (TDB JD %.1f to %.1f)",
                  y0, m0, d0, y1, m1, d1, e.start, e.end);
    put_msg(text, buf, size);
    return 0;
}

int velkar_ephem_constant(const velkar_ephem *eph, const char *name, double *value) {
    if (!eph || !name || !value) return VELKAR_EPHEM_E_ARGUMENT;
    std::string want;
    for (const char *p = name; *p; ++p)
        if (*p != ' ') want += *p;
    const Ephem &e = eph->e;
    for (size_t i = 0; i < e.names.size() && i < e.values.size(); ++i)
        if (e.names[i] == want) {
            *value = e.values[i];
            return 0;
        }
    return VELKAR_EPHEM_E_ARGUMENT;
}

int velkar_ephem_read_record(velkar_ephem *eph, int64_t index, double *out, size_t out_size,
                             char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!eph || !out) {
        put_msg("velkar_ephem_read_record: null argument", msg, msg_size);
        return VELKAR_EPHEM_E_ARGUMENT;
    }
    Ephem &e = eph->e;
    std::string m;
    int rc = 0;
    if (index < 0 || index >= e.nrec) {
        rc = fail(m, VELKAR_EPHEM_E_RANGE, e, "record index %lld outside 0 to %lld",
                  static_cast<long long>(index), static_cast<long long>(e.nrec - 1));
    } else if (out_size < static_cast<size_t>(e.ncoeff)) {
        rc = fail(m, VELKAR_EPHEM_E_ARGUMENT, e, "a record needs %d doubles, %zu given", e.ncoeff,
                  out_size);
    } else if ((rc = read_records(e, index, 1, e.scratch, m)) == 0 &&
               (rc = check_record(e, index, e.scratch.data(), m)) == 0) {
        std::memcpy(out, e.scratch.data(), sizeof(double) * static_cast<size_t>(e.ncoeff));
    }
    put_msg(m, msg, msg_size);
    return rc;
}

int velkar_ephem_build_image(velkar_ephem *eph, double jd, JPLEphemType *image, char *msg,
                             size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!eph || !image) {
        put_msg("velkar_ephem_build_image: null argument", msg, msg_size);
        return VELKAR_EPHEM_E_ARGUMENT;
    }
    Ephem &e = eph->e;
    std::string m;
    if (e.last_image == image) e.last_image = nullptr;  // about to be rewritten
    if (!(jd >= e.start && jd <= e.end)) {
        int rc = fail(m, VELKAR_EPHEM_E_RANGE, e, "date %.9g outside the span %.9g to %.9g", jd,
                      e.start, e.end);
        put_msg(m, msg, msg_size);
        return rc;
    }
    int64_t k0 = 0, k1 = 0;
    image_window(e, jd, k0, k1);
    const int64_t count = k1 - k0;
    const size_t n = static_cast<size_t>(e.ncoeff);

    // The image: header, layout, repacked records, unused records zero.
    put_image_header(e, k0, k1, image);
    // Records are read in chunks of at most 32 Ki doubles (256 KiB),
    // whatever NCOEFF: a scratch buffer that stays in the cache between
    // its reading, its checks and its repacking, and is cleared once at
    // its first use rather than at the size of the whole window.
    const int64_t chunk = std::max<int64_t>(1, (int64_t{1} << 15) / e.ncoeff);
    for (int64_t c0 = 0; c0 < count; c0 += chunk) {
        const int64_t cn = std::min(chunk, count - c0);
        int rc = read_records(e, k0 + c0, cn, e.scratch, m);
        for (int64_t i = 0; i < cn && rc == 0; ++i)
            rc = check_record(e, k0 + c0 + i, e.scratch.data() + static_cast<size_t>(i) * n, m);
        if (rc) {
            put_msg(m, msg, msg_size);
            return rc;
        }
        for (int64_t i = 0; i < cn; ++i)
            repack_record(e, e.scratch.data() + static_cast<size_t>(i) * n, image->records[c0 + i]);
    }
    for (int64_t i = count; i < JPL_MAX_RECORDS; ++i)
        std::memset(image->records[i], 0, sizeof image->records[i]);
    e.last_image = image;
    e.last_start = image->startJD;
    e.last_end = image->endJD;
    if (!e.left_out.empty())
        put_msg(e.path + ": left out of the image (no room in its records): " + e.left_out, msg,
                msg_size);
    return 0;
}

int velkar_ephem_use_date(velkar_ephem *eph, double jd, JPLEphemType *image, char *msg,
                          size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!eph || !image) {
        put_msg("velkar_ephem_use_date: null argument", msg, msg_size);
        return VELKAR_EPHEM_E_ARGUMENT;
    }
    Ephem &e = eph->e;
    if (e.last_image == image && jd >= e.last_start && jd <= e.last_end) {
        setJPLPtr(image);
        return 0;
    }
    e.last_image = nullptr;
    int rc = velkar_ephem_build_image(eph, jd, image, msg, msg_size);
    if (rc) {
        // The image may be half rewritten: never leave it registered.
        setJPLPtr(nullptr);
        return rc;
    }
    setJPLPtr(image);
    return 0;
}

int velkar_ephem_write_binary(velkar_ephem *eph, const char *out_path, double start_jd,
                              double end_jd, char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!eph || !out_path) {
        put_msg("velkar_ephem_write_binary: null argument", msg, msg_size);
        return VELKAR_EPHEM_E_ARGUMENT;
    }
    Ephem &e = eph->e;
    std::string m;
    int64_t k0 = 0, k1 = e.nrec;
    std::vector<unsigned char> r1, r2;
    int rc = records_to_write(e, start_jd, end_jd, k0, k1, m);
    if (!rc) rc = header_records(e, k0, k1, r1, r2, m);
    if (rc) {
        put_msg(m, msg, msg_size);
        return rc;
    }
    std::string target = out_path;
    int ofd = -1;
    std::string temp;
    if ((rc = prepare_output(e, target, ofd, temp, m))) {
        put_msg(m, msg, msg_size);
        return rc;
    }
    rc = write_file(e, ofd, r1, r2, k0, k1, temp, m);
    // Read back: the new file must open and hold the very records written.
    if (!rc) rc = verify_written(e, temp, k0, k1, m);
    if (!rc && ::rename(temp.c_str(), target.c_str()) != 0) {
        m = target + ": cannot rename " + temp +
            " into place: " + velkar::host::system_error(errno);
        rc = VELKAR_EPHEM_E_IO;
    }
    if (rc) {
        ::unlink(temp.c_str());  // only our own temporary file
        put_msg(m, msg, msg_size);
        return rc;
    }
    sync_folder(target);
    return 0;
}

}  // extern "C"
