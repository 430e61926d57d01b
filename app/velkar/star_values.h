// A star given by name or by its catalog values, as `velkar star` and
// `velkar rise-set` take it.
#ifndef VELKAR_APP_STAR_VALUES_H
#define VELKAR_APP_STAR_VALUES_H

#include <optional>
#include <string>

#include "velkar_almanac.h"

namespace CLI {
class App;
}

namespace velkar::cli {

// A built-in bright star's name, or catalog values: ra and dec degrees
// (ICRS), proper motions mas/yr (RA times cos dec), parallax mas, radial
// velocity km/s, Julian epoch years; or with units "library" the
// library's own units (RA hours, s and arcsec per century, arcsec).
struct StarArgs {
    std::string name;
    std::optional<double> ra, dec, pmra, pmdec, parallax, rv, epoch;
    std::string units = "catalog";
    bool list = false;
};

// Registers --ra, --dec, --pmra, --pmdec, --parallax, --rv, --epoch and
// --units with a command.
void add_star_value_options(CLI::App *c, StarArgs &a);

// The object a.name names, or the star of a's values (named "star") moved
// to J2000.0; throws Failure (usage) when both or neither are given or a
// value is out of range.
velkar_object star_object(const StarArgs &a);

// "; did you mean 'Vega'?" for the body or named star nearest to name,
// compared as the almanac folds names (no case, blanks, diacritics), or "".
std::string object_suggestion(const std::string &name);

// The object called name (a body, a named star, "HIP N"); throws Failure
// (usage) naming what is accepted and the nearest name when there is none.
velkar_object object_by_name(const std::string &name);

}  // namespace velkar::cli

#endif  // VELKAR_APP_STAR_VALUES_H
