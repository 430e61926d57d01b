// Catalog values in the units catalogs such as Gaia's use, many rows at
// once, to the library's entries at J2000.0: each row's units converted,
// then, for another epoch, the entry moved along its space motion by
// transform_cat itself.  The rows are independent; they are shared among
// the pool's threads in blocks.  (The epoch transformation is the C
// library's trigonometry, which lanes could not reproduce to the bit, so
// the rows go one at a time within a block.)
#include <cmath>
#include <cstddef>

#include "batch/workers.h"
#include "velkar.h"

namespace {

struct CatalogJob {
    const double *ra_deg, *dec_deg, *pmra, *pmdec, *parallax_mas, *rv_kms, *epoch;
    double epoch_all;
    double *ra, *dec, *pm_ra, *pm_dec, *parallax, *radial_velocity;
};

inline double column(const double *c, size_t k) { return c != nullptr ? c[k] : 0.0; }

// Whether the row's values are ones the conversion takes: finite, the
// right ascension in [0, 360], the declination in [-90, 90], the epoch a
// Julian year within 10000 years of the era.
inline bool usable(double ra, double dec, double pmra, double pmdec, double par, double rv,
                   double epoch) {
    return std::isfinite(ra) && ra >= 0.0 && ra <= 360.0 && std::isfinite(dec) &&
           std::fabs(dec) <= 90.0 && std::isfinite(pmra) && std::isfinite(pmdec) &&
           std::isfinite(par) && std::isfinite(rv) && std::isfinite(epoch) && epoch >= -10000.0 &&
           epoch <= 10000.0;
}

short catalog_row(const CatalogJob &j, size_t k) {
    const double ra = j.ra_deg[k], dec = j.dec_deg[k], pmra = column(j.pmra, k),
                 pmdec = column(j.pmdec, k), par = column(j.parallax_mas, k),
                 rv = column(j.rv_kms, k), epoch = j.epoch != nullptr ? j.epoch[k] : j.epoch_all;
    if (!usable(ra, dec, pmra, pmdec, par, rv, epoch)) {
        j.ra[k] = j.dec[k] = j.pm_ra[k] = j.pm_dec[k] = j.parallax[k] = j.radial_velocity[k] = NAN;
        return VELKAR_BATCH_BAD_ROW_VALUE;
    }
    cat_entry e;
    velkar_catalog_entry(ra, dec, pmra, pmdec, par, rv, epoch, &e);
    j.ra[k] = e.ra;
    j.dec[k] = e.dec;
    j.pm_ra[k] = e.pm_ra;
    j.pm_dec[k] = e.pm_dec;
    j.parallax[k] = e.parallax;
    j.radial_velocity[k] = e.radial_velocity;
    return VELKAR_STATUS_OK;
}

constexpr size_t MIN_ROWS_PER_THREAD = 2048;
constexpr size_t MIN_ROWS_PER_BLOCK = 1024;

}  // namespace

extern "C" {

void velkar_catalog_entry(double ra_deg, double dec_deg, double pmra, double pmdec,
                          double parallax_mas, double rv_kms, double epoch, cat_entry *entry) {
    const double cosd = std::cos(dec_deg * DEG2RAD);
    // mas/yr along the great circle to seconds of time per Julian century
    // in right ascension: / cos(dec), / 1000 (arcsec), / 15 (seconds of
    // time), * 100 (per century).  At the poles the motion has no right
    // ascension part.
    const double pm_ra = cosd > 1e-12 ? pmra / cosd / 150.0 : 0.0;
    const double pm_dec = pmdec / 10.0;  // arcsec per century
    const double parallax = parallax_mas / 1000.0;
    make_cat_entry("CAT", "", 0, ra_deg / 15.0, dec_deg, pm_ra, pm_dec, parallax, rv_kms, entry);
    if (entry->ra >= 24.0) entry->ra -= 24.0;
    if (epoch != 2000.0) transform_cat(1, epoch, entry, 2000.0, "CAT", entry);
}

short velkar_catalog_entries(size_t n, const double *ra_deg, const double *dec_deg,
                             const double *pmra, const double *pmdec, const double *parallax_mas,
                             const double *rv_kms, const double *epoch, double epoch_all,
                             double *ra, double *dec, double *pm_ra, double *pm_dec,
                             double *parallax, double *radial_velocity, short *status,
                             int threads) {
    if (threads < 0) return VELKAR_BATCH_BAD_ARGUMENT;
    if (n == 0) return VELKAR_STATUS_OK;
    if (ra_deg == nullptr || dec_deg == nullptr || ra == nullptr || dec == nullptr ||
        pm_ra == nullptr || pm_dec == nullptr || parallax == nullptr || radial_velocity == nullptr)
        return VELKAR_BATCH_NULL_POINTER;
    const CatalogJob job{ra_deg,    dec_deg, pmra, pmdec, parallax_mas, rv_kms,   epoch,
                         epoch_all, ra,      dec,  pm_ra, pm_dec,       parallax, radial_velocity};
    return velkar_batch::run_status_rows(n, threads, MIN_ROWS_PER_THREAD, MIN_ROWS_PER_BLOCK,
                                         status, [&job](size_t k) { return catalog_row(job, k); });
}

}  // extern "C"
