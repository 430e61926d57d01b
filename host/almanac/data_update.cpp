// Fetching current time data: the IERS Rapid Service's finals2000A.all
// and the IERS leap-seconds.list, downloaded with libcurl into the user's
// data folder.  A download replaces the old file only once it has been
// read whole and found sound (a temporary file beside it, renamed over it),
// so a failed, cut or garbled one leaves the old data in use.
//
// libcurl is loaded when the first download starts rather than linked: it
// brings some thirty libraries (TLS, Kerberos, LDAP, HTTP/2, SSH) that
// every other command would otherwise map and relocate at start-up.
#include <curl/curl.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "almanac_context.h"

namespace velkar::almanac {

namespace {

constexpr const char *EOP_URL = "https://datacenter.iers.org/data/9/finals2000A.all";
constexpr const char *LEAP_URL = "https://hpiers.obspm.fr/iers/bul/bulc/ntp/leap-seconds.list";
constexpr double CONNECT_TIMEOUT = 20.0;  // seconds
constexpr double TOTAL_TIMEOUT = 300.0;
// Far above either file (finals2000A.all is about 3.5 MB), so that a
// server that sends without end is cut off.
constexpr curl_off_t MAX_BYTES = 64LL * 1024 * 1024;

const char *env_text(const char *name) {
    const char *v = std::getenv(name);
    return v && *v ? v : nullptr;
}

size_t write_to_file(char *data, size_t size, size_t n, void *user) {
    return std::fwrite(data, size, n, static_cast<FILE *>(user)) * size;
}

// Creates dir and its parents (mode 0755); false with err when it cannot.
bool make_folders(const std::string &dir, std::string &err) {
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != '/') continue;
        const std::string part = dir.substr(0, i);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            err = part + ": cannot create the folder (" + velkar::host::system_error(errno) + ")";
            return false;
        }
    }
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        err = dir + ": not a folder";
        return false;
    }
    return true;
}

// The few libcurl functions a download calls, looked up in the library
// loaded at the first download by its SONAME (that of Debian's libcurl4,
// whose headers the build compiles against); ok false with why when it
// cannot be.
struct Curl {
    bool ok = false;
    std::string why;
    CURLcode (*global_init)(long) = nullptr;
    CURL *(*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL *, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL *) = nullptr;
    CURLcode (*easy_getinfo)(CURL *, CURLINFO, ...) = nullptr;
    void (*easy_cleanup)(CURL *) = nullptr;
    const char *(*easy_strerror)(CURLcode) = nullptr;
};

constexpr const char *CURL_SONAME = "libcurl.so.4";

template <typename F>
bool look_up(void *lib, const char *name, F &f, std::string &why) {
    void *sym = ::dlsym(lib, name);
    if (!sym) {
        why = std::string(CURL_SONAME) + " has no " + name + " (too old a libcurl?)";
        return false;
    }
    f = reinterpret_cast<F>(sym);
    return true;
}

Curl load_curl() {
    Curl c;
    // Loaded once and kept for the life of the process: its own threads
    // and global state outlive any one download.
    void *lib = ::dlopen(CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char *e = ::dlerror();
        c.why = std::string("cannot load the HTTP client library ") + CURL_SONAME + " (" +
                (e ? e : "not found") + "); install libcurl (Debian: libcurl4)";
        return c;
    }
    c.ok = look_up(lib, "curl_global_init", c.global_init, c.why) &&
           look_up(lib, "curl_easy_init", c.easy_init, c.why) &&
           look_up(lib, "curl_easy_setopt", c.easy_setopt, c.why) &&
           look_up(lib, "curl_easy_perform", c.easy_perform, c.why) &&
           look_up(lib, "curl_easy_getinfo", c.easy_getinfo, c.why) &&
           look_up(lib, "curl_easy_cleanup", c.easy_cleanup, c.why) &&
           look_up(lib, "curl_easy_strerror", c.easy_strerror, c.why);
    if (c.ok && c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        c.ok = false;
        c.why = std::string(CURL_SONAME) + ": cannot start (curl_global_init failed)";
    }
    return c;
}

// Downloads url into the open file out; false with err naming the address
// and what went wrong (no answer in time, an HTTP error, a cut transfer).
bool download(const std::string &url, FILE *out, double connect_s, double total_s,
              std::string &err) {
    static const Curl curl = load_curl();  // thread-safe once
    if (!curl.ok) {
        err = url + ": " + curl.why;
        return false;
    }
    CURL *c = curl.easy_init();
    if (!c) {
        err = "cannot start the HTTP client";
        return false;
    }
    char curl_err[CURL_ERROR_SIZE] = "";
    const auto set = curl.easy_setopt;
    set(c, CURLOPT_URL, url.c_str());
    set(c, CURLOPT_PROTOCOLS_STR, "http,https");
    set(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(c, CURLOPT_FOLLOWLOCATION, 1L);
    set(c, CURLOPT_MAXREDIRS, 5L);
    set(c, CURLOPT_FAILONERROR, 1L);
    set(c, CURLOPT_NOSIGNAL, 1L);
    set(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_s * 1000));
    set(c, CURLOPT_TIMEOUT_MS, static_cast<long>(total_s * 1000));
    set(c, CURLOPT_MAXFILESIZE_LARGE, MAX_BYTES);
    set(c, CURLOPT_USERAGENT, "velkar-data-update");
    set(c, CURLOPT_ERRORBUFFER, curl_err);
    set(c, CURLOPT_WRITEFUNCTION, write_to_file);
    set(c, CURLOPT_WRITEDATA, out);
    const CURLcode rc = curl.easy_perform(c);
    long status = 0;
    curl.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl.easy_cleanup(c);
    if (rc == CURLE_OK) return true;
    std::string why = curl_err[0] ? curl_err : curl.easy_strerror(rc);
    if (rc == CURLE_OPERATION_TIMEDOUT) why = "no complete answer in time (" + why + ")";
    if (rc == CURLE_PARTIAL_FILE) why = "the transfer was cut short (" + why + ")";
    if (rc == CURLE_HTTP_RETURNED_ERROR) why = "the server answered HTTP " + std::to_string(status);
    err = url + ": " + why;
    return false;
}

// Why the downloaded file at path cannot replace the old one, or empty:
// it must parse whole as its kind, the leap-second table must not have
// expired, the Earth orientation file must be of the finals2000A form.
std::string check_download(int kind, const std::string &path) {
    velkar_almanac a;
    std::string err;
    use_builtin_leaps(a);
    if (kind == VELKAR_DATA_LEAP_SECONDS) {
        if (read_leap_file(path, a, err) != 0) return err;
        const double now_jd = 2440587.5 + static_cast<double>(std::time(nullptr)) / 86400.0;
        if (!(a.leap_expiry_jd > now_jd))
            return "the table has expired (" +
                   (a.leap_expiry_jd > 0 ? date_text(a.leap_expiry_jd) : std::string("no expiry")) +
                   ")";
        return std::string();
    }
    if (read_eop_file(path, a, err) != 0) return err;
    if (a.eop_format != VELKAR_EOP_FINALS2000A)
        return "an EOP C04 series, not the finals2000A form";
    return std::string();
}

}  // namespace

}  // namespace velkar::almanac

using velkar::almanac::put_msg;

extern "C" {

const char *velkar_almanac_data_url(int kind) {
    using namespace velkar::almanac;
    if (kind == VELKAR_DATA_EOP) {
        const char *e = env_text("VELKAR_EOP_URL");
        return e ? e : EOP_URL;
    }
    if (kind == VELKAR_DATA_LEAP_SECONDS) {
        const char *e = env_text("VELKAR_LEAP_SECONDS_URL");
        return e ? e : LEAP_URL;
    }
    return nullptr;
}

int velkar_almanac_data_update(int kind, const velkar_data_fetch *f, char *path_out,
                               size_t path_size, char *msg, size_t msg_size) {
    using namespace velkar::almanac;
    put_msg("", msg, msg_size);
    put_msg("", path_out, path_size);
    const char *url = f && f->url && *f->url ? f->url : velkar_almanac_data_url(kind);
    const double connect_s = f && f->connect_timeout_s > 0 ? f->connect_timeout_s : CONNECT_TIMEOUT;
    const double total_s = f && f->total_timeout_s > 0 ? f->total_timeout_s : TOTAL_TIMEOUT;
    if (!url || !std::isfinite(connect_s) || !std::isfinite(total_s)) {
        put_msg("velkar_almanac_data_update: unknown kind or a timeout that is not a number", msg,
                msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    const std::string dir = f && f->dest_dir && *f->dest_dir ? f->dest_dir : user_data_folder();
    if (dir.empty()) {
        put_msg("no user data folder: neither XDG_DATA_HOME nor HOME is set", msg, msg_size);
        return VELKAR_ALMANAC_E_ARGUMENT;
    }
    std::string err;
    if (!make_folders(dir, err)) {
        put_msg(err, msg, msg_size);
        return VELKAR_ALMANAC_E_IO;
    }
    const std::string name = kind == VELKAR_DATA_EOP ? "finals2000A.all" : "leap-seconds.list";
    const std::string dest = dir + "/" + name;
    std::string tmp = dir + "/." + name + ".XXXXXX";
    const int fd = ::mkstemp(&tmp[0]);
    FILE *out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!out) {
        put_msg(dir + ": cannot write a file there (" + velkar::host::system_error(errno) + ")",
                msg, msg_size);
        if (fd >= 0) ::close(fd);
        return VELKAR_ALMANAC_E_IO;
    }
    ::fchmod(fd, 0644);
    bool ok = download(url, out, connect_s, total_s, err);
    if (std::fflush(out) != 0 || ::fsync(fd) != 0) {
        if (ok)
            err = dir + ": cannot write the download (" + velkar::host::system_error(errno) + ")";
        ok = false;
    }
    std::fclose(out);
    int rc = VELKAR_ALMANAC_E_IO;
    if (ok) {
        std::string fault = check_download(kind, tmp);
        for (size_t at; (at = fault.find(tmp)) != std::string::npos;)  // name the address
            fault.replace(at, tmp.size(), "the download");
        if (!fault.empty()) {
            err = std::string(url) + ": not a sound " + name + " file, the old one kept: " + fault;
            ok = false;
            rc = VELKAR_ALMANAC_E_FORMAT;
        }
    }
    if (ok && ::rename(tmp.c_str(), dest.c_str()) != 0) {
        err = dest + ": cannot replace the file (" + velkar::host::system_error(errno) + ")";
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        put_msg(err, msg, msg_size);
        return rc;
    }
    put_msg(dest, path_out, path_size);
    return 0;
}

}  // extern "C"
