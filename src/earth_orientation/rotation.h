// The precession and nutation rotations as matrices, for precession,
// nutate and the places that keep a matrix for a repeated date.  Internal
// to the library.
#ifndef VELKAR_EARTH_ORIENTATION_ROTATION_H
#define VELKAR_EARTH_ORIENTATION_ROTATION_H

namespace velkar_orient {

// Elements named by the input component they multiply (first letter) and
// the output component they feed (second letter).
struct Rotation {
    double xx, yx, zx, xy, yy, zy, xz, yz, zz;
};

// IAU 1976 precession from the mean equator and equinox of TDB date
// jd_from to those of jd_to.
Rotation precession_rotation(double jd_from, double jd_to);

// Nutation from the mean to the true equator and equinox, from the mean and
// true obliquity (degrees) and the nutation in longitude (arcseconds).
Rotation nutation_rotation(double mean_obliq, double true_obliq, double nut_lon);

// pos_out = R pos, and the transposed (inverse) rotation; the input is read
// first, so pos_out may be pos.
inline void rotate(const Rotation &m, const double pos[3], double pos_out[3]) {
    const double p0 = pos[0], p1 = pos[1], p2 = pos[2];
    pos_out[0] = m.xx * p0 + m.yx * p1 + m.zx * p2;
    pos_out[1] = m.xy * p0 + m.yy * p1 + m.zy * p2;
    pos_out[2] = m.xz * p0 + m.yz * p1 + m.zz * p2;
}

inline void rotate_back(const Rotation &m, const double pos[3], double pos_out[3]) {
    const double p0 = pos[0], p1 = pos[1], p2 = pos[2];
    pos_out[0] = m.xx * p0 + m.xy * p1 + m.xz * p2;
    pos_out[1] = m.yx * p0 + m.yy * p1 + m.yz * p2;
    pos_out[2] = m.zx * p0 + m.zy * p1 + m.zz * p2;
}

}  // namespace velkar_orient

#endif
