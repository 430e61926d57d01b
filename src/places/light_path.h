// The arithmetic of sun_field and aberration split into the part that
// depends on the observer alone (the same for every object at one date)
// and the part per object, so that the places can keep the first.  The
// exported functions are built from the same pieces: results agree to the
// last bit.  Internal to the library.
#ifndef VELKAR_PLACES_LIGHT_PATH_H
#define VELKAR_PLACES_LIGHT_PATH_H

#include <cmath>

#include "math/lanes.h"
#include "velkar.h"

namespace velkar_places {

namespace math = velkar::math;

// Length of a vector, the squares summed in index order.
inline double norm3(const double v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The formulas below are templates in T, a double for one object or
// Lanes<N> (math/lanes.h) for one object in each lane; every lane goes
// through the operations of one object, in their order and with their
// roundings.  A branch of the one-object path becomes both of its sides and
// a pick per lane; where returning early gives the same bits, the
// one-object path keeps the early return.

// The observer's place relative to the Sun: distance and unit vector.
// A star's position relative to the observer at obs (barycentric, AU): its
// catalog position pos1 (AU) moved by its space motion vel1 (AU/day) over
// dt days, then the shift of origin.
template <typename T>
VELKAR_ALWAYS_INLINE math::Vec3<T> star_from_observer(const math::Vec3<T> &pos1,
                                                      const math::Vec3<T> &vel1, T dt,
                                                      const double obs[3]) {
    const math::Vec3<T> o = math::vec3_of<T>(obs);
    return math::Vec3<T>{(pos1.x + vel1.x * dt) - o.x, (pos1.y + vel1.y * dt) - o.y,
                         (pos1.z + vel1.z * dt) - o.z};
}

template <typename T>
struct SunLineOf {
    T emag;
    math::Vec3<T> e;
};

template <typename T>
VELKAR_ALWAYS_INLINE SunLineOf<T> sun_line_of(const math::Vec3<T> &helio) {
    const T emag = math::norm(helio);
    return SunLineOf<T>{emag, math::Vec3<T>{helio.x / emag, helio.y / emag, helio.z / emag}};
}

// Deflection of pos (relative to the observer) by the Sun's gravity, for an
// object at its finite distance.
template <typename T>
VELKAR_ALWAYS_INLINE math::Vec3<T> deflect(const math::Vec3<T> &pos, const SunLineOf<T> &s) {
    using math::splat;
    const T pmag = math::norm(pos);
    const T emag = s.emag;
    // A zero position or a zero observer-Sun vector has no direction: the
    // position is passed on unchanged.
    const math::Mask<T> no_direction = (pmag == splat<T>(0.0)) | (emag == splat<T>(0.0));
    if constexpr (math::is_scalar<T>) {
        if (no_direction) return pos;
    }
    const math::Vec3<T> p{pos.x / pmag, pos.y / pmag, pos.z / pmag};
    const math::Vec3<T> &e = s.e;
    // Cosine of the angle at the observer between the Sun and the object.
    const T cosd = ((-(e.x * p.x)) - e.y * p.y) - e.z * p.z;
    // Toward the Sun or straight away from it: no bending plane.
    const math::Mask<T> aligned = math::abs(cosd) > splat<T>(0.9999999999);
    if constexpr (math::is_scalar<T>) {
        if (aligned) return pos;
    }
    const T sind = math::root(splat<T>(1.0) - cosd * cosd);
    const T b = emag * sind;  // Sun's distance from the line of sight, AU
    const T bm = b * splat<T>(MAU);
    const T pqmag =
        math::root((pmag * pmag + emag * emag) - ((splat<T>(2.0) * pmag) * emag) * cosd);
    const T zfinal = (emag * cosd) / b;
    const T zinit = (emag * cosd - pmag) / b;
    const T c = splat<T>(C * MAU / 86400.0);  // m/s
    const T k = splat<T>(2.0 * GS) / (c * (bm * c));
    const T phi = (k * (zfinal / math::root(splat<T>(1.0) + zfinal * zfinal) -
                        zinit / math::root(splat<T>(1.0) + zinit * zinit))) /
                  (splat<T>(1.0) + emag / pqmag);
    const T f = (pmag * phi) / sind;
    const math::Vec3<T> bent{pos.x + f * (e.x + cosd * p.x), pos.y + f * (e.y + cosd * p.y),
                             pos.z + f * (e.z + cosd * p.z)};
    if constexpr (math::is_scalar<T>) {
        return bent;
    } else {
        const math::Mask<T> keep = no_direction | aligned;
        return math::Vec3<T>{math::pick(keep, pos.x, bent.x), math::pick(keep, pos.y, bent.y),
                             math::pick(keep, pos.z, bent.z)};
    }
}

// The observer's barycentric velocity with its speed and Lorentz factor.
template <typename T>
struct MotionOf {
    math::Vec3<T> vel;
    T vmag, beta, gammai;
};

template <typename T>
VELKAR_ALWAYS_INLINE MotionOf<T> motion_of(const math::Vec3<T> &vel) {
    const T vmag = math::norm(vel);
    const T beta = vmag / math::splat<T>(C);
    return MotionOf<T>{vel, vmag, beta, math::root(math::splat<T>(1.0) - beta * beta)};
}

// Relativistic aberration of pos (relative to the observer); lighttime in
// days, or 0.0 to derive it from |pos|.
template <typename T>
VELKAR_ALWAYS_INLINE math::Vec3<T> aberrate(const math::Vec3<T> &pos, const MotionOf<T> &m,
                                            T lighttime) {
    using math::splat;
    T pmag, tlight;
    const math::Mask<T> derive = lighttime == splat<T>(0.0);
    if constexpr (math::is_scalar<T>) {
        if (derive) {
            pmag = math::norm(pos);
            tlight = pmag / C;
        } else {
            pmag = lighttime * C;
            tlight = lighttime;
        }
    } else {
        const T n = math::norm(pos);
        pmag = math::pick(derive, n, lighttime * splat<T>(C));
        tlight = math::pick(derive, n / splat<T>(C), lighttime);
    }
    const math::Vec3<T> &v = m.vel;
    const T dot = (pos.x * v.x + pos.y * v.y) + pos.z * v.z;
    // An observer at rest, or a zero position, has no angle to the motion:
    // the cosine is taken as 0, so a resting observer sees the position
    // unchanged.
    const T den = pmag * m.vmag;
    const T cosd = math::pick(den == splat<T>(0.0), splat<T>(0.0), dot / den);
    const T p = m.beta * cosd;
    const T q = (splat<T>(1.0) + p / (splat<T>(1.0) + m.gammai)) * tlight;
    const T r = splat<T>(1.0) + p;
    return math::Vec3<T>{(m.gammai * pos.x + q * v.x) / r, (m.gammai * pos.y + q * v.y) / r,
                         (m.gammai * pos.z + q * v.z) / r};
}

// The one-object pieces as the places keep them: the observer's vectors
// with what the formulas take from them.
struct SunLine {
    double helio[3];
    double emag;
    double e[3];
};

inline void sun_line(const double observer_helio[3], SunLine &s) {
    const SunLineOf<double> l =
        sun_line_of(math::Vec3<double>{observer_helio[0], observer_helio[1], observer_helio[2]});
    for (int i = 0; i < 3; ++i) s.helio[i] = observer_helio[i];
    s.emag = l.emag;
    s.e[0] = l.e.x;
    s.e[1] = l.e.y;
    s.e[2] = l.e.z;
}

// A kept Sun line in every lane.
template <typename T>
VELKAR_ALWAYS_INLINE SunLineOf<T> splat_sun_line(const SunLine &s) {
    return SunLineOf<T>{math::splat<T>(s.emag), math::vec3_of<T>(s.e)};
}

// Deflection as above for arrays; pos_out may be pos.
inline void deflect(const double pos[3], const SunLine &s, double pos_out[3]) {
    const math::Vec3<double> out =
        deflect(math::Vec3<double>{pos[0], pos[1], pos[2]}, splat_sun_line<double>(s));
    pos_out[0] = out.x;
    pos_out[1] = out.y;
    pos_out[2] = out.z;
}

struct Motion {
    double vel[3];
    double vmag, beta, gammai;
};

inline void motion(const double observer_vel[3], Motion &m) {
    const MotionOf<double> o =
        motion_of(math::Vec3<double>{observer_vel[0], observer_vel[1], observer_vel[2]});
    for (int i = 0; i < 3; ++i) m.vel[i] = observer_vel[i];
    m.vmag = o.vmag;
    m.beta = o.beta;
    m.gammai = o.gammai;
}

// A kept motion in every lane.
template <typename T>
VELKAR_ALWAYS_INLINE MotionOf<T> splat_motion(const Motion &m) {
    return MotionOf<T>{math::vec3_of<T>(m.vel), math::splat<T>(m.vmag), math::splat<T>(m.beta),
                       math::splat<T>(m.gammai)};
}

// Aberration as above for arrays; pos_out may be pos.
inline void aberrate(const double pos[3], const Motion &m, double lighttime, double pos_out[3]) {
    const math::Vec3<double> out =
        aberrate(math::Vec3<double>{pos[0], pos[1], pos[2]}, splat_motion<double>(m), lighttime);
    pos_out[0] = out.x;
    pos_out[1] = out.y;
    pos_out[2] = out.z;
}

// The observer pieces for the given vectors, kept from the last request
// while the vectors stay the same (a run of places at one date and site).
const SunLine &kept_sun_line(const double observer_helio[3]);
const Motion &kept_motion(const double observer_vel[3]);

}  // namespace velkar_places

#endif
