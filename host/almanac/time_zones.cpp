// Time zones through the system's tz database.  The date library reads
// the compiled zone files of /usr/share/zoneinfo (Debian builds it to use
// the operating system's database, never a download), so the offsets and
// the daylight-saving rules are those of the installed tzdata.
#include "time_zones.h"

#include <date/tz.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <string>

#include "civil_calendar.h"

namespace velkar::almanac {

namespace {

using std::chrono::seconds;

// The span of instants put to the database: the calendar years of date
// text.  Outside it the offset at the nearer end serves (the database's
// rules hold no more there than at its ends).
constexpr int64_t FIRST_SECOND = days_from_civil(MIN_CALENDAR_YEAR, 1, 1) * 86400;
constexpr int64_t LAST_SECOND = days_from_civil(MAX_CALENDAR_YEAR, 12, 31) * 86400;

int64_t clamped(int64_t s) { return std::min(std::max(s, FIRST_SECOND), LAST_SECOND); }

// The zone TZ names: ":Europe/Oslo", "Europe/Oslo" or a path into the
// zoneinfo folder; empty when TZ is unset or empty.
std::string zone_of_tz_variable() {
    const char *tz = std::getenv("TZ");
    std::string s = tz ? tz : "";
    if (!s.empty() && s[0] == ':') s.erase(0, 1);
    const std::string::size_type at = s.find("zoneinfo/");
    if (!s.empty() && s[0] == '/' && at != std::string::npos) s.erase(0, at + 9);
    return s;
}

}  // namespace

bool find_zone(const std::string &name, Zone &z, std::string &why) {
    if (name == "UTC" || name == "Z" || name == "utc") {
        z = Zone{nullptr, "UTC"};
        return true;
    }
    std::string key = name;
    const bool local = name == "local";
    if (local) key = zone_of_tz_variable();
    try {
        const date::time_zone *tz = key.empty() ? date::current_zone() : date::locate_zone(key);
        z = Zone{tz, std::string(tz->name())};
        return true;
    } catch (const std::exception &e) {
        if (local && !key.empty())
            why = "the environment's TZ='" + key + "' is not a zone of the tz database";
        else if (local)
            why = std::string("the system's time zone cannot be found (") + e.what() + ")";
        else
            why = "unknown time zone '" + name +
                  "'; give an IANA name of the tz database (/usr/share/zoneinfo) such as "
                  "Europe/Oslo or America/Santiago, UTC, or local";
        return false;
    }
}

long zone_offset_at(const Zone &z, int64_t unix_seconds) {
    if (!z.tz) return 0;
    const date::sys_seconds t{seconds{clamped(unix_seconds)}};
    return static_cast<long>(z.tz->get_info(t).offset.count());
}

bool zone_offset_of_local(const Zone &z, int64_t local_seconds, long &offset, std::string &why) {
    offset = 0;
    if (!z.tz) return true;
    const date::local_seconds t{seconds{clamped(local_seconds)}};
    const date::local_info li = z.tz->get_info(t);
    if (li.result == date::local_info::nonexistent) {
        why = "that clock time does not exist in " + z.name +
              ": the clocks skip it when daylight saving begins; give a time after the change "
              "or an offset";
        return false;
    }
    // Unique, or ambiguous: the first of the two is the earlier instant.
    offset = static_cast<long>(li.first.offset.count());
    return true;
}

int64_t first_existing_local(const Zone &z, int64_t local_seconds) {
    if (!z.tz) return local_seconds;
    const date::local_seconds t{seconds{clamped(local_seconds)}};
    const date::local_info li = z.tz->get_info(t);
    if (li.result != date::local_info::nonexistent) return local_seconds;
    // The gap ends at the second change's instant, on the new clock.
    const int64_t change = li.second.begin.time_since_epoch().count();
    return change + li.second.offset.count();
}

}  // namespace velkar::almanac
