// The host libraries' shared helpers: messages, errno texts, data folders.
#include "host_files.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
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
