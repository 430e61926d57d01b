// Places of a star from its catalog entry: apparent, virtual, astrometric,
// topocentric and local; and the mean place that belongs to an apparent
// place.
#include <cmath>
#include <cstring>

#include "math/numeric.h"
#include "places/place_path.h"
#include "places/site.h"
#include "velkar.h"

namespace {

using velkar_places::APPARENT;
using velkar_places::ASTROMETRIC;
using velkar_places::Reach;
using velkar_places::VIRTUAL;

// A catalog entry with a NaN or an infinity among its numbers has no place:
// a NaN motion would otherwise come out as a NaN place with status 0.
bool star_numbers_finite(const cat_entry &s) {
    return std::isfinite(s.ra) && std::isfinite(s.dec) && std::isfinite(s.pm_ra) &&
           std::isfinite(s.pm_dec) && std::isfinite(s.parallax) && std::isfinite(s.radial_velocity);
}

// The place under the modern models, from the Earth's states (e_*) at
// TDB date tdb, for the TT date tjd + low (low what one double of a
// two-part date drops: the Earth's states are already moved over it).
short star_place_2006(double tjd, double low, double tdb, const double e_pos[3],
                      const double e_vel[3], const double e_helio[3], const double e_hvel[3],
                      const cat_entry *star, bool at_site, double delta_t,
                      const site_info *location, Reach reach, double *ra, double *dec) {
    double obs_pos[3], obs_vel[3], obs_helio[3];
    velkar_places::observer_of(true, at_site, tjd, tdb, delta_t, location, e_pos, e_vel, e_helio,
                               obs_pos, obs_vel, obs_helio, low);
    velkar_places::Deflectors bodies{};
    bodies.days_per_au = velkar_places::light_days_per_au(velkar_places::ephemeris_km_per_au());
    if (reach != ASTROMETRIC) {
        const short s = velkar_places::deflectors_2006(tdb, e_pos, e_vel, e_helio, e_hvel, obs_pos,
                                                       at_site, 0, bodies);
        if (s != VELKAR_STATUS_OK) {
            *ra = 0.0;
            *dec = 0.0;
            return s;
        }
    }
    const velkar_orient::Rotation *bpn =
        reach == APPARENT ? &velkar_modern::bpn_rotation(tdb) : nullptr;
    double pos1[3], vel1[3];
    starvectors(star, pos1, vel1);
    namespace math = velkar::math;
    const math::Vec3<double> pos = velkar_places::star_light_2006(
        velkar_places::star_from_observer_2006(math::vec3_of<double>(pos1),
                                               math::vec3_of<double>(vel1), (tdb - T0) + low,
                                               obs_pos, bodies.days_per_au),
        bodies, velkar_places::splat_motion<double>(velkar_places::kept_motion(obs_vel)), reach,
        bpn);
    const double out[3] = {pos.x, pos.y, pos.z};
    vector2radec(out, ra, dec);
    return VELKAR_STATUS_OK;
}

// The place at TT date tjd + low: low (the part of a two-part date that one
// double drops, or 0) is read by the modern models alone.
short star_place(double tjd, double low, const body *earth, const cat_entry *star, bool at_site,
                 double delta_t, const site_info *location, Reach reach, double *ra, double *dec) {
    double tdb, peb[3], veb[3], pes[3], ves[3];
    short s = get_earth(tjd, earth, &tdb, peb, veb, pes, ves);
    if (s == VELKAR_STATUS_OK && !star_numbers_finite(*star)) s = VELKAR_STATUS_BAD_STAR;
    if (s != VELKAR_STATUS_OK) {
        *ra = 0.0;
        *dec = 0.0;
        return s;
    }
    if (velkar_modern::modern_model()) {
        velkar_places::advance_earth(low, peb, veb, pes, ves);
        return star_place_2006(tjd, low, tdb, peb, veb, pes, ves, star, at_site, delta_t, location,
                               reach, ra, dec);
    }
    if (at_site) velkar_places::add_site(false, tjd, tdb, delta_t, location, peb, veb, pes);

    double pos1[3], vel1[3];
    starvectors(star, pos1, vel1);
    // Space motion from T0 to the TDB date, then the shift to the observer.
    namespace math = velkar::math;
    const math::Vec3<double> p = velkar_places::star_from_observer(
        math::vec3_of<double>(pos1), math::vec3_of<double>(vel1), tdb - T0, peb);
    double pos[3] = {p.x, p.y, p.z};

    // The light time is needed only by the aberration.
    const double lighttime = reach == ASTROMETRIC ? 0.0 : velkar_places::norm3(pos) / C;
    velkar_places::finish_place(pos, pes, veb, lighttime, tdb, reach, ra, dec);
    return VELKAR_STATUS_OK;
}

}  // namespace

extern "C" {

short app_star(double tjd, const body *earth, const cat_entry *star, double *ra, double *dec) {
    return star_place(tjd, 0.0, earth, star, false, 0.0, nullptr, APPARENT, ra, dec);
}

short virtual_star(double tjd, const body *earth, const cat_entry *star, double *ra, double *dec) {
    return star_place(tjd, 0.0, earth, star, false, 0.0, nullptr, VIRTUAL, ra, dec);
}

short astro_star(double tjd, const body *earth, const cat_entry *star, double *ra, double *dec) {
    return star_place(tjd, 0.0, earth, star, false, 0.0, nullptr, ASTROMETRIC, ra, dec);
}

short topo_star(double tjd, const body *earth, double delta_t, const cat_entry *star,
                const site_info *location, double *ra, double *dec) {
    return star_place(tjd, 0.0, earth, star, true, delta_t, location, APPARENT, ra, dec);
}

short local_star(double tjd, const body *earth, double delta_t, const cat_entry *star,
                 const site_info *location, double *ra, double *dec) {
    return star_place(tjd, 0.0, earth, star, true, delta_t, location, VIRTUAL, ra, dec);
}

short velkar_star_place_2part(int place, double tt1, double tt2, const body *earth, double delta_t,
                              const site_info *location, const cat_entry *star, double *ra,
                              double *dec) {
    const Reach reaches[] = {APPARENT, VIRTUAL, ASTROMETRIC, APPARENT, VIRTUAL};
    if (place < VELKAR_APPARENT || place > VELKAR_LOCAL) return VELKAR_BATCH_BAD_ARGUMENT;
    const bool at_site = place >= VELKAR_TOPOCENTRIC;
    if (earth == nullptr || star == nullptr || ra == nullptr || dec == nullptr ||
        (at_site && location == nullptr))
        return VELKAR_BATCH_NULL_POINTER;
    double low;
    const double tjd = velkar_places::split_date(tt1, tt2, &low);
    return star_place(tjd, low, earth, star, at_site, at_site ? delta_t : 0.0, location,
                      reaches[place], ra, dec);
}

short mean_star(double tjd, const body *earth, double ra, double dec, double *mean_ra,
                double *mean_dec) {
    // A star without space motion at the distance of a zero parallax.
    cat_entry work;
    std::memset(&work, 0, sizeof work);
    std::memcpy(work.catalog_code, "CAT", 4);
    std::memcpy(work.star_name, "dummy", 6);

    double g_ra = ra - 24.0 * velkar_detail::trunc_toward_zero(ra / 24.0);
    if (g_ra < 0.0) g_ra += 24.0;
    double g_dec = dec;
    double n_ra = 0.0, n_dec = 0.0;

    for (int evaluation = 1;; ++evaluation) {
        work.ra = g_ra;
        work.dec = g_dec;
        double a_ra, a_dec;
        const short s = app_star(tjd, earth, &work, &a_ra, &a_dec);
        if (s != VELKAR_STATUS_OK) {
            *mean_ra = 0.0;
            *mean_dec = 0.0;
            // An ra or dec that is not a number never converges.
            if (s == VELKAR_STATUS_BAD_STAR) return VELKAR_STATUS_NO_CONVERGENCE;
            return static_cast<short>(VELKAR_STATUS_INNER + s);
        }
        double d_ra = a_ra - g_ra;
        if (d_ra < -12.0) d_ra += 24.0;
        if (d_ra > 12.0) d_ra -= 24.0;
        const double d_dec = a_dec - g_dec;
        n_ra = ra - d_ra;
        n_dec = dec - d_dec;
        if (std::fabs(n_ra - g_ra) <= 1e-10 || std::fabs(n_dec - g_dec) <= 1e-9) break;
        if (evaluation == 20) {
            *mean_ra = 0.0;
            *mean_dec = 0.0;
            return VELKAR_STATUS_NO_CONVERGENCE;
        }
        g_ra = n_ra;
        g_dec = n_dec;
    }
    // The right ascension is carried unreduced through the search, so a
    // caller's ra beyond [0, 24) leaves the result whole turns away when the
    // declination ends the search (a given ra of 48 h would come back as
    // about 48 h).  Whole turns are removed first; within [-24, 48) the two
    // steps that follow alone decide, as they always have.
    if (!(n_ra >= -24.0 && n_ra < 48.0)) n_ra -= 24.0 * std::floor(n_ra / 24.0);
    if (n_ra < 0.0) n_ra += 24.0;
    if (n_ra >= 24.0) n_ra -= 24.0;
    *mean_ra = n_ra;
    *mean_dec = n_dec;
    return VELKAR_STATUS_OK;
}

}  // extern "C"
