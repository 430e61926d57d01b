// Civil time zones of the IANA tz database, as the system installs it
// (/usr/share/zoneinfo, read through the date library's tz.h), behind a
// small interface the date text and the local days use.
#ifndef VELKAR_ALMANAC_TIME_ZONES_H
#define VELKAR_ALMANAC_TIME_ZONES_H

#include <cstdint>
#include <string>

namespace date {
class time_zone;
}

namespace velkar::almanac {

// A zone: tz null for UTC itself (which needs no database).
struct Zone {
    const date::time_zone *tz = nullptr;
    std::string name;  // the IANA name, or "UTC"
};

// The zone a name gives: "UTC" (also "Z"), "local" (the zone of the
// environment's TZ, else the system's /etc/localtime) or an IANA name
// such as "Europe/Oslo".  False with why set for a name the database does
// not hold, or no database.
bool find_zone(const std::string &name, Zone &z, std::string &why);

// The zone's offset from UTC, seconds east, at an instant given as seconds
// of UTC since 1970-01-01 (leap seconds not counted).
long zone_offset_at(const Zone &z, int64_t unix_seconds);

// The offset, seconds east, of a wall-clock time of the zone given as
// seconds since 1970-01-01 of that clock.  A time the clocks skip (the
// hour lost when daylight saving begins) is refused with why set; a time
// that occurs twice (the hour repeated when it ends) is taken at its
// earlier occurrence, under the offset in force before the change.
bool zone_offset_of_local(const Zone &z, int64_t local_seconds, long &offset, std::string &why);

// The first wall-clock second of the zone at or after local_seconds that
// exists: local_seconds itself, or the end of a gap the clocks skip (a
// midnight lost to daylight saving, as in Chile's changes at 24:00).
int64_t first_existing_local(const Zone &z, int64_t local_seconds);

}  // namespace velkar::almanac

#endif
