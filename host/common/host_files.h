// Helpers the host libraries share: the message convention of their C
// interfaces (a caller's buffer, cut to fit), the text of an errno value,
// the one rule by which a data file is opened, and where a library finds
// its data files.
#ifndef VELKAR_HOST_FILES_H
#define VELKAR_HOST_FILES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace velkar {
namespace host {

// Copies text into msg, cut to msg_size - 1 characters and NUL-terminated.
// Does nothing when msg is null or msg_size is 0.
void put_msg(const std::string &text, char *msg, size_t msg_size);

// The text of the errno value err ("No such file or directory").  Unlike
// std::strerror it is safe to call from several threads at once.
std::string system_error(int err);

// What a stat mode is, for messages ("a FIFO (named pipe)", "a folder",
// ...).
const char *file_kind(unsigned mode);

// Opens path for reading without ever blocking on it: the open is made
// with O_NONBLOCK (a FIFO with no writer, a device or a socket cannot hold
// it up), then anything but a regular file (after symbolic links, so a
// link to /dev/zero is a character device) is refused; the descriptor is
// then made blocking again.  Returns the descriptor with size set to the
// file's length in bytes, or -1 with msg naming the file and what is wrong
// ("PATH: not a regular file: it is a FIFO (named pipe)").
int open_regular(const std::string &path, int64_t &size, std::string &msg);

// Reads the whole of the regular file path (opened by open_regular) into
// text.  A file of more than max_bytes bytes is refused before any of it
// is read, as is one that shrinks or grows while it is read.  true with
// text set; false with msg naming the file and what is wrong, text then
// empty.
bool read_regular_file(const std::string &path, int64_t max_bytes, std::string &text,
                       std::string &msg);

// Reads the regular file path (opened by open_regular) in pieces of whole
// lines, through a buffer of a megabyte or so rather than into one block
// of the file's size: take(b, e, size) is handed [b, e), the file's next
// lines with their '\n' (the last piece also its last line when that has
// none), and the file's length in bytes (to size what is read into); a
// line longer than the buffer grows it.  A file of more than max_bytes
// bytes is refused before any of it is read, as is one that shrinks or
// grows while it is read.  take returns false to stop the reading (its
// own fault, which it keeps).  true when the whole file was handed over;
// false when take stopped it (msg untouched) or with msg naming the file
// and what is wrong.
bool read_regular_lines(const std::string &path, int64_t max_bytes,
                        const std::function<bool(const char *, const char *, int64_t)> &take,
                        std::string &msg);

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
