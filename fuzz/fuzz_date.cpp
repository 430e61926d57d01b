// Fuzz target: date text as the program and the Python package read it.
// Any text must be refused or read, without a crash, a hang or a
// sanitizer report, in UTC and in a zone with daylight saving; a UTC date
// that is read must print as a valid calendar date that reads back as the
// same instant, and its local day must hold it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "velkar_almanac.h"

namespace {

velkar_almanac *almanac() {
    static velkar_almanac *a = [] {
        velkar_almanac *p = nullptr;
        if (velkar_almanac_open("", "", &p, nullptr, 0) != 0) std::abort();
        return p;
    }();
    return a;
}

// "[+-]YYYY...-MM-DDTHH:MM:SS.ffffffZ": a month and a day that exist and a
// time of day; the year is checked by reading the text back.
void check_printed(const char *t) {
    const char *p = t + (t[0] == '-' || t[0] == '+');
    const char *dash = std::strchr(p, '-');
    if (!dash || dash - p < 4) std::abort();
    const int m = std::atoi(dash + 1), d = std::atoi(dash + 4);
    const int h = std::atoi(dash + 7), mi = std::atoi(dash + 10);
    const double s = std::atof(dash + 13);
    if (m < 1 || m > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s < 0 || s >= 61) std::abort();
    if (t[std::strlen(t) - 1] != 'Z') std::abort();
}

void round_trip(velkar_almanac *a, double jd) {
    char text[64];
    if (velkar_almanac_format_utc(a, jd, 6, text, sizeof text) != 0) std::abort();
    check_printed(text);
    int scale;
    double back;
    // Years beyond the calendar's range are refused, not misread.
    if (velkar_almanac_parse_date(a, text, &scale, &back, nullptr, 0) != 0) return;
    // Six decimals of a second, and the last bits of the Julian dates.
    const double ulp = std::nextafter(jd, HUGE_VAL) - jd;
    if (scale != VELKAR_SCALE_UTC || std::fabs(back - jd) > 4 * ulp + 1e-6 / 86400) std::abort();
    double from, to;
    if (velkar_almanac_zone_day(a, text, "Europe/Oslo", 12, nullptr, &from, &to, nullptr, 0) != 0)
        std::abort();
    // The zone lookups round to the second with 0.1 ms of slack.
    const double slack = 2e-4 / 86400;
    if (!(from <= jd + slack && jd < to + slack) || to - from > 25.0 / 24 + 1e-9 ||
        to - from < 23.0 / 24 - 1e-9)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    velkar_almanac *a = almanac();
    const std::string text(reinterpret_cast<const char *>(data), size);  // up to a NUL
    char msg[600];
    for (const char *zone : {"UTC", "Europe/Oslo"}) {
        int scale = -1;
        double jd = NAN;
        const int rc =
            velkar_almanac_parse_date_in_zone(a, text.c_str(), zone, &scale, &jd, msg, sizeof msg);
        if (rc != 0) {
            if (rc != VELKAR_ALMANAC_E_ARGUMENT || msg[0] == '\0') std::abort();
            continue;
        }
        if (!std::isfinite(jd)) std::abort();
        if (scale == VELKAR_SCALE_UTC && std::strcmp(text.c_str(), "now") != 0) round_trip(a, jd);
    }
    return 0;
}
