// The model choice of the places and the horizon, and what the places take
// from the modern models: the rotation of date and the sidereal time, kept
// for the last date (places/site.h adds the observer's site with them).
#include <atomic>

#include "modern/modern.h"
#include "support/thread_cache.h"
#include "velkar.h"

namespace {

// The model choice, process-wide like the celestial-pole offsets: read at
// every call, so a change is seen by the next call of every thread.
std::atomic<int> MODEL{VELKAR_MODEL_IAU1980};

// The angles and rotation of the last date asked, one set per thread,
// keyed on the date and the celestial-pole offsets they were made with (the
// offsets in force are read at every call, so a change made by any thread
// is seen at once); the equation of the origins is added for that date
// when the sidereal time first needs it.  Nothing else enters the angles.  A date or offset that is
// not a number never matches.
struct Kept {
    bool filled = false;
    bool have_eo = false;
    double date = 0.0;
    double eo = 0.0;
    double dx = 0.0, dy = 0.0;
    velkar_modern::DateAngles angles;
    velkar_orient::Rotation bpn;
};
VELKAR_THREAD_CACHE(Kept, kept_angles)

Kept &kept(double date) {
    // The offsets are read once, and the angles made with the very values
    // the cache is keyed on.
    double dx, dy;
    velkar_modern::pole_offsets(&dx, &dy);
    Kept &k = kept_angles();
    if (!k.filled || !(date == k.date) || !(dx == k.dx) || !(dy == k.dy)) {
        k.angles = velkar_modern::date_angles(date, false, dx, dy);
        k.have_eo = false;
        k.bpn = velkar_modern::bpn_of(k.angles);
        k.date = date;
        k.dx = dx;
        k.dy = dy;
        k.filled = true;
    }
    return k;
}

}  // namespace

namespace velkar_modern {

bool modern_model() { return MODEL.load(std::memory_order_relaxed) == VELKAR_MODEL_IAU2006; }

const Rotation &bpn_rotation(double date) { return kept(date).bpn; }

void keep_bpn_rotation(double date, double dx, double dy, const DateAngles &a, const Rotation &r) {
    Kept &k = kept_angles();
    k.angles = a;
    k.have_eo = false;
    k.bpn = r;
    k.date = date;
    k.dx = dx;
    k.dy = dy;
    k.filled = true;
}

// The equation of the origins of the kept date.
double kept_eo(double date) {
    Kept &k = kept(date);
    if (!k.have_eo) {
        k.eo = equation_of_origins(date, k.bpn);
        k.have_eo = true;
    }
    return k.eo;
}

double gast_hours(double ut1, double date) { return gast_of(ut1, kept_eo(date)); }

double gast_hours(double ut1a, double ut1b, double date) {
    return gast_radians(ut1a, ut1b, kept_eo(date)) * (24.0 / 6.283185307179586476925287);
}

}  // namespace velkar_modern

extern "C" {

int velkar_set_model(int model) {
    if (model != VELKAR_MODEL_IAU1980 && model != VELKAR_MODEL_IAU2006)
        return VELKAR_STATUS_BAD_MODEL;
    MODEL.store(model, std::memory_order_relaxed);
    return VELKAR_STATUS_OK;
}

int velkar_model(void) { return MODEL.load(std::memory_order_relaxed); }

}  // extern "C"
