// Fuzz target: the Earth orientation reader (EOP C04 and finals2000A), on
// the input as the text of such a file, with the built-in leap-second
// table.  A file it accepts must hold days one apart, and the orientation
// of any date inside them must be finite and within the reader's bounds.
// Any crash, hang, leak, sanitizer report or broken promise is a finding;
// refusals are fine.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "almanac_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace velkar::almanac;
    velkar_almanac a;
    use_builtin_leaps(a);
    std::string err;
    if (parse_eop_text(reinterpret_cast<const char *>(data), size, "fuzz", a, err) != 0) {
        if (err.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    const std::vector<EopDay> &e = a.eop;
    if (e.empty()) std::abort();
    for (size_t i = 1; i < e.size(); ++i)
        if (e[i].mjd != e[i - 1].mjd + 1.0) std::abort();
    const double first = e.front().mjd, span = e.back().mjd - first;
    for (int k = 0; k <= 16; ++k) {
        const Orientation o = orientation_at(a, first + span * k / 16.0 + 0.3);
        if (!(std::fabs(o.dut1) < 5.0 && std::fabs(o.pole_x) < 1.0 && std::fabs(o.pole_y) < 1.0 &&
              std::fabs(o.cel_dx) < 0.01 && std::fabs(o.cel_dy) < 0.01))
            std::abort();
    }
    return 0;
}
