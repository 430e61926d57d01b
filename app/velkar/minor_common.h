// The element file of a command's --elements, read through the almanac,
// for velkar minor and for planet and rise-set given a comet or asteroid.
#ifndef VELKAR_APP_MINOR_COMMON_H
#define VELKAR_APP_MINOR_COMMON_H

#include <string>

#include "velkar_almanac.h"

namespace velkar::cli {

// An element file, read whole: a malformed one ends the command
// (data_error, the line or row and field named); each row left out for a
// missing element is noted on standard error.
class MinorFile {
   public:
    explicit MinorFile(const std::string &path);
    ~MinorFile();
    MinorFile(const MinorFile &) = delete;
    MinorFile &operator=(const MinorFile &) = delete;
    size_t size() const;
    const velkar_minor_body *bodies() const;
    // The index of the body name names (a name, a number or a designation,
    // any case); usage_error with the nearest name when none does.
    size_t find(const std::string &name) const;

   private:
    std::string path_;
    velkar_minor_list *list_ = nullptr;
};

}  // namespace velkar::cli

#endif  // VELKAR_APP_MINOR_COMMON_H
