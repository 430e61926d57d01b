// The data files an almanac reads: where the default leap-second table and
// Earth orientation file are found, and the opening of a context from
// them or from files the caller names.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "almanac_context.h"
#include "host_files.h"

namespace velkar::almanac {

namespace {

bool file_exists(const char *path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// A data file in the data folder of this library (installed beside it, or
// for the build tree the source tree's; see velkar::host::library_data_dir);
// empty when the folder does not hold it.
std::string data_file(const char *name) {
    return velkar::host::find_data_file(reinterpret_cast<const void *>(&velkar_almanac_open), name);
}

const char *env_path(const char *name) {
    const char *v = std::getenv(name);
    return v && *v ? v : nullptr;
}

constexpr const char *LEAP_FILE_NAME = "leap-seconds.list";
constexpr const char *EOP_FILE_NAME = "finals2000A.all";

// The user's data folder: $XDG_DATA_HOME/velkar, else
// $HOME/.local/share/velkar (the XDG base directory rule); empty when
// neither variable is set.
std::string user_data_dir() {
    if (const char *x = env_path("XDG_DATA_HOME")) return std::string(x) + "/velkar";
    if (const char *h = env_path("HOME")) return std::string(h) + "/.local/share/velkar";
    return std::string();
}

std::string user_data_file(const char *name) {
    const std::string dir = user_data_dir();
    return dir.empty() ? dir : dir + "/" + name;
}

constexpr const char *SYSTEM_LEAP_SECONDS = "/usr/share/zoneinfo/leap-seconds.list";

// One table the default lookup found: where, and the almanac it gives
// (for an EOP file, over the leap-second table already chosen).
struct Found {
    int place = VELKAR_DATA_FROM_BUILTIN;
    std::string path;
    velkar_almanac table;
    std::string problem;    // why it cannot be used; empty when it can
    int rc = 0;             // the reader's code: 0, VELKAR_ALMANAC_E_IO or _E_FORMAT
    double modified = 0.0;  // the file's modification time, Unix seconds
};

// What was read from a file, kept while the file stays as it was (same
// size and modification time), so that the lookup, which reads every
// candidate, costs one read per file and process.
struct CacheEntry {
    long long size = -1, mtime_ns = -1;
    int rc = 0;
    velkar_almanac table;
    std::string err;
};

// Reads path (a leap-seconds.list file, or with eop an Earth orientation
// file over the leap-second table of base) into f, through the cache.
void read_candidate(bool eop, const velkar_almanac &base, Found &f) {
    static std::mutex lock;
    static auto *cache = new std::map<std::string, CacheEntry>;  // lives as long as the process
    struct stat st;
    const bool stamped = ::stat(f.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    f.table = base;
    if (!stamped) {  // missing, or not a regular file: the reader says why
        f.rc = eop ? read_eop_file(f.path, f.table, f.problem)
                   : read_leap_file(f.path, f.table, f.problem);
        if (f.rc == 0) f.problem.clear();
        return;
    }
    f.modified = static_cast<double>(st.st_mtime);
    const long long mtime_ns =
        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    std::string key = (eop ? "eop:" : "leap:") + f.path;
    if (eop)
        key += "|" + base.leap_path + "|" + std::to_string(base.leaps.size()) + "|" +
               std::to_string(base.leap_expiry_jd);
    std::lock_guard<std::mutex> hold(lock);
    CacheEntry &c = (*cache)[key];
    if (c.size != static_cast<long long>(st.st_size) || c.mtime_ns != mtime_ns) {
        c.table = base;
        c.err.clear();
        c.rc = eop ? read_eop_file(f.path, c.table, c.err) : read_leap_file(f.path, c.table, c.err);
        c.size = static_cast<long long>(st.st_size);
        c.mtime_ns = mtime_ns;
    }
    if (c.rc == 0) f.table = c.table;
    f.rc = c.rc;
    f.problem = c.rc == 0 ? std::string() : c.err;
}

// The candidates of one kind that exist: (place, path) pairs, the
// environment's variable kept even when its file is missing (that is an
// error, reported by the reader).
std::vector<Found> candidates(const std::pair<int, std::string> *places, size_t n) {
    std::vector<Found> out;
    for (size_t i = 0; i < n; ++i) {
        const bool from_env = places[i].first == VELKAR_DATA_FROM_ENVIRONMENT;
        if (places[i].second.empty() || (!from_env && !file_exists(places[i].second.c_str())))
            continue;
        Found f;
        f.place = places[i].first;
        f.path = places[i].second;
        out.push_back(std::move(f));
    }
    return out;
}

// Reads the candidates; the reader's code, with err, when the
// environment's is unusable (the variable is the user's choice, as the
// option is), else 0.
int read_candidates(bool eop, const velkar_almanac &base, std::vector<Found> &found,
                    const char *variable, std::string &err) {
    for (Found &f : found) {
        read_candidate(eop, base, f);
        if (!f.problem.empty() && f.place == VELKAR_DATA_FROM_ENVIRONMENT) {
            err = f.problem + " (named by " + variable + ")";
            return f.rc;
        }
    }
    return 0;
}

// The leap-second tables the default lookup sees, in order of preference
// among equals: the environment's, the user's data folder's, the
// installed data's, the system's tzdata copy, then the built-in copy.  0,
// or the code of the environment's unusable file with err.
int find_leap_tables(std::vector<Found> &out, std::string &err) {
    const char *env = env_path("VELKAR_LEAP_SECONDS");
    const std::pair<int, std::string> places[] = {
        {VELKAR_DATA_FROM_ENVIRONMENT, env ? env : ""},
        {VELKAR_DATA_FROM_USER, user_data_file(LEAP_FILE_NAME)},
        {VELKAR_DATA_FROM_INSTALLED, data_file(LEAP_FILE_NAME)},
        {VELKAR_DATA_FROM_SYSTEM, SYSTEM_LEAP_SECONDS}};
    out = candidates(places, sizeof places / sizeof places[0]);
    if (int rc = read_candidates(false, velkar_almanac(), out, "VELKAR_LEAP_SECONDS", err))
        return rc;
    Found b;
    use_builtin_leaps(b.table);
    out.push_back(std::move(b));
    return 0;
}

// The Earth orientation files the default lookup sees: the environment's,
// the user's data folder's finals2000A.all, the installed C04 series;
// each read over the leap-second table leaps.  0, or the code of the
// environment's unusable file with err.
int find_eop_files(const velkar_almanac &leaps, std::vector<Found> &out, std::string &err) {
    const char *env = env_path("VELKAR_EOP");
    const std::pair<int, std::string> places[] = {
        {VELKAR_DATA_FROM_ENVIRONMENT, env ? env : ""},
        {VELKAR_DATA_FROM_USER, user_data_file(EOP_FILE_NAME)},
        {VELKAR_DATA_FROM_INSTALLED, data_file("eopc04_IAU2000.62-now")}};
    out = candidates(places, sizeof places / sizeof places[0]);
    velkar_almanac base;
    base.leaps = leaps.leaps;
    base.leap_expiry_jd = leaps.leap_expiry_jd;
    base.leap_path = leaps.leap_path;
    return read_candidates(true, base, out, "VELKAR_EOP", err);
}

// The freshest usable table: the latest leap-table expiry, or the latest
// last day of Earth orientation data; the first found among equals.
// Null when none is usable.
const Found *freshest(const std::vector<Found> &found, bool eop) {
    const Found *best = nullptr;
    double best_key = 0.0;
    for (const Found &f : found) {
        if (!f.problem.empty()) continue;
        const double key = eop ? f.table.eop.back().mjd : f.table.leap_expiry_jd;
        if (!best || key > best_key) {
            best = &f;
            best_key = key;
        }
    }
    return best;
}

void take_leaps(const velkar_almanac &from, velkar_almanac &a) {
    a.leaps = from.leaps;
    a.leap_expiry_jd = from.leap_expiry_jd;
    a.leap_updated_jd = from.leap_updated_jd;
    a.leap_origin = from.leap_origin;
    a.leap_path = from.leap_path;
}

// The leap-second table of a: the file named, the freshest of the default
// lookup when path is null, the built-in copy when path is "".
int load_leaps(const char *path, velkar_almanac &a, std::string &err) {
    use_builtin_leaps(a);
    if (path && *path) return read_leap_file(path, a, err);
    if (path) return 0;
    std::vector<Found> found;
    if (int rc = find_leap_tables(found, err)) return rc;
    take_leaps(freshest(found, false)->table, a);
    return 0;
}

// The days of the usable files other than `chosen` that come before its
// first day and join it (the file reaching furthest, such as the Rapid
// Service's finals2000A.all from 1973, then keeps the earlier days of a
// series reaching further back, such as the C04 one from 1962); empty
// when none does.
std::vector<EopDay> earlier_days(const std::vector<Found> &found, const Found &chosen) {
    const double first = chosen.table.eop.front().mjd;
    std::vector<EopDay> best;
    for (const Found &f : found) {
        if (&f == &chosen || !f.problem.empty()) continue;
        const std::vector<EopDay> &e = f.table.eop;
        if (e.front().mjd >= first || e.back().mjd < first - 1.0) continue;  // no join
        std::vector<EopDay> days;
        for (const EopDay &d : e)
            if (d.mjd < first) days.push_back(d);
        if (days.size() > best.size()) best = std::move(days);
    }
    return best;
}

// The Earth orientation series of a: the file named, the one reaching
// furthest of the default lookup when path is null (with the earlier days
// of another, see earlier_days), none when path is "".
int load_eop(const char *path, velkar_almanac &a, std::string &err) {
    if (path && *path) {
        const int rc = read_eop_file(path, a, err);
        if (rc == 0) fit_prediction(a);
        return rc;
    }
    if (path) return 0;
    std::vector<Found> found;
    if (int rc = find_eop_files(a, found, err)) return rc;
    if (const Found *f = freshest(found, true)) {
        a.eop = earlier_days(found, *f);
        a.eop.insert(a.eop.end(), f->table.eop.begin(), f->table.eop.end());
        a.eop_format = f->table.eop_format;
        a.eop_path = f->table.eop_path;
        fit_prediction(a);
    }
    return 0;
}

// A path kept for the life of the process, so that the pointer handed out
// for it stays valid and is the same at every call that finds it.
const char *interned(const std::string &path) {
    static std::mutex lock;
    static std::set<std::string> *paths = new std::set<std::string>;  // never freed: handed out
    std::lock_guard<std::mutex> hold(lock);
    return paths->insert(path).first->c_str();
}

// The pointer the default lookup hands out for the table f: the
// environment's own string for its variable, an interned copy otherwise;
// null for the built-in table or none.
const char *handed_out(const Found *f, const char *variable) {
    if (!f || f->place == VELKAR_DATA_FROM_BUILTIN) return nullptr;
    if (f->place == VELKAR_DATA_FROM_ENVIRONMENT) return env_path(variable);
    return interned(f->path);
}

// The record of one table found.
velkar_data_table describe(int kind, const Found &f, bool in_use) {
    velkar_data_table t;
    std::memset(&t, 0, sizeof t);
    t.kind = kind;
    t.place = f.place;
    std::snprintf(t.path, sizeof t.path, "%s", f.path.c_str());
    std::snprintf(t.problem, sizeof t.problem, "%s", f.problem.c_str());
    t.in_use = in_use ? 1 : 0;
    t.modified_unix = f.modified;
    if (!f.problem.empty()) return t;
    if (kind == VELKAR_DATA_LEAP_SECONDS) {
        t.expiry_jd = f.table.leap_expiry_jd;
        t.updated_jd = f.table.leap_updated_jd;
    } else {
        t.first_mjd = f.table.eop.front().mjd;
        t.last_mjd = f.table.eop.back().mjd;
        t.eop_format = f.table.eop_format;
    }
    return t;
}

}  // namespace

std::string user_data_folder() { return user_data_dir(); }

}  // namespace velkar::almanac

using velkar::almanac::put_msg;

extern "C" {

const char *velkar_almanac_default_leap_path(void) {
    using namespace velkar::almanac;
    std::vector<Found> found;
    std::string err;
    if (find_leap_tables(found, err)) return env_path("VELKAR_LEAP_SECONDS");
    return handed_out(freshest(found, false), "VELKAR_LEAP_SECONDS");
}

const char *velkar_almanac_default_eop_path(void) {
    using namespace velkar::almanac;
    std::vector<Found> leaps, found;
    std::string err;
    velkar_almanac a;
    if (load_leaps(nullptr, a, err) != 0 || find_eop_files(a, found, err))
        return env_path("VELKAR_EOP");
    return handed_out(freshest(found, true), "VELKAR_EOP");
}

int velkar_almanac_open(const char *leap_path, const char *eop_path, velkar_almanac **out,
                        char *msg, size_t msg_size) {
    put_msg("", msg, msg_size);
    if (!out) {
        put_msg("velkar_almanac_open: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    *out = nullptr;
    velkar_almanac *a = new (std::nothrow) velkar_almanac;
    if (!a) {
        put_msg("out of memory", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    std::string err;
    int rc = velkar::almanac::load_leaps(leap_path, *a, err);
    if (rc == 0) rc = velkar::almanac::load_eop(eop_path, *a, err);
    if (rc) {
        delete a;
        put_msg(err, msg, msg_size);
        return rc;
    }
    *out = a;
    return 0;
}

void velkar_almanac_close(velkar_almanac *alm) { delete alm; }

int velkar_almanac_get_sources(const velkar_almanac *a, velkar_almanac_sources *o) {
    if (!a || !o) return VELKAR_ALMANAC_E_ARGUMENT;
    std::memset(o, 0, sizeof *o);
    o->leap_origin = a->leap_origin;
    std::snprintf(o->leap_path, sizeof o->leap_path, "%s", a->leap_path.c_str());
    o->leap_expiry_jd = a->leap_expiry_jd;
    o->leap_updated_jd = a->leap_updated_jd;
    o->leap_count = static_cast<int>(a->leaps.size());
    o->leap_last_jd = a->leaps.empty() ? 0.0 : a->leaps.back().jd;
    o->eop_origin = a->eop.empty() ? VELKAR_SOURCE_NONE : VELKAR_SOURCE_FILE;
    o->eop_format = a->eop_format;
    std::snprintf(o->eop_path, sizeof o->eop_path, "%s", a->eop_path.c_str());
    if (!a->eop.empty()) {
        o->eop_first_mjd = a->eop.front().mjd;
        o->eop_last_mjd = a->eop.back().mjd;
        o->eop_days = static_cast<int>(a->eop.size());
    }
    return 0;
}

int velkar_almanac_user_data_dir(char *out, size_t out_size) {
    const std::string dir = velkar::almanac::user_data_dir();
    if (!out || dir.empty() || dir.size() >= out_size) return VELKAR_ALMANAC_E_ARGUMENT;
    std::snprintf(out, out_size, "%s", dir.c_str());
    return 0;
}

int velkar_almanac_data_tables(velkar_data_table *out, int capacity, int *count, char *msg,
                               size_t msg_size) {
    using namespace velkar::almanac;
    put_msg("", msg, msg_size);
    if (!count || capacity < 0 || (capacity > 0 && !out)) {
        put_msg("velkar_almanac_data_tables: null argument", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    std::vector<Found> leaps, eops;
    std::string err;
    velkar_almanac a;
    if (find_leap_tables(leaps, err)) {
        put_msg(err, msg, msg_size);
        return VELKAR_ALMANAC_E_IO;
    }
    const Found *leap = freshest(leaps, false);
    take_leaps(leap->table, a);
    if (find_eop_files(a, eops, err)) {
        put_msg(err, msg, msg_size);
        return VELKAR_ALMANAC_E_IO;
    }
    const Found *eop = freshest(eops, true);
    std::vector<velkar_data_table> all;
    all.reserve(leaps.size() + eops.size());
    for (const Found &f : leaps) all.push_back(describe(VELKAR_DATA_LEAP_SECONDS, f, &f == leap));
    for (const Found &f : eops) all.push_back(describe(VELKAR_DATA_EOP, f, &f == eop));
    *count = static_cast<int>(all.size());
    if (all.size() > static_cast<size_t>(capacity)) return VELKAR_ALMANAC_E_CAPACITY;
    std::copy(all.begin(), all.end(), out);
    return 0;
}

}  // extern "C"
