// The date-by-date arithmetic of the batch planet places one date at a
// time, and the choice of the four-date build (planet_rows.h, compiled for
// any processor and for processors with AVX2) that runs it.  Every build
// gives the one-date path's numbers to the bit.
#include "batch/planet_kernel.h"

#include "earth_orientation/rotation.h"
#include "earth_orientation/tilt.h"
#include "places/light_path.h"
#include "places/modern_path.h"
#include "places/place_path.h"
#include "support/dispatch.h"
#include "velkar.h"

namespace velkar_batch {

// The TT date itself is handed to tdb2tdt as its argument, and only the difference it returns is
// used; tt is dropped. That difference is in seconds, hence the division by 86400: 0.001 s moves
// the date by about 1.16e-8 day.
void tdb_dates4_one_by_one(const double tjd[4], double tdb[4]) {
    for (int i = 0; i < 4; ++i) {
        double tt = 0.0, tdb_minus_tt = 0.0;
        tdb2tdt(tjd[i], &tt, &tdb_minus_tt);
        tdb[i] = tjd[i] + tdb_minus_tt / 86400.0;
    }
}

void finish_four_one_by_one(const PlanetFour &f, double ra[4], double dec[4]) {
    for (int i = 0; i < 4; ++i) {
        // A copy, because f is const and the classic steps below rewrite the vector in place.
        double pos[3] = {f.g[i][0], f.g[i][1], f.g[i][2]};
        if (f.modern) {
            // Stays zeroed for the astrometric place, for which light_and_angles leaves giant_pos
            // and giant_vel unfilled.
            velkar_places::Deflectors bodies{};
            if (f.reach != velkar_places::ASTROMETRIC)
                velkar_places::deflectors_of(f.pos[i], f.vel[i], f.helio[i], f.hvel[i],
                                             f.giant_pos[i], f.giant_vel[i], f.pos[i], false,
                                             f.source, bodies, f.km_per_au);
            velkar_places::finish_place_2006(pos, true, bodies, f.vel[i], f.lighttime[i], f.reach,
                                             &f.bpn[i], &ra[i], &dec[i]);
            continue;
        }
        // The astrometric place skips all of this and takes its angles straight from the
        // light-time vector.
        if (f.reach != velkar_places::ASTROMETRIC) {
            velkar_places::SunLine sun;
            velkar_places::sun_line(f.helio[i], sun);
            velkar_places::Motion motion;
            velkar_places::motion(f.vel[i], motion);
            // Deflection and aberration come before the rotations because the Sun line and the
            // velocity are still on the axes of T0, as pos is.
            velkar_places::deflect(pos, sun, pos);
            velkar_places::aberrate(pos, motion, f.lighttime[i], pos);
            if (f.reach == velkar_places::APPARENT) {
                double mean_obliq, true_obliq, nut_lon, tmp[3];
                // dp and de hold the bare series, so the celestial-pole offsets are added here,
                // once.
                velkar_orient::tilt_from_series(f.tdb[i], f.dp[i] + f.psi_cor, f.de[i] + f.eps_cor,
                                                &mean_obliq, &true_obliq, &nut_lon);
                // Precession first, to the mean equator of date, which is where the nutation
                // rotation starts from.
                velkar_orient::rotate(velkar_orient::precession_rotation(T0, f.tdb[i]), pos, tmp);
                velkar_orient::rotate(
                    velkar_orient::nutation_rotation(mean_obliq, true_obliq, nut_lon), tmp, pos);
            }
        }
        vector2radec(pos, &ra[i], &dec[i]);
    }
}

void tdb_dates4(const double tjd[4], double tdb[4]) {
    // The build is chosen on the first call and kept; initialisation of a function's static is
    // thread-safe, so pool threads may arrive here together.
    static const decltype(&tdb_dates4_base) dates =
        velkar::support::choose_build(&tdb_dates4_base, &tdb_dates4_avx2);
    dates(tjd, tdb);
}

void finish_four(const PlanetFour &f, double ra[4], double dec[4]) {
    static const decltype(&finish_four_base) finish =
        velkar::support::choose_build(&finish_four_base, &finish_four_avx2);
    finish(f, ra, dec);
}

}  // namespace velkar_batch
