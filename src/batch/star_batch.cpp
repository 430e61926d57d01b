// Places of many stars at one date.  The date's work (the Earth state, the
// observer at the site, the rotations of the model chosen, the observer's
// pieces of the deflection and aberration) is done once by the calling
// thread, through the same caches and functions as the one-star places; the
// per-star work then runs over blocks of rows on several threads, with the
// very operations of the one-star path.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "batch/reach.h"
#include "batch/star_kernel.h"
#include "batch/workers.h"
#include "places/earth_state.h"
#include "places/rotations.h"
#include "places/site.h"
#include "velkar.h"

namespace velkar_batch {

namespace {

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

}  // namespace

short star_date(int place, double tjd, const body *earth, double delta_t, const site_info *location,
                StarDate &d, double low) {
    // The model choice, read once: every row and the date's pieces follow
    // the same one.
    const bool modern = velkar_modern::modern_model();
    const bool at_site = place == VELKAR_TOPOCENTRIC || place == VELKAR_LOCAL;
    d = StarDate{};
    // The Earth's own states stay apart from the observer's: the modern
    // models' deflecting bodies are placed from them.
    double e_pos[3], e_vel[3], e_helio[3], ves[3];
    const short s = get_earth(tjd, earth, &d.tdb, e_pos, e_vel, e_helio, ves);
    if (s != VELKAR_STATUS_OK) return s;
    d.low = modern ? low : 0.0;
    if (modern) velkar_places::advance_earth(d.low, e_pos, e_vel, e_helio, ves);
    velkar_places::observer_of(modern, at_site, tjd, d.tdb, delta_t, location, e_pos, e_vel,
                               e_helio, d.peb, d.veb, d.pes, d.low);
    d.reach = reach_of_place(place);
    prepare_star_date(d, modern);
    d.bodies.days_per_au = velkar_places::light_days_per_au(velkar_places::ephemeris_km_per_au());
    if (modern && d.reach != velkar_places::ASTROMETRIC)
        return velkar_places::deflectors_2006(d.tdb, e_pos, e_vel, e_helio, ves, d.peb, at_site, 0,
                                              d.bodies);
    return VELKAR_STATUS_OK;
}

}  // namespace velkar_batch

namespace {

using velkar_batch::StarDate;

struct StarJob {
    const StarDate *date;
    const double *ra, *dec, *pm_ra, *pm_dec, *parallax, *radial_velocity;
    double *ra_out, *dec_out;
    short *status;
    std::atomic<bool> refused{false};  // some row held a NaN or an infinity
};

// Rows holding a number that is not finite get the one-star places'
// refusal: status VELKAR_STATUS_BAD_STAR and no place.  Returns whether
// there was one.
bool refuse_rows(const StarJob &j, size_t begin, size_t end) {
    const velkar_batch::StarColumns c{j.ra,     j.dec,      j.pm_ra,
                                      j.pm_dec, j.parallax, j.radial_velocity};
    // Column by column first, then the rows of a run that holds one.
    if (!velkar_batch::any_row_not_finite(c, begin, end)) return false;
    for (size_t k = begin; k < end; ++k) {
        if (!velkar_batch::row_not_finite(c, k)) continue;
        j.ra_out[k] = 0.0;
        j.dec_out[k] = 0.0;
        if (j.status != nullptr) j.status[k] = VELKAR_STATUS_BAD_STAR;
    }
    return true;
}

// Rows placed and then checked together, while their columns (48 bytes a
// row) are still in the second-level cache; a multiple of every lane count.
constexpr size_t CHECK_ROWS = 4096;

void star_block(void *context, int, size_t begin, size_t end) {
    StarJob &j = *static_cast<StarJob *>(context);
    bool refused = false;
    for (size_t lo = begin; lo < end; lo += CHECK_ROWS) {
        const size_t hi = end - lo > CHECK_ROWS ? lo + CHECK_ROWS : end;
        velkar_batch::star_rows(*j.date, lo, hi, j.ra, j.dec, j.pm_ra, j.pm_dec, j.parallax,
                                j.radial_velocity, j.ra_out, j.dec_out);
        if (j.status != nullptr)
            for (size_t k = lo; k < hi; ++k) j.status[k] = VELKAR_STATUS_OK;
        refused |= refuse_rows(j, lo, hi);
    }
    if (refused) j.refused.store(true, std::memory_order_relaxed);
}

// Rows per thread below which another thread costs more than it saves.
constexpr size_t MIN_STARS_PER_THREAD = 2048;
constexpr size_t MIN_STARS_PER_BLOCK = 1024;

}  // namespace

namespace {

// The batch at the TT date tjd + low.
short star_places(int place, double tjd, double low, const body *earth, double delta_t,
                  const site_info *location, size_t n, const double *ra, const double *dec,
                  const double *pm_ra, const double *pm_dec, const double *parallax,
                  const double *radial_velocity, double *ra_out, double *dec_out, short *status,
                  int threads) {
    if (place < VELKAR_APPARENT || place > VELKAR_LOCAL || threads < 0)
        return VELKAR_BATCH_BAD_ARGUMENT;
    const bool at_site = place == VELKAR_TOPOCENTRIC || place == VELKAR_LOCAL;
    if (earth == nullptr || (at_site && location == nullptr)) return VELKAR_BATCH_NULL_POINTER;
    if (n > 0 && (ra == nullptr || dec == nullptr || ra_out == nullptr || dec_out == nullptr))
        return VELKAR_BATCH_NULL_POINTER;
    if (n == 0) return VELKAR_STATUS_OK;

    // The date, as the one-star places find it: the calling thread's
    // Earth-state cache answers or refreshes exactly as for them.
    StarDate d;
    const short s = velkar_batch::star_date(place, tjd, earth, delta_t, location, d, low);
    if (s != VELKAR_STATUS_OK) {
        for (size_t k = 0; k < n; ++k) {
            ra_out[k] = 0.0;
            dec_out[k] = 0.0;
            if (status != nullptr) status[k] = s;
        }
        return s;
    }

    StarJob job{&d, ra, dec, pm_ra, pm_dec, parallax, radial_velocity, ra_out, dec_out, status};
    velkar_batch::run_blocks(n, velkar_batch::threads_for(n, threads, MIN_STARS_PER_THREAD),
                             MIN_STARS_PER_BLOCK, star_block, &job);
    // The only row failure once the date is had, so it is the first one's.
    return job.refused.load() ? VELKAR_STATUS_BAD_STAR : VELKAR_STATUS_OK;
}

}  // namespace

extern "C" short velkar_star_places(int place, double tjd, const body *earth, double delta_t,
                                    const site_info *location, size_t n, const double *ra,
                                    const double *dec, const double *pm_ra, const double *pm_dec,
                                    const double *parallax, const double *radial_velocity,
                                    double *ra_out, double *dec_out, short *status, int threads) {
    return star_places(place, tjd, 0.0, earth, delta_t, location, n, ra, dec, pm_ra, pm_dec,
                       parallax, radial_velocity, ra_out, dec_out, status, threads);
}

extern "C" short velkar_star_places_2part(int place, double tt1, double tt2, const body *earth,
                                          double delta_t, const site_info *location, size_t n,
                                          const double *ra, const double *dec, const double *pm_ra,
                                          const double *pm_dec, const double *parallax,
                                          const double *radial_velocity, double *ra_out,
                                          double *dec_out, short *status, int threads) {
    double low;
    const double tjd = velkar_places::split_date(tt1, tt2, &low);
    return star_places(place, tjd, low, earth, delta_t, location, n, ra, dec, pm_ra, pm_dec,
                       parallax, radial_velocity, ra_out, dec_out, status, threads);
}
