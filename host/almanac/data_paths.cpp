// The data files an almanac reads: where the default leap-second table and
// Earth orientation file are found, and the opening of a context from
// them or from files the caller names.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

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

constexpr const char *SYSTEM_LEAP_SECONDS = "/usr/share/zoneinfo/leap-seconds.list";

// The default files apart from the environment, looked for once.
const std::string &installed_leap_path() {
    static const std::string path =
        file_exists(SYSTEM_LEAP_SECONDS) ? SYSTEM_LEAP_SECONDS : data_file("leap-seconds.list");
    return path;
}

const std::string &installed_eop_path() {
    static const std::string path = data_file("eopc04_IAU2000.62-now");
    return path;
}

// A file named by the environment is named by the user, as one named by
// the caller is: when it cannot be used, that is the error.
int named_by(const char *variable, int rc, std::string &err) {
    if (rc) err += std::string(" (named by ") + variable + ")";
    return rc;
}

// The leap-second table of a: the file named (by the caller or the
// environment), the installed default when path is null (passed over when
// unreadable), else the built-in copy.
int load_leaps(const char *path, velkar_almanac &a, std::string &err) {
    use_builtin_leaps(a);
    if (path && *path) return read_leap_file(path, a, err);
    if (path) return 0;
    if (const char *e = env_path("VELKAR_LEAP_SECONDS"))
        return named_by("VELKAR_LEAP_SECONDS", read_leap_file(e, a, err), err);
    if (const char *p = velkar_almanac_default_leap_path()) {
        velkar_almanac tmp;
        if (read_leap_file(p, tmp, err) == 0) {
            a.leaps = tmp.leaps;
            a.leap_expiry_jd = tmp.leap_expiry_jd;
            a.leap_updated_jd = tmp.leap_updated_jd;
            a.leap_origin = tmp.leap_origin;
            a.leap_path = tmp.leap_path;
        }
    }
    return 0;
}

// The Earth orientation series of a: the file named (by the caller or the
// environment), the installed default when path is null (passed over when
// unreadable), else none.
int load_eop(const char *path, velkar_almanac &a, std::string &err) {
    if (path && *path) return read_eop_file(path, a, err);
    if (!path) {
        if (const char *e = env_path("VELKAR_EOP"))
            return named_by("VELKAR_EOP", read_eop_file(e, a, err), err);
        if (const char *p = velkar_almanac_default_eop_path()) read_eop_file(p, a, err);
    }
    return 0;
}

}  // namespace

}  // namespace velkar::almanac

using velkar::almanac::put_msg;

extern "C" {

const char *velkar_almanac_default_leap_path(void) {
    if (const char *e = velkar::almanac::env_path("VELKAR_LEAP_SECONDS")) return e;
    const std::string &path = velkar::almanac::installed_leap_path();
    return path.empty() ? nullptr : path.c_str();
}

const char *velkar_almanac_default_eop_path(void) {
    if (const char *e = velkar::almanac::env_path("VELKAR_EOP")) return e;
    const std::string &path = velkar::almanac::installed_eop_path();
    return path.empty() ? nullptr : path.c_str();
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

}  // extern "C"
