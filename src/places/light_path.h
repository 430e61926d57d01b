// The arithmetic of sun_field and aberration split into the part that
// depends on the observer alone (the same for every object at one date)
// and the part per object, so that the places can keep the first.  The
// exported functions are built from the same pieces: results agree to the
// last bit.  Internal to the library.
#ifndef VELKAR_PLACES_LIGHT_PATH_H
#define VELKAR_PLACES_LIGHT_PATH_H

#include <cmath>

#include "velkar.h"

namespace velkar_places {

// Length of a vector, the squares summed in index order.
inline double norm3(const double v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The observer's place relative to the Sun: distance and unit vector.
struct SunLine {
    double helio[3];
    double emag;
    double e[3];
};

inline void sun_line(const double observer_helio[3], SunLine &s) {
    for (int i = 0; i < 3; ++i) s.helio[i] = observer_helio[i];
    s.emag = norm3(observer_helio);
    for (int i = 0; i < 3; ++i) s.e[i] = observer_helio[i] / s.emag;
}

// Deflection of pos (relative to the observer) by the Sun's gravity, for an
// object at its finite distance.  pos_out may be pos.
inline void deflect(const double pos[3], const SunLine &s, double pos_out[3]) {
    const double pmag = norm3(pos);
    const double emag = s.emag;
    // A zero position or a zero observer-Sun vector has no direction: the
    // position is passed on unchanged.
    if (pmag == 0.0 || emag == 0.0) {
        for (int i = 0; i < 3; ++i) pos_out[i] = pos[i];
        return;
    }
    double p[3];
    for (int i = 0; i < 3; ++i) p[i] = pos[i] / pmag;
    const double *e = s.e;
    // Cosine of the angle at the observer between the Sun and the object.
    const double cosd = -(e[0] * p[0]) - e[1] * p[1] - e[2] * p[2];
    if (std::fabs(cosd) > 0.9999999999) {
        // Toward the Sun or straight away from it: no bending plane.
        for (int i = 0; i < 3; ++i) pos_out[i] = pos[i];
        return;
    }
    const double sind = std::sqrt(1.0 - cosd * cosd);
    const double b = emag * sind;  // Sun's distance from the line of sight, AU
    const double bm = b * MAU;
    const double pqmag = std::sqrt(pmag * pmag + emag * emag - 2.0 * pmag * emag * cosd);
    const double zfinal = emag * cosd / b;
    const double zinit = (emag * cosd - pmag) / b;
    const double c = C * MAU / 86400.0;  // m/s
    const double k = 2.0 * GS / (c * (bm * c));
    const double phi =
        k * (zfinal / std::sqrt(1.0 + zfinal * zfinal) - zinit / std::sqrt(1.0 + zinit * zinit)) /
        (1.0 + emag / pqmag);
    const double f = pmag * phi / sind;
    for (int i = 0; i < 3; ++i) pos_out[i] = pos[i] + f * (e[i] + cosd * p[i]);
}

// The observer's barycentric velocity with its speed and Lorentz factor.
struct Motion {
    double vel[3];
    double vmag, beta, gammai;
};

inline void motion(const double observer_vel[3], Motion &m) {
    for (int i = 0; i < 3; ++i) m.vel[i] = observer_vel[i];
    m.vmag = norm3(observer_vel);
    m.beta = m.vmag / C;
    m.gammai = std::sqrt(1.0 - m.beta * m.beta);
}

// Relativistic aberration of pos (relative to the observer); lighttime in
// days, or 0.0 to derive it from |pos|.  pos_out may be pos.
inline void aberrate(const double pos[3], const Motion &m, double lighttime, double pos_out[3]) {
    double pmag, tlight;
    if (lighttime == 0.0) {
        pmag = norm3(pos);
        tlight = pmag / C;
    } else {
        pmag = lighttime * C;
        tlight = lighttime;
    }
    const double *v = m.vel;
    const double dot = (pos[0] * v[0] + pos[1] * v[1]) + pos[2] * v[2];
    // An observer at rest, or a zero position, has no angle to the motion:
    // the cosine is taken as 0, so a resting observer sees the position
    // unchanged.
    const double den = pmag * m.vmag;
    const double cosd = (den == 0.0) ? 0.0 : dot / den;
    const double p = m.beta * cosd;
    const double q = (1.0 + p / (1.0 + m.gammai)) * tlight;
    const double r = 1.0 + p;
    for (int i = 0; i < 3; ++i) pos_out[i] = (m.gammai * pos[i] + q * v[i]) / r;
}

// The observer pieces for the given vectors, kept from the last request
// while the vectors stay the same (a run of places at one date and site).
const SunLine &kept_sun_line(const double observer_helio[3]);
const Motion &kept_motion(const double observer_vel[3]);

}  // namespace velkar_places

#endif
