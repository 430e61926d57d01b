// Helpers the host libraries share: the message convention of their C
// interfaces (a caller's buffer, cut to fit), the text of an errno value,
// and where a library finds its data files.
#ifndef VELKAR_HOST_FILES_H
#define VELKAR_HOST_FILES_H

#include <cstddef>
#include <string>

namespace velkar {
namespace host {

// Copies text into msg, cut to msg_size - 1 characters and NUL-terminated.
// Does nothing when msg is null or msg_size is 0.
void put_msg(const std::string &text, char *msg, size_t msg_size);

// The text of the errno value err ("No such file or directory").  Unlike
// std::strerror it is safe to call from several threads at once.
std::string system_error(int err);

// The folder where the shared library holding address_in_library (any
// function or object of it) keeps its data, as an absolute path with
// symbolic links resolved:
//  - VELKAR_DATA_FROM_LIBDIR relative to the library's own folder (an
//    installed tree, <prefix>/lib -> <prefix>/share/velkar, wherever the
//    tree was moved);
//  - otherwise, for a library in the build tree only, the source tree's
//    data folder, named by a file the build writes beside the library
//    (install does not copy it, so an installed library never looks into
//    a checkout).
// Empty when neither folder exists.
std::string library_data_dir(const void *address_in_library);

// The full path of the regular file name in library_data_dir of that
// library; empty when the folder or the file is absent.
std::string find_data_file(const void *address_in_library, const char *name);

}  // namespace host
}  // namespace velkar

#endif  // VELKAR_HOST_FILES_H
