// The per-star arithmetic of the batch star places: the operations of the
// one-star path (catalog entry to vectors, space motion and shift to the
// observer, deflection, aberration, precession and nutation, angles), in
// their order.
#include "batch/star_kernel.h"

#include "places/rotations.h"
#include "velkar.h"

namespace velkar_batch {

void prepare_star_date(StarDate &d) {
    if (d.reach == velkar_places::APPARENT) {
        d.prec = velkar_places::precession_from_t0(d.tdb);
        d.nut = velkar_places::nutation_to_true(d.tdb);
    }
    velkar_places::sun_line(d.pes, d.sun);
    velkar_places::motion(d.veb, d.motion);
}

namespace {

inline double column(const double *c, size_t k) { return c != nullptr ? c[k] : 0.0; }

// One star, as the one-star places compute it.
inline void one_star(const StarDate &d, const cat_entry &star, double *ra, double *dec) {
    double pos1[3], vel1[3], pos[3];
    starvectors(&star, pos1, vel1);
    const double dt = d.tdb - T0;
    for (int i = 0; i < 3; ++i) pos[i] = (pos1[i] + vel1[i] * dt) - d.peb[i];
    if (d.reach != velkar_places::ASTROMETRIC) {
        const double lighttime = velkar_places::norm3(pos) / C;
        velkar_places::deflect(pos, d.sun, pos);
        velkar_places::aberrate(pos, d.motion, lighttime, pos);
        if (d.reach == velkar_places::APPARENT) {
            double tmp[3];
            velkar_orient::rotate(d.prec, pos, tmp);
            velkar_orient::rotate(d.nut, tmp, pos);
        }
    }
    vector2radec(pos, ra, dec);
}

}  // namespace

void star_rows(const StarDate &d, size_t begin, size_t end, const double *ra,
               const double *dec, const double *pm_ra, const double *pm_dec,
               const double *parallax, const double *radial_velocity, double *ra_out,
               double *dec_out) {
    cat_entry star{};
    for (size_t k = begin; k < end; ++k) {
        star.ra = ra[k];
        star.dec = dec[k];
        star.pm_ra = column(pm_ra, k);
        star.pm_dec = column(pm_dec, k);
        star.parallax = column(parallax, k);
        star.radial_velocity = column(radial_velocity, k);
        one_star(d, star, &ra_out[k], &dec_out[k]);
    }
}

}  // namespace velkar_batch
