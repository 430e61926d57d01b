// The corrections along the light path: shift of origin to the observer
// with the light time, deflection by the Sun's gravity, and the
// relativistic aberration by the observer's motion.
#include "places/light_path.h"

#include <cmath>

#include "support/thread_cache.h"
#include "velkar.h"

namespace {

inline bool same3(const double a[3], const double b[3]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The observer pieces of the last request, kept per thread.
struct KeptPieces {
    bool sun_line_filled = false;
    velkar_places::SunLine sun_line;
    bool motion_filled = false;
    velkar_places::Motion motion;
};
VELKAR_THREAD_CACHE(KeptPieces, kept_pieces)

}  // namespace

namespace velkar_places {

const SunLine &kept_sun_line(const double observer_helio[3]) {
    KeptPieces &k = kept_pieces();
    if (!k.sun_line_filled || !same3(observer_helio, k.sun_line.helio)) {
        sun_line(observer_helio, k.sun_line);
        k.sun_line_filled = true;
    }
    return k.sun_line;
}

const Motion &kept_motion(const double observer_vel[3]) {
    KeptPieces &k = kept_pieces();
    if (!k.motion_filled || !same3(observer_vel, k.motion.vel)) {
        motion(observer_vel, k.motion);
        k.motion_filled = true;
    }
    return k.motion;
}

}  // namespace velkar_places

extern "C" {

void bary_to_geo(const double pos[3], const double observer_pos[3], double pos_out[3],
                 double *lighttime) {
    for (int i = 0; i < 3; ++i) pos_out[i] = pos[i] - observer_pos[i];
    *lighttime = velkar_places::norm3(pos_out) / C;
}

short sun_field(const double pos[3], const double observer_helio[3], double pos_out[3]) {
    velkar_places::SunLine s;
    velkar_places::sun_line(observer_helio, s);
    velkar_places::deflect(pos, s, pos_out);
    return 0;
}

short aberration(const double pos[3], const double observer_vel[3], double lighttime,
                 double pos_out[3]) {
    velkar_places::Motion m;
    velkar_places::motion(observer_vel, m);
    velkar_places::aberrate(pos, m, lighttime, pos_out);
    return 0;
}

}  // extern "C"
