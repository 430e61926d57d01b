// The readers of comet and asteroid element files behind
// velkar_almanac_minor_read: the JPL Small-Body Database's query-API JSON,
// the Minor Planet Center's comet JSON, and the MPC's fixed-column
// MPCORB.DAT and CometEls.txt.
#ifndef VELKAR_MINOR_ELEMENTS_H
#define VELKAR_MINOR_ELEMENTS_H

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "velkar_almanac.h"

struct velkar_minor_list {
    int form = 0;
    std::vector<velkar_minor_body> bodies;
    std::vector<std::string> skipped;
};

namespace velkar::almanac {

// A file that is not of its form: what and where, in words.
struct MinorFormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the bytes of an element file (already inflated) of the form its
// content shows; label names it in messages.  Throws MinorFormatError.
void read_minor_elements(std::string_view text, const std::string &label, velkar_minor_list &out);

// The MPC's packed forms (the MPC's "Packed Provisional and Permanent
// Designations"): a packed number ("00001", "A0000" = 100000, "~0000" =
// 620000) or 0 when text is not one; a packed provisional designation
// ("K07Tf8A" = "2007 TA418", "PLS2040" = "2040 P-L", comets' "J95O010" =
// "1995 O1", "K16J01a" = "2016 J1-A"), empty when text is not one; a
// packed epoch ("K24AH" = 2024 October 17) as the Julian date of its 0h,
// NaN when text is not one.
long unpack_number(std::string_view text);
std::string unpack_designation(std::string_view text);
double unpack_epoch(std::string_view text);

}  // namespace velkar::almanac

#endif  // VELKAR_MINOR_ELEMENTS_H
