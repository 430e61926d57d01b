// The host libraries' shared helpers: messages, errno texts, opening data
// files, data folders.
#include "host_files.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <system_error>

namespace velkar {
namespace host {

namespace {

// The name of the file the build writes beside a build-tree library; it
// holds one line, the source tree's data folder.
const char *const SOURCE_DATA_POINTER = "velkar-source-data";

bool is_dir(const std::string &path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string &path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// path with symbolic links and "..", "." resolved; path itself when that
// fails.
std::string resolved(const std::string &path) {
    char *real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string r = real;
    std::free(real);
    return r;
}

// The folder of the shared object holding address, resolved; empty when
// the dynamic linker does not know it.
std::string library_folder(const void *address) {
    Dl_info info;
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname) return std::string();
    const std::string lib = info.dli_fname;
    const size_t slash = lib.rfind('/');
    if (slash == std::string::npos) return std::string();
    return resolved(slash == 0 ? "/" : lib.substr(0, slash));
}

// The folder named by the pointer file beside a build-tree library; empty
// when there is no such file.
std::string source_data_dir(const std::string &lib_dir) {
    std::ifstream in(lib_dir + "/" + SOURCE_DATA_POINTER);
    std::string line;
    if (!in || !std::getline(in, line)) return std::string();
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

}  // namespace

void put_msg(const std::string &text, char *msg, size_t msg_size) {
    if (!msg || msg_size == 0) return;
    const size_t n = std::min(text.size(), msg_size - 1);
    std::memcpy(msg, text.data(), n);
    msg[n] = '\0';
}

std::string system_error(int err) { return std::generic_category().message(err); }

const char *file_kind(unsigned mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISREG(mode)) return "a regular file";
    return "not a regular file";
}

int open_regular(const std::string &path, int64_t &size, std::string &msg) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        msg = path + ": cannot open: " + system_error(errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        msg = path + ": cannot stat: " + system_error(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        msg = path + ": not a regular file: it is " + file_kind(st.st_mode);
        ::close(fd);
        return -1;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    size = static_cast<int64_t>(st.st_size);
    return fd;
}

namespace {

// open_regular, and a file of more than max_bytes refused before any of
// it is read.
int open_bounded(const std::string &path, int64_t max_bytes, int64_t &size, std::string &msg) {
    const int fd = open_regular(path, size, msg);
    if (fd >= 0 && size > max_bytes) {
        msg = path + ": " + std::to_string(size) + " bytes, more than the " +
              std::to_string(max_bytes) + " a file of this kind may hold";
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool read_regular_file(const std::string &path, int64_t max_bytes, std::string &text,
                       std::string &msg) {
    text.clear();
    int64_t size = 0;
    const int fd = open_bounded(path, max_bytes, size, msg);
    if (fd < 0) return false;
    bool ok = true;
    try {
        // One byte more than the length fstat gave, to see a file that grew.
        text.resize(static_cast<size_t>(size) + 1);
    } catch (const std::bad_alloc &) {
        msg = path + ": out of memory";
        ok = false;
    }
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t r = ::read(fd, &text[done], text.size() - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            msg = path + ": read error: " + system_error(errno);
            ok = false;
        } else if (r == 0) {
            break;
        } else {
            done += static_cast<size_t>(r);
        }
    }
    ::close(fd);
    if (ok && done != static_cast<size_t>(size)) {
        msg = path + ": the file changed size while it was read";
        ok = false;
    }
    if (!ok) {
        text.clear();
        return false;
    }
    text.resize(done);
    return true;
}

namespace {

// Reads into [b, b + n) until it is full or the file ends; the bytes read,
// or -1 with errno set.
ssize_t read_full(int fd, char *b, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, b + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(done);
}

// The lines of the file on fd (size bytes by fstat) handed to take; as
// read_regular_lines, the descriptor left open.
bool take_lines(int fd, const std::string &path, int64_t size,
                const std::function<bool(const char *, const char *, int64_t)> &take,
                std::string &msg, bool &stopped) {
    // A megabyte: few reads, and a buffer that stays in the cache while
    // its lines are parsed; never zero-filled.
    size_t cap = 1u << 20;
    std::unique_ptr<char[]> buf(new (std::nothrow) char[cap]);
    size_t held = 0;  // bytes of an unfinished line at the start of buf
    int64_t total = 0;
    for (;;) {
        if (!buf) {
            msg = path + ": out of memory";
            return false;
        }
        const ssize_t r = read_full(fd, buf.get() + held, cap - held);
        if (r < 0) {
            msg = path + ": read error: " + system_error(errno);
            return false;
        }
        total += r;
        if (total > size) break;  // grew: refused below
        const size_t filled = held + static_cast<size_t>(r);
        const bool at_end = filled < cap;
        const char *b = buf.get(), *last = b + filled;
        if (!at_end) {
            while (last > b && last[-1] != '\n') --last;
        }
        if (last == b && !at_end) {  // one line fills the buffer: make room
            std::unique_ptr<char[]> bigger(new (std::nothrow) char[2 * cap]);
            if (bigger) std::memcpy(bigger.get(), b, filled);
            buf = std::move(bigger);
            cap *= 2;
            held = filled;
            continue;
        }
        if (last > b && !take(b, last, size)) {
            stopped = true;
            return false;
        }
        if (at_end) break;
        held = static_cast<size_t>(buf.get() + filled - last);
        std::memmove(buf.get(), last, held);
    }
    if (total != size) {
        msg = path + ": the file changed size while it was read";
        return false;
    }
    return true;
}

}  // namespace

bool read_regular_lines(const std::string &path, int64_t max_bytes,
                        const std::function<bool(const char *, const char *, int64_t)> &take,
                        std::string &msg) {
    int64_t size = 0;
    const int fd = open_bounded(path, max_bytes, size, msg);
    if (fd < 0) return false;
    bool stopped = false;
    std::string fault;
    const bool ok = take_lines(fd, path, size, take, fault, stopped);
    ::close(fd);
    if (!ok && !stopped) msg = fault;
    return ok;
}

std::string library_data_dir(const void *address_in_library) {
    const std::string lib_dir = library_folder(address_in_library);
    if (lib_dir.empty()) return std::string();
#ifdef VELKAR_DATA_FROM_LIBDIR
    const std::string installed = lib_dir + "/" VELKAR_DATA_FROM_LIBDIR;
    if (is_dir(installed)) return resolved(installed);
#endif
    const std::string source = source_data_dir(lib_dir);
    if (is_dir(source)) return resolved(source);
    return std::string();
}

std::string find_data_file(const void *address_in_library, const char *name) {
    if (!name || !*name) return std::string();
    const std::string dir = library_data_dir(address_in_library);
    if (dir.empty()) return std::string();
    const std::string path = resolved(dir + "/" + name);
    return is_file(path) ? path : std::string();
}

}  // namespace host
}  // namespace velkar
