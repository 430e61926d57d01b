// Faster doors into the planetary ephemeris for the place computations.
// Internal to the library (not exported).  Each gives, bit for bit, the
// numbers and statuses of the solarsystem calls it stands for, doing only
// the work those numbers need.
#ifndef VELKAR_EPHEMERIS_EPHEMERIS_H
#define VELKAR_EPHEMERIS_EPHEMERIS_H

#include "ephemeris/registry.h"

namespace velkar_jpl {

// How many times an image was registered (setJPLPtr, null included) since
// the library was loaded: a cache filled from the image records the count
// and answers only while it is unchanged.
inline unsigned long image_generation() { return velkar::ephemeris::image_generation(); }

// Barycentric position (AU) of body body_number (1 Mercury ... 9 Pluto,
// 10 Sun, 11 Moon) at TDB date tdb: what solarsystem(tdb, body_number, 0,
// pos, vel) writes to pos, evaluating positions only.  Status as
// solarsystem's: 0, 1 (body number out of range) or 2 (the ephemeris
// cannot deliver); pos untouched on failure.
short body_position(double tdb, short body_number, double pos[3]);

// Where the last date placed in the image fell: its record, the midnight
// its day was split at, and the offset of that midnight in the record.
// A date of the same day and record is placed from these in three
// additions, with the very numbers the full placing gives.  Starts empty
// ({}); meant to live for one place computation, over which the registered
// image does not change.
struct DateHint {
    const void *image;  // null: empty
    int record;
    double midnight;
    double offset;   // (midnight - 0.5) - (start of the record), days
    double inverse;  // 1 / record length where that is exact, else 0
    double record_days;
};

// body_position, and the same numbers and statuses, placing tdb through
// the hint where it can and leaving the hint describing tdb's placing.
short body_position(double tdb, short body_number, double pos[3], DateHint &hint);

// The body's barycentric and heliocentric states from one evaluation:
// what solarsystem with origin 0 and then with origin 1 writes.  Status 0,
// or the status of the first of those two calls that fails; the
// heliocentric outputs are untouched when it is the second (the Sun
// relative to itself).
short body_states(double tdb, short body_number, double bary_pos[3], double bary_vel[3],
                  double helio_pos[3], double helio_vel[3]);

// body_position at four TDB dates, each with its own hint: status[i],
// pos[i] and hint[i] are what body_position(tdb[i], body_number, pos[i],
// hint[i]) gives and leaves (pos[i] untouched where status[i] is not 0).
void body_positions4(const double tdb[4], short body_number, double pos[4][3], DateHint hint[4],
                     short status[4]);

// The Earth's states (body_states for body 3) at four TDB dates: true
// when the ephemeris serves all four, and then each date's states are
// body_states' to the bit; false (outputs unspecified) when it cannot
// serve one of them.  Touches no cache.
bool earth_states4(const double tdb[4], double bary_pos[4][3], double bary_vel[4][3],
                   double helio_pos[4][3], double helio_vel[4][3]);

// The barycentric position (AU) and velocity (AU/day) of a body other than
// the Earth and the Moon (1, 2, 4 .. 10) from one evaluation of its row,
// the velocity the derivative of the position's Chebyshev series, placing
// tdb through the hint.  Status 0; VELKAR_STATUS_BAD_BODY for
// another body; VELKAR_STATUS_NO_EPHEMERIS where the image cannot serve
// the date; pos and vel untouched on failure.
short body_state(double tdb, short body_number, double pos[3], double vel[3], DateHint &hint);

// body_state at four TDB dates: true when the image serves all four, each
// date's state then body_state's to the bit; false (outputs unspecified)
// otherwise.
bool body_states4(const double tdb[4], short body_number, double pos[4][3], double vel[4][3],
                  DateHint hint[4]);

}  // namespace velkar_jpl

#endif
