// Horizon places of many stars at one date and site: the topocentric or
// local places of the star batch (the date's work once, the stars in the
// lanes of batch/star_rows.h), then each star's zenith distance, azimuth
// and refraction in the site's frame of date, which is built once by the
// calling thread (horizon/horizon.h, the arithmetic of equ2hor).
//
// A block's rows go in short runs: the places of a run, then its horizon
// coordinates while its places are still in the processor's first-level
// cache.  The horizon step goes one star at a time: it is equ2hor's own
// arithmetic with the C library's trigonometry, which lanes could not
// reproduce to the bit.
#include <atomic>
#include <cmath>
#include <cstddef>

#include "batch/star_kernel.h"
#include "batch/workers.h"
#include "horizon/horizon.h"
#include "places/modern_path.h"
#include "velkar.h"

namespace {

struct HorizonJob {
    const velkar_batch::StarDate *date;
    const velkar_horizon::Frame *frame;
    const double *ra, *dec, *pm_ra, *pm_dec, *parallax, *radial_velocity;
    double *ra_out, *dec_out, *zenith_dist, *azimuth, *ra_refr, *dec_refr;
    short *status;
    std::atomic<bool> *refused;  // set when a row holds a number that is not finite
};

// A row holding a number that is not finite gets the one-star places'
// refusal, VELKAR_STATUS_BAD_STAR, with every output 0.
bool refuse_row(const HorizonJob &j, size_t k) {
    if (!velkar_batch::row_not_finite(
            {j.ra, j.dec, j.pm_ra, j.pm_dec, j.parallax, j.radial_velocity}, k))
        return false;
    j.ra_out[k] = j.dec_out[k] = j.zenith_dist[k] = j.azimuth[k] = 0.0;
    if (j.ra_refr != nullptr) j.ra_refr[k] = 0.0;
    if (j.dec_refr != nullptr) j.dec_refr[k] = 0.0;
    if (j.status != nullptr) j.status[k] = VELKAR_STATUS_BAD_STAR;
    j.refused->store(true, std::memory_order_relaxed);
    return true;
}

const double *from(const double *column, size_t k) {
    return column != nullptr ? column + k : nullptr;
}

// Rows of a run: few enough that its six outputs stay in the first-level
// cache, many enough to fill the lanes.
constexpr size_t RUN_ROWS = 256;

void horizon_block(void *context, int, size_t begin, size_t end) {
    const HorizonJob &j = *static_cast<const HorizonJob *>(context);
    for (size_t lo = begin; lo < end; lo += RUN_ROWS) {
        const size_t hi = end - lo > RUN_ROWS ? lo + RUN_ROWS : end;
        // Columns offset to the run, so that the lanes start on its first row.
        velkar_batch::star_rows(*j.date, 0, hi - lo, j.ra + lo, j.dec + lo, from(j.pm_ra, lo),
                                from(j.pm_dec, lo), from(j.parallax, lo),
                                from(j.radial_velocity, lo), j.ra_out + lo, j.dec_out + lo);
        for (size_t k = lo; k < hi; ++k) {
            if (refuse_row(j, k)) continue;
            double rar, decr;
            j.azimuth[k] = 0.0;
            velkar_horizon::to_horizon(*j.frame, j.ra_out[k], j.dec_out[k], &j.zenith_dist[k],
                                       &j.azimuth[k], &rar, &decr);
            if (j.ra_refr != nullptr) j.ra_refr[k] = rar;
            if (j.dec_refr != nullptr) j.dec_refr[k] = decr;
            if (j.status != nullptr) j.status[k] = VELKAR_STATUS_OK;
        }
    }
}

// Rows per thread below which another thread costs more than it saves
// (a star here costs several times its place alone).
constexpr size_t MIN_STARS_PER_THREAD = 512;
constexpr size_t MIN_STARS_PER_BLOCK = 256;

void put_failure(size_t n, short s, double *ra_out, double *dec_out, double *zenith_dist,
                 double *azimuth, double *ra_refr, double *dec_refr, short *status) {
    for (size_t k = 0; k < n; ++k) {
        ra_out[k] = dec_out[k] = zenith_dist[k] = azimuth[k] = 0.0;
        if (ra_refr != nullptr) ra_refr[k] = 0.0;
        if (dec_refr != nullptr) dec_refr[k] = 0.0;
        if (status != nullptr) status[k] = s;
    }
}

// The batch at the TT date tjd + low (low the part of a two-part date that
// one double drops, or 0): the places and the site's frame both take it.
short star_horizon(int place, double tjd, double low, const body *earth, double delta_t, double x,
                   double y, const site_info *location, short refr_mode, size_t n, const double *ra,
                   const double *dec, const double *pm_ra, const double *pm_dec,
                   const double *parallax, const double *radial_velocity, double *ra_out,
                   double *dec_out, double *zenith_dist, double *azimuth, double *ra_refr,
                   double *dec_refr, short *status, int threads) {
    if ((place != VELKAR_TOPOCENTRIC && place != VELKAR_LOCAL) || threads < 0)
        return VELKAR_BATCH_BAD_ARGUMENT;
    if (earth == nullptr || location == nullptr) return VELKAR_BATCH_NULL_POINTER;
    if (n > 0 && (ra == nullptr || dec == nullptr || ra_out == nullptr || dec_out == nullptr ||
                  zenith_dist == nullptr || azimuth == nullptr))
        return VELKAR_BATCH_NULL_POINTER;
    if (n == 0) return VELKAR_STATUS_OK;

    // The date and the site's frame, by the calling thread, in the order
    // of a star's place and then its equ2hor.
    velkar_batch::StarDate d;
    const short s = velkar_batch::star_date(place, tjd, earth, delta_t, location, d, low);
    if (s != VELKAR_STATUS_OK) {
        put_failure(n, s, ra_out, dec_out, zenith_dist, azimuth, ra_refr, dec_refr, status);
        return s;
    }
    velkar_horizon::Frame f;
    velkar_horizon::frame_at(tjd, delta_t, x, y, location, refr_mode, f, low);

    std::atomic<bool> refused{false};
    HorizonJob job{
        &d,     &f,      ra,          dec,     pm_ra,   pm_dec,   parallax, radial_velocity,
        ra_out, dec_out, zenith_dist, azimuth, ra_refr, dec_refr, status,   &refused};
    velkar_batch::run_blocks(n, velkar_batch::threads_for(n, threads, MIN_STARS_PER_THREAD),
                             MIN_STARS_PER_BLOCK, horizon_block, &job);
    return refused.load() ? VELKAR_STATUS_BAD_STAR : VELKAR_STATUS_OK;
}

}  // namespace

extern "C" short velkar_star_horizon(int place, double tjd, const body *earth, double delta_t,
                                     double x, double y, const site_info *location, short refr_mode,
                                     size_t n, const double *ra, const double *dec,
                                     const double *pm_ra, const double *pm_dec,
                                     const double *parallax, const double *radial_velocity,
                                     double *ra_out, double *dec_out, double *zenith_dist,
                                     double *azimuth, double *ra_refr, double *dec_refr,
                                     short *status, int threads) {
    return star_horizon(place, tjd, 0.0, earth, delta_t, x, y, location, refr_mode, n, ra, dec,
                        pm_ra, pm_dec, parallax, radial_velocity, ra_out, dec_out, zenith_dist,
                        azimuth, ra_refr, dec_refr, status, threads);
}

extern "C" short velkar_star_horizon_2part(
    int place, double tt1, double tt2, const body *earth, double delta_t, double x, double y,
    const site_info *location, short refr_mode, size_t n, const double *ra, const double *dec,
    const double *pm_ra, const double *pm_dec, const double *parallax,
    const double *radial_velocity, double *ra_out, double *dec_out, double *zenith_dist,
    double *azimuth, double *ra_refr, double *dec_refr, short *status, int threads) {
    double low;
    const double tjd = velkar_places::split_date(tt1, tt2, &low);
    return star_horizon(place, tjd, low, earth, delta_t, x, y, location, refr_mode, n, ra, dec,
                        pm_ra, pm_dec, parallax, radial_velocity, ra_out, dec_out, zenith_dist,
                        azimuth, ra_refr, dec_refr, status, threads);
}
