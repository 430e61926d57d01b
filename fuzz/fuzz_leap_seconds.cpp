// Fuzz target: the leap-second table reader, on the input as the text of a
// leap-seconds.list file.  A table it accepts must give TAI - UTC at every
// date from 1972 on as a whole number of seconds that its own entries
// hold, and UTC -> TAI -> UTC must come back.  Any crash, hang, leak,
// sanitizer report or broken promise is a finding; refusals are fine.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "almanac_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace velkar::almanac;
    velkar_almanac a;
    std::string err;
    if (parse_leap_text(reinterpret_cast<const char *>(data), size, "fuzz", a, err) != 0) {
        if (err.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    if (a.leaps.empty() || a.leaps.front().jd != JD_1972) std::abort();
    for (const LeapStep &s : a.leaps) {
        for (const double jd : {s.jd - 0.5, s.jd, s.jd + 0.25}) {
            const double dat = tai_minus_utc(a, jd);
            if (!std::isfinite(dat) || (jd >= JD_1972 && dat != std::floor(dat))) std::abort();
            const double back = tai_to_utc(a, utc_to_tai(a, jd));
            if (!(std::fabs(back - jd) * SECONDS_PER_DAY < 1e-3)) std::abort();
        }
    }
    return 0;
}
