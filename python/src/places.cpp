// The ephemeris holder and the places of stars and planets over arrays.
//
// Rows are reduced in runs: consecutive rows with the same date (and the
// same TT - UT1) form one run of stars, and consecutive dates that one image
// window serves one run of a planet; each run is one call of the library's
// batch entry points (velkar_star_places, velkar_planet_places).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common.h"

namespace velkar_py {

std::mutex &library_lock() {
    static std::mutex m;
    return m;
}

const double *column(const DArray &a, std::size_t n, const char *name) {
    if (a.ndim() != 1) throw py::value_error(std::string(name) + ": expected a one-dimensional array");
    if (n != 0 && static_cast<std::size_t>(a.shape(0)) != n)
        throw py::value_error(std::string(name) + ": expected " + std::to_string(n) + " values, got " +
                              std::to_string(a.shape(0)));
    return a.data();
}

namespace {

// The ephemeris whose image is registered now (registering an image also
// empties the library's Earth-state caches, so that no answer comes from
// another file).
const Ephemeris *g_registered = nullptr;

}  // namespace

Ephemeris::Ephemeris(const std::string &path) : path_(path) {
    char msg[512];
    velkar_ephem *e = nullptr;
    int rc = velkar_ephem_open(path.c_str(), &e, msg, sizeof msg);
    if (rc != 0) throw py::value_error(msg);  // "FILE: problem", from the loader
    eph_ = e;
    velkar_ephem_get_info(eph_, &info_);
    image_ = static_cast<JPLEphemType *>(std::calloc(1, sizeof(JPLEphemType)));
    if (!image_) {
        velkar_ephem_close(eph_);
        throw std::bad_alloc();
    }
}

Ephemeris::~Ephemeris() {
    std::lock_guard<std::mutex> lock(library_lock());
    if (g_registered == this) {
        setJPLPtr(nullptr);
        g_registered = nullptr;
    }
    velkar_ephem_close(eph_);
    std::free(image_);
}

bool Ephemeris::window_holds(double jd) const {
    return built_ && jd >= image_->startJD && jd <= image_->endJD;
}

void Ephemeris::claim() { g_registered = this; }

void Ephemeris::after_external_use(bool ok) {
    if (!ok) {
        built_ = false;
        g_registered = nullptr;
    } else {
        built_ = image_->endJD > image_->startJD;
    }
}

bool Ephemeris::serves(double jd) const {
    return covers(jd) && window_holds(std::max(jd - 1.0, info_.start_jd)) &&
           window_holds(std::min(jd + 1.0, info_.end_jd));
}

bool Ephemeris::use_date(double jd, std::string *msg) {
    if (!covers(jd)) {
        if (msg) *msg = "date outside the ephemeris";
        return false;
    }
    // The light-time passes of a place reach back a fraction of a day: keep
    // a day on either side inside the window when the file has it.
    const double lo = std::max(jd - 1.0, info_.start_jd);
    const double hi = std::min(jd + 1.0, info_.end_jd);
    double target = jd;
    if (!window_holds(lo))
        target = lo;
    else if (!window_holds(hi))
        target = hi;
    char buf[512];
    int rc = velkar_ephem_use_date(eph_, target, image_, buf, sizeof buf);
    if (rc != 0) {
        built_ = false;
        g_registered = nullptr;
        if (msg) *msg = buf;
        return false;
    }
    built_ = true;
    g_registered = this;
    return true;
}

namespace {

constexpr int kApparent = VELKAR_APPARENT, kTopocentric = VELKAR_TOPOCENTRIC, kLocal = VELKAR_LOCAL;

// Status given to a row whose date the ephemeris file does not cover: the
// library's own code for "the ephemeris cannot deliver".
constexpr short kStarNoEphemeris = 2;
constexpr short kPlanetNoEphemeris = 12;
// Status of a star row holding a value that is not a finite number.
constexpr short kStarRefused = -1;

struct StarColumns {
    const double *ra, *dec, *pm_ra, *pm_dec, *parallax, *rv;
};

// Places of stars off .. off + m - 1 at one date (the window registered),
// by the library's batch entry point: the date's work done once, the rows
// split over `threads` threads.
void run_stars(int place, double tjd, double delta_t, const site_info *site, const body &earth,
               const StarColumns &c, std::size_t off, std::size_t m, double *ra, double *dec,
               short *status, int threads) {
    velkar_star_places(place, tjd, &earth, delta_t, site, m, c.ra + off, c.dec + off,
                       c.pm_ra + off, c.pm_dec + off, c.parallax + off, c.rv + off, ra + off,
                       dec + off, status + off, threads);
}

// Places of one body at dates off .. off + m - 1 (the window registered
// holds them all), by the library's batch entry point.
void run_planet(int place, const body &planet, const body &earth, const double *tjd,
                double delta_t, const site_info *site, std::size_t off, std::size_t m, double *ra,
                double *dec, double *dis, short *status, int threads) {
    velkar_planet_places(place, m, tjd + off, &planet, &earth, delta_t, site, ra + off, dec + off,
                         dis + off, status + off, threads);
}

void check_place(int place, bool have_site) {
    if (place < kApparent || place > kLocal)
        throw py::value_error("place: expected 0 to 4 (apparent, virtual, astrometric, topocentric, local)");
    if ((place == kTopocentric || place == kLocal) && !have_site)
        throw py::value_error("topocentric and local places need a site");
}

site_info to_site(const py::object &s) {
    site_info site{};
    if (s.is_none()) return site;
    auto t = s.cast<std::vector<double>>();
    if (t.size() != 5) throw py::value_error("site: expected (latitude, longitude, height, temperature, pressure)");
    site.latitude = t[0];
    site.longitude = t[1];
    site.height = t[2];
    site.temperature = t[3];
    site.pressure = t[4];
    return site;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Places of n stars, row k at TT date tjd[k] with TT - UT1 delta_t[k]; a
// date column of one value serves every row.
py::tuple star_places(Ephemeris &e, int place, const DArray &tjd_a, const DArray &dt_a,
                      const py::object &site_o, const DArray &ra_a, const DArray &dec_a,
                      const DArray &pmra_a, const DArray &pmdec_a, const DArray &par_a,
                      const DArray &rv_a, int threads) {
    check_place(place, !site_o.is_none());
    if (threads < 0) throw py::value_error("threads: expected 0 (all cores) or a positive count");
    const std::size_t n = static_cast<std::size_t>(ra_a.size());
    const bool one_date = tjd_a.size() == 1 && dt_a.size() == 1;
    const double *tjd = column(tjd_a, one_date ? 1 : n, "tjd");
    const double *dt = column(dt_a, one_date ? 1 : n, "delta_t");
    StarColumns c{column(ra_a, n, "ra"),         column(dec_a, n, "dec"),
                  column(pmra_a, n, "pm_ra"),    column(pmdec_a, n, "pm_dec"),
                  column(par_a, n, "parallax"), column(rv_a, n, "radial_velocity")};
    const site_info site = to_site(site_o);
    const bool uses_dt = place == kTopocentric || place == kLocal;
    DArray ra_o = new_doubles(n), dec_o = new_doubles(n);
    SArray st_o = new_shorts(n);
    double *ra = ra_o.mutable_data(), *dec = dec_o.mutable_data();
    short *st = st_o.mutable_data();
    {
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(library_lock());
        body earth;
        set_body(0, 3, "Earth", &earth);
        std::size_t k = 0;
        while (k < n) {
            const double d = tjd[one_date ? 0 : k], u = dt[one_date ? 0 : k];
            std::size_t end = one_date ? n : k + 1;
            while (end < n && tjd[end] == d && (!uses_dt || dt[end] == u)) ++end;
            if (e.use_date(d)) {
                run_stars(place, d, u, &site, earth, c, k, end - k, ra, dec, st, threads);
            } else {
                for (std::size_t j = k; j < end; ++j) st[j] = kStarNoEphemeris;
            }
            for (std::size_t j = k; j < end; ++j)
                if (st[j] != 0) ra[j] = dec[j] = kNaN;
            k = end;
        }
        // The library places any number; a row holding a value that is not
        // a finite number (a refused catalog entry carries NaN) is marked
        // refused rather than given a place.
        in_blocks(n, threads, 1 << 16, [&](std::size_t, std::size_t lo, std::size_t hi) {
            for (std::size_t j = lo; j < hi; ++j)
                if (!(std::isfinite(c.ra[j]) && std::isfinite(c.dec[j]) &&
                      std::isfinite(c.pm_ra[j]) && std::isfinite(c.pm_dec[j]) &&
                      std::isfinite(c.parallax[j]) && std::isfinite(c.rv[j]))) {
                    st[j] = kStarRefused;
                    ra[j] = dec[j] = kNaN;
                }
        });
    }
    return py::make_tuple(ra_o, dec_o, st_o);
}

// Places of one body (1 Mercury ... 9 Pluto, 10 Sun, 11 Moon) at the TT
// dates tjd[k] with TT - UT1 delta_t[k].
py::tuple planet_places(Ephemeris &e, int place, int number, const DArray &tjd_a,
                        const DArray &dt_a, const py::object &site_o, int threads) {
    check_place(place, !site_o.is_none());
    if (threads < 0) throw py::value_error("threads: expected 0 (all cores) or a positive count");
    body planet, earth;
    if (set_body(0, static_cast<short>(number), "", &planet) != 0)
        throw py::value_error("body number: expected 1 (Mercury) to 11 (Moon)");
    set_body(0, 3, "Earth", &earth);
    const std::size_t n = static_cast<std::size_t>(tjd_a.size());
    const double *tjd = column(tjd_a, n, "tjd");
    const double *dt = column(dt_a, n, "delta_t");
    const site_info site = to_site(site_o);
    const bool uses_dt = place == kTopocentric || place == kLocal;
    DArray ra_o = new_doubles(n), dec_o = new_doubles(n), dis_o = new_doubles(n);
    SArray st_o = new_shorts(n);
    double *ra = ra_o.mutable_data(), *dec = dec_o.mutable_data(), *dis = dis_o.mutable_data();
    short *st = st_o.mutable_data();
    {
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(library_lock());
        std::size_t k = 0;
        while (k < n) {
            if (!e.use_date(tjd[k])) {
                st[k] = kPlanetNoEphemeris;
                ra[k] = dec[k] = dis[k] = kNaN;
                ++k;
                continue;
            }
            // The dates after k that the registered window serves without
            // a rebuild, with the same TT - UT1 where the place uses it.
            std::size_t end = k + 1;
            while (end < n && e.serves(tjd[end]) && (!uses_dt || dt[end] == dt[k])) ++end;
            run_planet(place, planet, earth, tjd, dt[k], &site, k, end - k, ra, dec, dis, st, threads);
            for (std::size_t j = k; j < end; ++j)
                if (st[j] != 0) ra[j] = dec[j] = dis[j] = kNaN;
            k = end;
        }
    }
    return py::make_tuple(ra_o, dec_o, dis_o, st_o);
}

}  // namespace

void bind_places(py::module_ &m) {
    py::class_<Ephemeris>(m, "Ephemeris", "An opened JPL ephemeris file (binary, ASCII or SPK).")
        .def(py::init<const std::string &>(), py::arg("path"))
        .def_property_readonly("path", &Ephemeris::path)
        .def_property_readonly("start_jd", [](const Ephemeris &e) { return e.info().start_jd; })
        .def_property_readonly("end_jd", [](const Ephemeris &e) { return e.info().end_jd; })
        .def_property_readonly("de_number", [](const Ephemeris &e) { return e.info().de_number; })
        .def_property_readonly("format", [](const Ephemeris &e) { return e.info().format; })
        .def_property_readonly("record_days", [](const Ephemeris &e) { return e.info().record_days; })
        .def_property_readonly("km_per_au", [](const Ephemeris &e) { return e.info().km_per_au; })
        .def_property_readonly("title", [](const Ephemeris &e) { return std::string(e.info().title); })
        .def("register_date",
             [](Ephemeris &e, double jd) {
                 std::string msg;
                 bool ok;
                 {
                     py::gil_scoped_release nogil;
                     std::lock_guard<std::mutex> lock(library_lock());
                     ok = e.use_date(jd, &msg);
                 }
                 if (!ok) throw py::value_error(msg);
             },
             py::arg("jd_tdb"),
             "Registers an image window holding the TDB date (for the low-level functions).")
        .def("star_places", &star_places, py::arg("place"), py::arg("tjd"), py::arg("delta_t"),
             py::arg("site"), py::arg("ra"), py::arg("dec"), py::arg("pm_ra"), py::arg("pm_dec"),
             py::arg("parallax"), py::arg("radial_velocity"), py::arg("threads") = 1,
             "Places of stars (library units), row k at TT date tjd[k]: (ra, dec, status).")
        .def("planet_places", &planet_places, py::arg("place"), py::arg("number"), py::arg("tjd"),
             py::arg("delta_t"), py::arg("site"), py::arg("threads") = 1,
             "Places of one body at TT dates: (ra, dec, dis, status).");
}

}  // namespace velkar_py
