// Places of many stars at one date.  The date's work (the Earth state, the
// observer at the site, the rotations of the model chosen, the observer's
// pieces of the deflection and aberration) is done once by the calling
// thread, through the same caches and functions as the one-star places; the
// per-star work then runs over blocks of rows on several threads, with the
// very operations of the one-star path.
#include <cstddef>

#include "batch/reach.h"
#include "batch/star_kernel.h"
#include "batch/workers.h"
#include "places/earth_state.h"
#include "places/rotations.h"
#include "places/site.h"
#include "velkar.h"

namespace {

using velkar_batch::StarDate;

// Fills the date's pieces from reach, tdb and the observer's vectors, as
// the one-star places build them under the model choice (the rotations
// through the calling thread's kept matrices, only for the places that
// rotate).
void prepare_star_date(StarDate &d, bool modern) {
    d.one_rotation = modern;
    d.modern = modern;
    if (d.reach == velkar_places::APPARENT) {
        if (modern) {
            d.bpn = velkar_modern::bpn_rotation(d.tdb);
        } else {
            d.prec = velkar_places::precession_from_t0(d.tdb);
            d.nut = velkar_places::nutation_to_true(d.tdb);
        }
    }
    velkar_places::sun_line(d.pes, d.sun);
    velkar_places::motion(d.veb, d.motion);
}

struct StarJob {
    const StarDate *date;
    const double *ra, *dec, *pm_ra, *pm_dec, *parallax, *radial_velocity;
    double *ra_out, *dec_out;
    short *status;
};

void star_block(void *context, int, size_t begin, size_t end) {
    const StarJob &j = *static_cast<const StarJob *>(context);
    velkar_batch::star_rows(*j.date, begin, end, j.ra, j.dec, j.pm_ra, j.pm_dec, j.parallax,
                            j.radial_velocity, j.ra_out, j.dec_out);
    if (j.status != nullptr)
        for (size_t k = begin; k < end; ++k) j.status[k] = VELKAR_STATUS_OK;
}

// Every row failed with status s: outputs zero.
short fail_rows(size_t n, short s, double *ra_out, double *dec_out, short *status) {
    for (size_t k = 0; k < n; ++k) {
        ra_out[k] = 0.0;
        dec_out[k] = 0.0;
        if (status != nullptr) status[k] = s;
    }
    return s;
}

// Rows per thread below which another thread costs more than it saves.
constexpr size_t MIN_STARS_PER_THREAD = 2048;
constexpr size_t MIN_STARS_PER_BLOCK = 1024;

}  // namespace

extern "C" short velkar_star_places(int place, double tjd, const body *earth, double delta_t,
                                    const site_info *location, size_t n, const double *ra,
                                    const double *dec, const double *pm_ra, const double *pm_dec,
                                    const double *parallax, const double *radial_velocity,
                                    double *ra_out, double *dec_out, short *status, int threads) {
    if (place < VELKAR_APPARENT || place > VELKAR_LOCAL || threads < 0)
        return VELKAR_BATCH_BAD_ARGUMENT;
    const bool at_site = place == VELKAR_TOPOCENTRIC || place == VELKAR_LOCAL;
    if (earth == nullptr || (at_site && location == nullptr)) return VELKAR_BATCH_NULL_POINTER;
    if (n > 0 && (ra == nullptr || dec == nullptr || ra_out == nullptr || dec_out == nullptr))
        return VELKAR_BATCH_NULL_POINTER;
    if (n == 0) return VELKAR_STATUS_OK;

    // The date, as the one-star places find it: the calling thread's
    // Earth-state cache answers or refreshes exactly as for them.
    // The model choice, read once: every row and the date's pieces follow
    // the same one.
    const bool modern = velkar_modern::modern_model();
    StarDate d{};
    // The Earth's own states stay apart from the observer's: the modern
    // models' deflecting bodies are placed from them.
    double e_pos[3], e_vel[3], e_helio[3], ves[3];
    const short s = get_earth(tjd, earth, &d.tdb, e_pos, e_vel, e_helio, ves);
    if (s != VELKAR_STATUS_OK) return fail_rows(n, s, ra_out, dec_out, status);
    velkar_places::observer_of(modern, at_site, tjd, d.tdb, delta_t, location, e_pos, e_vel,
                               e_helio, d.peb, d.veb, d.pes);
    d.reach = velkar_batch::reach_of_place(place);
    prepare_star_date(d, modern);
    d.bodies.days_per_au = velkar_places::light_days_per_au(velkar_places::ephemeris_km_per_au());
    if (modern && d.reach != velkar_places::ASTROMETRIC) {
        const short b = velkar_places::deflectors_2006(d.tdb, e_pos, e_vel, e_helio, ves, d.peb,
                                                       at_site, 0, d.bodies);
        if (b != VELKAR_STATUS_OK) return fail_rows(n, b, ra_out, dec_out, status);
    }

    StarJob job{&d, ra, dec, pm_ra, pm_dec, parallax, radial_velocity, ra_out, dec_out, status};
    velkar_batch::run_blocks(n, velkar_batch::threads_for(n, threads, MIN_STARS_PER_THREAD),
                             MIN_STARS_PER_BLOCK, star_block, &job);
    return VELKAR_STATUS_OK;
}
