// The per-star arithmetic of the batch star places one star at a time, and
// the choice of the lanes build (star_rows.h, compiled for any processor
// and for processors with AVX2 and with AVX-512) that runs the rows; the
// tests compare each build with the one-star path.
#include "batch/star_kernel.h"

#include <cmath>
#include <cstring>

#include "support/dispatch.h"
#include "velkar.h"

namespace velkar_batch {

namespace {

// Only the four optional columns go through here; ra and dec are indexed directly and must not be
// null.
inline double column(const double *c, size_t k) { return c != nullptr ? c[k] : 0.0; }

// One star, as the one-star places compute it.
inline void one_star(const StarDate &d, const cat_entry &star, double *ra, double *dec) {
    namespace math = velkar::math;
    double pos1[3], vel1[3], pos[3];
    starvectors(&star, pos1, vel1);
    if (d.modern) {
        // The two dates are subtracted before low is added: near 2.45 million days a double steps
        // by about 4.7e-10 day (40 microseconds), so adding low to tdb first would round it away.
        // bpn is filled only for APPARENT and stays zeroed for the other reaches.
        const math::Vec3<double> p = velkar_places::star_light_2006(
            velkar_places::star_from_observer_2006(
                math::vec3_of<double>(pos1), math::vec3_of<double>(vel1), (d.tdb - T0) + d.low,
                d.peb, d.bodies.days_per_au),
            d.bodies, velkar_places::splat_motion<double>(d.motion), d.reach, &d.bpn);
        pos[0] = p.x;
        pos[1] = p.y;
        pos[2] = p.z;
        vector2radec(pos, ra, dec);
        return;
    }
    const math::Vec3<double> p = velkar_places::star_from_observer(
        math::vec3_of<double>(pos1), math::vec3_of<double>(vel1), d.tdb - T0, d.peb);
    pos[0] = p.x;
    pos[1] = p.y;
    pos[2] = p.z;
    if (d.reach != velkar_places::ASTROMETRIC) {
        // Taken before deflect overwrites pos, so the light time belongs to the undeflected
        // vector, as in lane_stars.
        const double lighttime = velkar_places::norm3(pos) / C;
        velkar_places::deflect(pos, d.sun, pos);
        velkar_places::aberrate(pos, d.motion, lighttime, pos);
        if (d.reach == velkar_places::APPARENT) {
            if (d.one_rotation) {
                velkar_orient::rotate(d.bpn, pos, pos);
            } else {
                // Rotations do not commute: precession must come first, then nutation.
                double tmp[3];
                velkar_orient::rotate(d.prec, pos, tmp);
                velkar_orient::rotate(d.nut, tmp, pos);
            }
        }
    }
    vector2radec(pos, ra, dec);
}

}  // namespace

// Also finishes the lane builds' leftovers: with four lanes, rows 0 to 9 run as two groups and
// rows 8 and 9 come here, so both paths must keep the same arithmetic.
void star_rows_one_by_one(const StarDate &d, size_t begin, size_t end, const double *ra,
                          const double *dec, const double *pm_ra, const double *pm_dec,
                          const double *parallax, const double *radial_velocity, double *ra_out,
                          double *dec_out) {
    // One entry serves all the rows; each pass sets all six numbers again, so nothing carries over
    // from the previous star.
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

void star_rows(const StarDate &d, size_t begin, size_t end, const double *ra, const double *dec,
               const double *pm_ra, const double *pm_dec, const double *parallax,
               const double *radial_velocity, double *ra_out, double *dec_out) {
    // Chosen once, on the first call; initialization of a local static is thread-safe, which
    // matters because star_block calls this from several threads.
    static const decltype(&star_rows_base) rows =
        velkar::support::choose_build(&star_rows_base, &star_rows_avx2, &star_rows_avx512);
    rows(d, begin, end, ra, dec, pm_ra, pm_dec, parallax, radial_velocity, ra_out, dec_out);
}

}  // namespace velkar_batch
