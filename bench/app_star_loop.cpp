// The library's own loop for a star catalog, the peer of `velkar batch`:
// reads the same CSV (ra, dec, pmra, pmdec, parallax, radial_velocity in
// catalog units; not timed), converts the entries and places them with
// app_star at one instant (timed), and prints the seconds taken and a
// checksum.  With "batch" last, the entries are converted before the
// clock starts and placed by one velkar_star_places call on the calling
// thread (the star batch on one thread, the peer of the whole run).  With
// "horizon" last, likewise one velkar_star_horizon call: topocentric
// places with their horizon coordinates at Greenwich, standard refraction
// (the peer of a run with --site greenwich --place topocentric).
// Usage: app_star_loop FILE.csv TT_JD [iau2006|iau1980 [batch|horizon]]
// (the model, iau2006 by default as for the program).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "velkar.h"
#include "velkar_almanac.h"
#include "velkar_ephem.h"

// The stars' entries (not timed), then one velkar_star_places call (or
// velkar_star_horizon with horizon) on this thread (timed).
int star_batch(const std::vector<velkar_catalog_star> &stars, double tt, const body &earth,
               velkar_ephem *eph, bool horizon) {
    const size_t n = stars.size();
    std::vector<double> col[6], ra_out(n), dec_out(n), zd(horizon ? n : 0), az(zd.size()),
        ra_refr(zd.size()), dec_refr(zd.size());
    for (const velkar_catalog_star &s : stars) {
        cat_entry e;
        velkar_almanac_catalog_to_entry(&s, &e, nullptr, 0);
        const double v[6] = {e.ra, e.dec, e.pm_ra, e.pm_dec, e.parallax, e.radial_velocity};
        for (int k = 0; k < 6; ++k) col[k].push_back(v[k]);
    }
    auto t0 = std::chrono::steady_clock::now();
    if (horizon) {
        // Greenwich, with the date's TT - UT1 and pole of 2025 (their values
        // do not change the work).
        const site_info greenwich = {51.4769, -0.0005, 46.0, 10.0, 1010.0};
        velkar_star_horizon(VELKAR_TOPOCENTRIC, tt, &earth, 68.99, 0.15, 0.19, &greenwich, 1, n,
                            col[0].data(), col[1].data(), col[2].data(), col[3].data(),
                            col[4].data(), col[5].data(), ra_out.data(), dec_out.data(), zd.data(),
                            az.data(), ra_refr.data(), dec_refr.data(), nullptr, 1);
    } else {
        velkar_star_places(VELKAR_APPARENT, tt, &earth, 0.0, nullptr, n, col[0].data(),
                           col[1].data(), col[2].data(), col[3].data(), col[4].data(),
                           col[5].data(), ra_out.data(), dec_out.data(), nullptr, 1);
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double sum = 0;
    for (size_t k = 0; k < n; ++k) sum += ra_out[k] + dec_out[k] + (horizon ? az[k] : 0.0);
    std::printf("%.6f %zu %.6f\n", secs, n, sum);
    velkar_ephem_close(eph);
    return 0;
}

int main(int argc, char **argv) {
    const std::string mode = argc == 5 ? argv[4] : "";
    if (argc < 3 || argc > 5 || (argc == 5 && mode != "batch" && mode != "horizon")) {
        std::fprintf(stderr,
                     "usage: app_star_loop FILE.csv TT_JD [iau2006|iau1980 [batch|horizon]]\n");
        return 2;
    }
    const std::string model = argc >= 4 ? argv[3] : "iau2006";
    if (model != "iau2006" && model != "iau1980") {
        std::fprintf(stderr, "app_star_loop: model must be iau2006 or iau1980\n");
        return 2;
    }
    velkar_set_model(model == "iau1980" ? VELKAR_MODEL_IAU1980 : VELKAR_MODEL_IAU2006);
    std::ifstream in(argv[1]);
    std::string line;
    std::getline(in, line);  // header: source_id,ra,dec,pmra,pmdec,parallax,radial_velocity
    std::vector<velkar_catalog_star> stars;
    while (std::getline(in, line)) {
        velkar_catalog_star s{};
        std::sscanf(line.c_str(), "%*[^,],%lf,%lf,%lf,%lf,%lf,%lf", &s.ra_deg, &s.dec_deg,
                    &s.pmra_mas, &s.pmdec_mas, &s.parallax_mas, &s.rv_kms);
        s.epoch = 2000.0;
        stars.push_back(s);
    }
    const double tt = std::atof(argv[2]);
    velkar_ephem *eph;
    char msg[512];
    static JPLEphemType image;
    if (velkar_ephem_open(velkar_ephem_default_path(), &eph, msg, sizeof msg) ||
        velkar_ephem_use_date(eph, tt, &image, msg, sizeof msg)) {
        std::fprintf(stderr, "%s\n", msg);
        return 1;
    }
    body earth;
    set_body(0, 3, "Earth", &earth);
    if (argc == 5) return star_batch(stars, tt, earth, eph, mode == "horizon");
    auto t0 = std::chrono::steady_clock::now();
    double sum = 0;
    for (const velkar_catalog_star &s : stars) {
        cat_entry e;
        velkar_almanac_catalog_to_entry(&s, &e, nullptr, 0);
        double ra, dec;
        app_star(tt, &earth, &e, &ra, &dec);
        sum += ra + dec;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.6f %zu %.6f\n", secs, stars.size(), sum);
    velkar_ephem_close(eph);
    return 0;
}
