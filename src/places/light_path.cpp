// The corrections along the light path: shift of origin to the observer
// with the light time, deflection by the Sun's gravity, and the
// relativistic aberration by the observer's motion.
#include "velkar.h"

#include <cmath>

extern "C" {

void bary_to_geo(const double pos[3], const double observer_pos[3], double pos_out[3],
                 double *lighttime) {
    for (int i = 0; i < 3; ++i) pos_out[i] = pos[i] - observer_pos[i];
    *lighttime = std::sqrt(pos_out[0] * pos_out[0] + pos_out[1] * pos_out[1] +
                           pos_out[2] * pos_out[2]) /
                 C;
}

short sun_field(const double pos[3], const double observer_helio[3], double pos_out[3]) {
    const double pmag = std::sqrt(pos[0] * pos[0] + pos[1] * pos[1] + pos[2] * pos[2]);
    const double emag = std::sqrt(observer_helio[0] * observer_helio[0] +
                                  observer_helio[1] * observer_helio[1] +
                                  observer_helio[2] * observer_helio[2]);
    // A zero position or a zero observer-Sun vector has no direction: the
    // position is passed on unchanged.
    if (pmag == 0.0 || emag == 0.0) {
        for (int i = 0; i < 3; ++i) pos_out[i] = pos[i];
        return 0;
    }
    double p[3], e[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = pos[i] / pmag;
        e[i] = observer_helio[i] / emag;
    }
    // Cosine of the angle at the observer between the Sun and the object.
    const double cosd = -(e[0] * p[0]) - e[1] * p[1] - e[2] * p[2];
    if (std::fabs(cosd) > 0.9999999999) {
        // Toward the Sun or straight away from it: no defined bending plane.
        for (int i = 0; i < 3; ++i) pos_out[i] = pos[i];
        return 0;
    }
    const double sind = std::sqrt(1.0 - cosd * cosd);
    const double b = emag * sind;  // Sun's distance from the line of sight, AU
    const double bm = b * MAU;
    const double pqmag = std::sqrt(pmag * pmag + emag * emag - 2.0 * pmag * emag * cosd);
    const double zfinal = emag * cosd / b;
    const double zinit = (emag * cosd - pmag) / b;
    const double c = C * MAU / 86400.0;  // m/s
    const double k = 2.0 * GS / (c * (bm * c));
    const double phi = k *
                       (zfinal / std::sqrt(1.0 + zfinal * zfinal) -
                        zinit / std::sqrt(1.0 + zinit * zinit)) /
                       (1.0 + emag / pqmag);
    const double f = pmag * phi / sind;
    for (int i = 0; i < 3; ++i) pos_out[i] = pos[i] + f * (e[i] + cosd * p[i]);
    return 0;
}

short aberration(const double pos[3], const double observer_vel[3], double lighttime,
                 double pos_out[3]) {
    double pmag, tlight;
    if (lighttime == 0.0) {
        pmag = std::sqrt(pos[0] * pos[0] + pos[1] * pos[1] + pos[2] * pos[2]);
        tlight = pmag / C;
    } else {
        pmag = lighttime * C;
        tlight = lighttime;
    }
    const double vmag = std::sqrt(observer_vel[0] * observer_vel[0] +
                                  observer_vel[1] * observer_vel[1] +
                                  observer_vel[2] * observer_vel[2]);
    const double beta = vmag / C;
    const double dot =
        (pos[0] * observer_vel[0] + pos[1] * observer_vel[1]) + pos[2] * observer_vel[2];
    // An observer at rest, or a zero position, has no angle to the motion:
    // the cosine is taken as 0, so a resting observer sees the position
    // unchanged.
    const double den = pmag * vmag;
    const double cosd = (den == 0.0) ? 0.0 : dot / den;
    const double gammai = std::sqrt(1.0 - beta * beta);
    const double p = beta * cosd;
    const double q = (1.0 + p / (1.0 + gammai)) * tlight;
    const double r = 1.0 + p;
    for (int i = 0; i < 3; ++i) pos_out[i] = (gammai * pos[i] + q * observer_vel[i]) / r;
    return 0;
}

}  // extern "C"
