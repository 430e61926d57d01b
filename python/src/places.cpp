// The ephemeris holder and the places of stars and planets over arrays.
//
// Rows are reduced in runs: consecutive rows with the same date (and the
// same TT - UT1) form one run of stars, and consecutive dates that one image
// window serves one run of a planet; each run is one call of the library's
// batch entry points (velkar_star_places, velkar_planet_places_rows, the
// latter with each date's own TT - UT1 and celestial-pole offsets).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ios>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "buffers.h"
#include "common.h"
#include "pool.h"
#include "velkar_almanac.h"
#include "velkar_ephem.h"

namespace velkar_py {

std::mutex &library_lock() {
    static std::mutex m;
    return m;
}

const double *column(const DArray &a, std::size_t n, const char *name) {
    if (a.ndim() != 1)
        throw py::value_error(std::string(name) + ": expected a one-dimensional array");
    if (n != 0 && static_cast<std::size_t>(a.shape(0)) != n)
        throw py::value_error(std::string(name) + ": expected " + std::to_string(n) +
                              " values, got " + std::to_string(a.shape(0)));
    return a.data();
}

const double *low_parts(const py::object &o, DArray &keep, std::size_t n) {
    if (o.is_none()) return nullptr;
    keep = o.cast<DArray>();
    return column(keep, n, "tt_low");
}

namespace {

// The low-level model choice and offsets (guarded by library_lock()).
int g_low_model = VELKAR_MODEL_IAU1980;
double g_low_dx = 0.0, g_low_dy = 0.0;

}  // namespace

void check_model(int model) {
    if (model != VELKAR_MODEL_IAU1980 && model != VELKAR_MODEL_IAU2006)
        throw py::value_error("model: expected 0 (iau1980) or 1 (iau2006)");
}

void set_low_level_model(int model) {
    g_low_model = model;
    velkar_set_model(model);
}

int low_level_model() { return g_low_model; }

void set_low_level_pole(double dx, double dy) {
    g_low_dx = dx;
    g_low_dy = dy;
    velkar_cel_pole_2006(dx, dy);
}

ModelScope::ModelScope(int model) : model_(model) { velkar_set_model(model); }

ModelScope::~ModelScope() {
    velkar_set_model(g_low_model);
    if (touched_) velkar_cel_pole_2006(g_low_dx, g_low_dy);
}

void ModelScope::pole(double dx, double dy) {
    if (model_ != VELKAR_MODEL_IAU2006) return;
    if (touched_ && dx == dx_ && dy == dy_) return;
    velkar_cel_pole_2006(dx, dy);
    dx_ = dx;
    dy_ = dy;
    touched_ = true;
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
// Status of a star row holding a value that is not a finite number, and
// of one whose place comes out as a NaN or an infinity (a motion too large
// to follow to the date).
constexpr short kStarRefused = -1;
constexpr short kStarNotFinite = -2;

struct StarColumns {
    const double *ra, *dec, *pm_ra, *pm_dec, *parallax, *rv;
};

// The rows of one run of stars (one date, rows off .. off + m - 1 of the
// columns), placed chunk by chunk on the module's threads.  Each chunk is
// one call of the library's batch entry point on one thread (with a site,
// the horizon batch and, for another place than the topocentric, the star
// batch too), then a pass over the same rows while they are still in the
// cache: a row holding a value that is not a finite number is marked
// refused (the library places any number; a refused catalog entry carries
// NaN), one whose place is not finite is marked so, every row that failed
// gets NaN, and with a site the altitude and whether the star is above
// the horizon are written.  first_bad: the lowest row that failed, if any.
struct StarRun {
    int place;
    double tjd, delta_t;
    // With two_part, the date is tjd + tt2 (the library's two-part batches).
    bool two_part = false;
    double tt2 = 0.0;
    const site_info *site;
    const body *earth;
    bool date_ok;  // false: the ephemeris cannot deliver the date
    StarColumns c;
    std::size_t off;
    double *ra, *dec;
    short *status;
    // With a site's horizon (zd not null): the pole offsets, the refraction
    // mode and the horizon columns, through the library's horizon batch;
    // with `also` another place than the topocentric one, the one that
    // goes to ra, dec (the star batch on the same rows).
    double px = 0.0, py = 0.0;
    short refr = 0;
    int also = kTopocentric;
    double *zd = nullptr, *az = nullptr, *rar = nullptr, *decr = nullptr, *alt = nullptr;
    bool *above = nullptr;
    std::atomic<std::size_t> first_bad{std::numeric_limits<std::size_t>::max()};
};

// Rows of a chunk's slices: the scratch columns of the second place below
// (80 kB on the stack) stay in the second-level cache.
constexpr std::size_t kSliceRows = 4096;

void places_of(const StarRun &r, int place, std::size_t a, std::size_t m, double *ra, double *dec,
               short *st) {
    const StarColumns &c = r.c;
    if (r.two_part)
        velkar_star_places_2part(place, r.tjd, r.tt2, r.earth, r.delta_t, r.site, m, c.ra + a,
                                 c.dec + a, c.pm_ra + a, c.pm_dec + a, c.parallax + a, c.rv + a, ra,
                                 dec, st, 1);
    else
        velkar_star_places(place, r.tjd, r.earth, r.delta_t, r.site, m, c.ra + a, c.dec + a,
                           c.pm_ra + a, c.pm_dec + a, c.parallax + a, c.rv + a, ra, dec, st, 1);
}

void horizon_of(const StarRun &r, std::size_t a, std::size_t m, double *ra, double *dec) {
    const StarColumns &c = r.c;
    if (r.two_part)
        velkar_star_horizon_2part(r.place, r.tjd, r.tt2, r.earth, r.delta_t, r.px, r.py, r.site,
                                  r.refr, m, c.ra + a, c.dec + a, c.pm_ra + a, c.pm_dec + a,
                                  c.parallax + a, c.rv + a, ra, dec, r.zd + a, r.az + a, r.rar + a,
                                  r.decr + a, r.status + a, 1);
    else
        velkar_star_horizon(r.place, r.tjd, r.earth, r.delta_t, r.px, r.py, r.site, r.refr, m,
                            c.ra + a, c.dec + a, c.pm_ra + a, c.pm_dec + a, c.parallax + a,
                            c.rv + a, ra, dec, r.zd + a, r.az + a, r.rar + a, r.decr + a,
                            r.status + a, 1);
}

// Rows a .. a + m - 1 (m <= kSliceRows) by the library.
void place_slice(StarRun &r, std::size_t a, std::size_t m) {
    if (r.zd == nullptr) {
        places_of(r, r.place, a, m, r.ra + a, r.dec + a, r.status + a);
        return;
    }
    if (r.also == kTopocentric) {
        horizon_of(r, a, m, r.ra + a, r.dec + a);
        return;
    }
    // The topocentric place behind the horizon coordinates is not returned;
    // a row fails where either place does (the horizon's status first).
    double tra[kSliceRows], tdec[kSliceRows];
    short st[kSliceRows];
    horizon_of(r, a, m, tra, tdec);
    places_of(r, r.also, a, m, r.ra + a, r.dec + a, st);
    for (std::size_t k = 0; k < m; ++k)
        if (r.status[a + k] == 0) r.status[a + k] = st[k];
}

// Whether row j of the run's columns holds only finite numbers.
inline bool finite_row(const StarColumns &c, std::size_t j) {
    // x - x is 0 for a finite x and NaN for an infinity or a NaN, so the
    // sum is 0 exactly when all six are finite numbers (one test a row, no
    // branch per value).
    const double z = (((((c.ra[j] - c.ra[j]) + (c.dec[j] - c.dec[j])) + (c.pm_ra[j] - c.pm_ra[j])) +
                       (c.pm_dec[j] - c.pm_dec[j])) +
                      (c.parallax[j] - c.parallax[j])) +
                     (c.rv[j] - c.rv[j]);
    return z == 0.0;
}

// The pass over rows a .. b - 1 after the library's: the statuses of rows
// it placed but should not have or whose place is not finite, NaN in the
// rows that failed, the altitude.  Returns the first row that failed.
std::size_t check_rows(StarRun &r, std::size_t a, std::size_t b) {
    const StarColumns &c = r.c;
    const bool horizon = r.zd != nullptr;
    std::size_t first = std::numeric_limits<std::size_t>::max();
    for (std::size_t j = a; j < b; ++j) {
        // The place's two angles and, with a site, the zenith distance that
        // the other horizon numbers follow from.
        const double out = horizon ? (r.ra[j] + r.dec[j]) + r.zd[j] : r.ra[j] + r.dec[j];
        const bool placed = finite_row(c, j) && r.status[j] == 0;
        if (__builtin_expect(placed && out - out == 0.0, 1)) {
            if (horizon) {
                r.alt[j] = 90.0 - r.zd[j];
                r.above[j] = r.alt[j] > 0.0;
            }
            continue;
        }
        if (!finite_row(c, j))
            r.status[j] = kStarRefused;
        else if (r.status[j] == 0)
            r.status[j] = kStarNotFinite;
        r.ra[j] = r.dec[j] = std::numeric_limits<double>::quiet_NaN();
        if (horizon) {
            r.zd[j] = r.az[j] = r.rar[j] = r.decr[j] = r.alt[j] =
                std::numeric_limits<double>::quiet_NaN();
            r.above[j] = false;
        }
        if (first > j) first = j;
    }
    return first;
}

void star_chunk(void *context, std::size_t lo, std::size_t hi) {
    StarRun &r = *static_cast<StarRun *>(context);
    std::size_t first = std::numeric_limits<std::size_t>::max();
    for (std::size_t a = r.off + lo, b = r.off + hi; a < b; a += kSliceRows) {
        const std::size_t m = std::min(kSliceRows, b - a);
        if (r.date_ok)
            place_slice(r, a, m);
        else
            std::fill(r.status + a, r.status + a + m, kStarNoEphemeris);
        first = std::min(first, check_rows(r, a, a + m));
    }
    std::size_t seen = r.first_bad.load(std::memory_order_relaxed);
    while (first < seen && !r.first_bad.compare_exchange_weak(seen, first)) {
    }
}

// Rows a thread takes at a time: many chunks per thread, so that a thread
// the system delays holds up little, each long against the date's work
// that every call of the entry point repeats (from its thread's caches,
// about a microsecond) and short enough that its columns (64 bytes a row)
// stay in the processor's second-level cache for the second pass.
std::size_t star_chunk_rows(std::size_t n, int threads) {
    const std::size_t t = static_cast<std::size_t>(pool_threads(threads));
    std::size_t rows = n / (8 * t);
    rows = std::max<std::size_t>(1024, std::min<std::size_t>(4096, rows));
    return rows / 64 * 64;  // whole groups of lanes
}

// Rows per thread below which another thread costs more than it saves.
constexpr std::size_t kMinStarsPerThread = 2048;

// The shortest chunks, near a call's end: long against the date's work
// each call of the entry point repeats (about a microsecond), with a site
// fewer rows, each costing several times a place.
constexpr std::size_t kLeastStarChunk = 1024;
constexpr std::size_t kLeastHorizonChunk = 256;

// Places of one body at dates off .. off + m - 1 (the window registered
// holds them all), by the library's batch entry point, each row with its
// own TT - UT1 and celestial-pole offsets where given (null: none).
// With tt2 (the low parts of two-part TT dates), the two-part batch.
void run_planet(int place, const body &planet, const body &earth, const double *tjd,
                const double *tt2, const double *delta_t, const double *dx, const double *dy,
                const site_info *site, std::size_t off, std::size_t m, double *ra, double *dec,
                double *dis, short *status, int threads) {
    const double *rdt = delta_t ? delta_t + off : nullptr;
    const double *rdx = dx ? dx + off : nullptr, *rdy = dy ? dy + off : nullptr;
    if (tt2 != nullptr)
        velkar_planet_places_2part(place, m, tjd + off, tt2 + off, &planet, &earth, 0.0, rdt, rdx,
                                   rdy, site, ra + off, dec + off, dis + off, status + off,
                                   threads);
    else
        velkar_planet_places_rows(place, m, tjd + off, &planet, &earth, 0.0, rdt, rdx, rdy, site,
                                  ra + off, dec + off, dis + off, status + off, threads);
}

// The pole coordinates (arcseconds, a column or none) that place the site
// of topocentric and local rows under IAU 2006 (velkar_polar_motion_2006);
// none, or rows whose place does not use them, leave the pole at zero.
// The library's pole is set back to zero when the call ends.
class SitePole {
   public:
    SitePole(const py::object &px, const py::object &py, std::size_t n, bool used) {
        if (!used || px.is_none() || py.is_none()) return;
        x_ = px.cast<DArray>();
        y_ = py.cast<DArray>();
        if (static_cast<std::size_t>(x_.size()) != n || static_cast<std::size_t>(y_.size()) != n)
            throw py::value_error("pole_x, pole_y: expected one value a row");
        px_ = x_.data();
        py_ = y_.data();
    }
    ~SitePole() {
        if (px_ != nullptr) velkar_polar_motion_2006(0.0, 0.0);
    }
    SitePole(const SitePole &) = delete;
    SitePole &operator=(const SitePole &) = delete;
    bool same(std::size_t a, std::size_t b) const {
        return px_ == nullptr || (px_[a] == px_[b] && py_[a] == py_[b]);
    }
    void use(std::size_t k) const {
        if (px_ != nullptr) velkar_polar_motion_2006(px_[k], py_[k]);
    }

   private:
    DArray x_, y_;
    const double *px_ = nullptr, *py_ = nullptr;
};

void check_place(int place, bool have_site) {
    if (place < kApparent || place > kLocal)
        throw py::value_error(
            "place: expected 0 to 4 (apparent, virtual, astrometric, topocentric, local)");
    if ((place == kTopocentric || place == kLocal) && !have_site)
        throw py::value_error("topocentric and local places need a site");
}

site_info to_site(const py::object &s) {
    site_info site{};
    if (s.is_none()) return site;
    auto t = s.cast<std::vector<double>>();
    if (t.size() != 5)
        throw py::value_error(
            "site: expected (latitude, longitude, height, temperature, pressure)");
    site.latitude = t[0];
    site.longitude = t[1];
    site.height = t[2];
    site.temperature = t[3];
    site.pressure = t[4];
    return site;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Horizon columns of star_horizon: the pole offsets (one value, or one a
// row), the refraction mode, the place that goes to ra, dec and the
// horizon outputs.
struct HorizonOut {
    const double *pole_x, *pole_y;
    short refr;
    int also;
    double *zd, *az, *rar, *decr, *alt;
    bool *above;
};

// Places of n stars, row k at TT date tjd[k] with TT - UT1 delta_t[k]; a
// date column of one value serves every row; px_o, py_o the pole
// coordinates that place the site under IAU 2006 (None: zero); with h,
// the horizon coordinates too.  The first row whose status is not 0, or
// -1 when every row was placed.

long place_stars(Ephemeris &e, int place, const DArray &tjd_a, const DArray &dt_a,
                 const py::object &site_o, const DArray &ra_a, const DArray &dec_a,
                 const DArray &pmra_a, const DArray &pmdec_a, const DArray &par_a,
                 const DArray &rv_a, int threads, int model, const DArray &dx_a, const DArray &dy_a,
                 const py::object &px_o, const py::object &py_o, const py::object &low_o,
                 double *ra, double *dec, short *st, const HorizonOut *h) {
    check_place(place, !site_o.is_none());
    check_model(model);
    if (threads < 0) throw py::value_error("threads: expected 0 (all cores) or a positive count");
    const std::size_t n = static_cast<std::size_t>(ra_a.size());
    const bool one_date = tjd_a.size() == 1 && dt_a.size() == 1;
    const double *tjd = column(tjd_a, one_date ? 1 : n, "tjd");
    const double *dt = column(dt_a, one_date ? 1 : n, "delta_t");
    const double *dx = column(dx_a, one_date ? 1 : n, "cel_pole_dx");
    const double *dy = column(dy_a, one_date ? 1 : n, "cel_pole_dy");
    DArray low_a;
    const double *low = low_parts(low_o, low_a, one_date ? 1 : n);
    const bool uses_pole = model == VELKAR_MODEL_IAU2006;
    const SitePole pm(px_o, py_o, one_date ? 1 : n,
                      uses_pole && (place == kTopocentric || place == kLocal));
    StarColumns c{column(ra_a, n, "ra"),        column(dec_a, n, "dec"),
                  column(pmra_a, n, "pm_ra"),   column(pmdec_a, n, "pm_dec"),
                  column(par_a, n, "parallax"), column(rv_a, n, "radial_velocity")};
    const site_info site = to_site(site_o);
    const bool uses_dt = place == kTopocentric || place == kLocal;
    long first_bad = -1;
    {
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(library_lock());
        ModelScope scope(model);
        body earth;
        set_body(0, 3, "Earth", &earth);
        const std::size_t chunk = star_chunk_rows(n, threads);
        std::size_t k = 0;
        while (k < n) {
            const std::size_t r = one_date ? 0 : k;
            const double d = tjd[r], u = dt[r], px = dx[r], py = dy[r];
            std::size_t end = one_date ? n : k + 1;
            while (end < n && tjd[end] == d && (low == nullptr || low[end] == low[r]) &&
                   (!uses_dt || dt[end] == u) && (!uses_pole || (dx[end] == px && dy[end] == py)) &&
                   (h == nullptr ||
                    (h->pole_x[end] == h->pole_x[r] && h->pole_y[end] == h->pole_y[r])) &&
                   pm.same(r, end))
                ++end;
            scope.pole(px, py);
            pm.use(r);
            pm.use(r);
            StarRun run;
            run.place = place;
            run.tjd = d;
            run.delta_t = u;
            run.two_part = low != nullptr;
            run.tt2 = low != nullptr ? low[r] : 0.0;
            run.site = &site;
            run.earth = &earth;
            run.date_ok = e.use_date(d);
            run.c = c;
            run.off = k;
            run.ra = ra;
            run.dec = dec;
            run.status = st;
            if (h != nullptr) {
                run.px = h->pole_x[r];
                run.py = h->pole_y[r];
                run.refr = h->refr;
                run.also = h->also;
                run.zd = h->zd;
                run.az = h->az;
                run.rar = h->rar;
                run.decr = h->decr;
                run.alt = h->alt;
                run.above = h->above;
            }
            pool_run(end - k, threads, chunk, kMinStarsPerThread, star_chunk, &run,
                     h != nullptr ? kLeastHorizonChunk : kLeastStarChunk);
            const std::size_t f = run.first_bad.load();
            if (f != std::numeric_limits<std::size_t>::max() && first_bad < 0)
                first_bad = static_cast<long>(f);
            k = end;
        }
    }
    return first_bad;
}

py::tuple star_places(Ephemeris &e, int place, const DArray &tjd_a, const DArray &dt_a,
                      const py::object &site_o, const DArray &ra_a, const DArray &dec_a,
                      const DArray &pmra_a, const DArray &pmdec_a, const DArray &par_a,
                      const DArray &rv_a, int threads, int model, const DArray &dx_a,
                      const DArray &dy_a, const py::object &px_o, const py::object &py_o,
                      const py::object &low_o) {
    const std::size_t n = static_cast<std::size_t>(ra_a.size());
    // Memory already mapped by an earlier call where the cache has it:
    // every element is written.
    DArray ra_o = kept_doubles(n), dec_o = kept_doubles(n);
    SArray st_o = kept_shorts(n);
    const long first_bad =
        place_stars(e, place, tjd_a, dt_a, site_o, ra_a, dec_a, pmra_a, pmdec_a, par_a, rv_a,
                    threads, model, dx_a, dy_a, px_o, py_o, low_o, ra_o.mutable_data(),
                    dec_o.mutable_data(), st_o.mutable_data(), nullptr);
    return py::make_tuple(ra_o, dec_o, st_o, first_bad);
}

// Places of n stars with their horizon coordinates (the library's horizon
// batch on the topocentric places), dates as for star_places, pole offsets
// px, py one value or one a row; ra, dec are the place `place` (the
// topocentric one, or another found on the same rows in the same pass):
// (ra, dec, zd, az, ra refracted, dec refracted, altitude, above the
// horizon, status, first failed row or -1).
py::tuple star_horizon(Ephemeris &e, const DArray &tjd_a, const DArray &dt_a, const DArray &px_a,
                       const DArray &py_a, const py::object &site_o, int refr, const DArray &ra_a,
                       const DArray &dec_a, const DArray &pmra_a, const DArray &pmdec_a,
                       const DArray &par_a, const DArray &rv_a, int threads, int model,
                       const DArray &dx_a, const DArray &dy_a, const py::object &low_o, int place) {
    if (site_o.is_none()) throw py::value_error("star_horizon needs a site");
    check_place(place, true);
    const std::size_t n = static_cast<std::size_t>(ra_a.size());
    const bool one_date = tjd_a.size() == 1 && dt_a.size() == 1 && px_a.size() == 1;
    const double *px = column(px_a, one_date ? 1 : n, "pole_x");
    const double *py_ = column(py_a, one_date ? 1 : n, "pole_y");
    // Every element of the output columns is written (a failed row's NaN).
    DArray ra_o = kept_doubles(n), dec_o = kept_doubles(n), zd_o = kept_doubles(n),
           az_o = kept_doubles(n), rar_o = kept_doubles(n), decr_o = kept_doubles(n),
           alt_o = kept_doubles(n);
    py::array_t<bool> above_o(static_cast<py::ssize_t>(n));
    SArray st_o = kept_shorts(n);
    const HorizonOut h{px,
                       py_,
                       static_cast<short>(refr),
                       place,
                       zd_o.mutable_data(),
                       az_o.mutable_data(),
                       rar_o.mutable_data(),
                       decr_o.mutable_data(),
                       alt_o.mutable_data(),
                       above_o.mutable_data()};
    const long first_bad =
        place_stars(e, kTopocentric, tjd_a, dt_a, site_o, ra_a, dec_a, pmra_a, pmdec_a, par_a, rv_a,
                    threads, model, dx_a, dy_a, px_a, py_a, low_o, ra_o.mutable_data(),
                    dec_o.mutable_data(), st_o.mutable_data(), &h);
    return py::make_tuple(ra_o, dec_o, zd_o, az_o, rar_o, decr_o, alt_o, above_o, st_o, first_bad);
}

// The date columns of the places of one body: TT dates, TT - UT1 and the
// celestial-pole offsets, one value a row.
struct DateRows {
    DateRows(const DArray &tjd_a, const DArray &dt_a, const DArray &dx_a, const DArray &dy_a)
        : n(static_cast<std::size_t>(tjd_a.size())),
          tjd(column(tjd_a, n, "tjd")),
          dt(column(dt_a, n, "delta_t")),
          dx(column(dx_a, n, "cel_pole_dx")),
          dy(column(dy_a, n, "cel_pole_dy")) {}
    std::size_t n;
    const double *tjd, *dt, *dx, *dy;
};

// Their outputs: ra, dec, distance and status columns.
struct PlaceOutputs {
    explicit PlaceOutputs(std::size_t n)
        : ra_o(new_doubles(n)), dec_o(new_doubles(n)), dis_o(new_doubles(n)), st_o(new_shorts(n)) {}
    py::tuple tuple() const { return py::make_tuple(ra_o, dec_o, dis_o, st_o); }
    DArray ra_o, dec_o, dis_o;
    SArray st_o;
    double *ra = ra_o.mutable_data(), *dec = dec_o.mutable_data(), *dis = dis_o.mutable_data();
    short *st = st_o.mutable_data();
};

// Places of one body (1 Mercury ... 9 Pluto, 10 Sun, 11 Moon) at the TT
// dates tjd[k] with TT - UT1 delta_t[k].
py::tuple planet_places(Ephemeris &e, int place, int number, const DArray &tjd_a,
                        const DArray &dt_a, const py::object &site_o, int threads, int model,
                        const DArray &dx_a, const DArray &dy_a, const py::object &px_o,
                        const py::object &py_o, const py::object &low_o) {
    check_place(place, !site_o.is_none());
    check_model(model);
    if (threads < 0) throw py::value_error("threads: expected 0 (all cores) or a positive count");
    body planet, earth;
    if (set_body(0, static_cast<short>(number), "", &planet) != 0)
        throw py::value_error("body number: expected 1 (Mercury) to 11 (Moon)");
    set_body(0, 3, "Earth", &earth);
    const DateRows rows(tjd_a, dt_a, dx_a, dy_a);
    const std::size_t n = rows.n;
    const double *tjd = rows.tjd, *dt = rows.dt, *dx = rows.dx, *dy = rows.dy;
    const bool uses_pole = model == VELKAR_MODEL_IAU2006;
    const site_info site = to_site(site_o);
    const bool uses_dt = place == kTopocentric || place == kLocal;
    const SitePole pm(px_o, py_o, n, uses_pole && uses_dt);
    DArray low_a;
    const double *low = low_parts(low_o, low_a, n);
    PlaceOutputs out(n);
    double *ra = out.ra, *dec = out.dec, *dis = out.dis;
    short *st = out.st;
    {
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(library_lock());
        ModelScope scope(model);
        std::size_t k = 0;
        while (k < n) {
            if (!e.use_date(tjd[k])) {
                st[k] = kPlanetNoEphemeris;
                ra[k] = dec[k] = dis[k] = kNaN;
                ++k;
                continue;
            }
            // The dates after k that the registered window serves without
            // a rebuild, in one call: each row with its own TT - UT1 where
            // the place uses it and its own celestial-pole offsets under
            // IAU 2006 (the offsets in force are left alone).
            // Under IAU 2006 a site's rows go together only while the pole
            // coordinates that place it stay the same.
            std::size_t end = k + 1;
            while (end < n && e.serves(tjd[end]) && pm.same(k, end)) ++end;
            pm.use(k);
            run_planet(place, planet, earth, tjd, low, uses_dt ? dt : nullptr,
                       uses_pole ? dx : nullptr, uses_pole ? dy : nullptr, &site, k, end - k, ra,
                       dec, dis, st, threads);
            for (std::size_t j = k; j < end; ++j)
                if (st[j] != 0) ra[j] = dec[j] = dis[j] = kNaN;
            k = end;
        }
    }
    return out.tuple();
}

// A small-body SPK file opened by the loader (read whole, then read-only).
class SmallBodies {
   public:
    explicit SmallBodies(const std::string &path) {
        char msg[1024];
        const int rc = velkar_ephem_open_bodies(path.c_str(), &b_, msg, sizeof msg);
        if (rc == VELKAR_EPHEM_E_IO) throw std::ios_base::failure(msg);
        if (rc) throw py::value_error(msg);
    }
    ~SmallBodies() { velkar_ephem_close_bodies(b_); }
    SmallBodies(const SmallBodies &) = delete;
    SmallBodies &operator=(const SmallBodies &) = delete;
    const velkar_ephem_bodies *get() const { return b_; }

    int find(const std::string &text) const {
        int target = 0;
        char msg[1024];
        if (velkar_ephem_bodies_find(b_, text.c_str(), &target, msg, sizeof msg))
            throw py::value_error(msg);
        return target;
    }
    py::list segments() const {
        py::list out;
        for (std::size_t i = 0; i < velkar_ephem_bodies_count(b_); ++i) {
            velkar_ephem_segment s;
            velkar_ephem_bodies_segment(b_, i, &s);
            py::dict d;
            d["target"] = s.target;
            d["centre"] = s.centre;
            d["frame"] = s.frame;
            d["type"] = s.type;
            d["start_jd"] = s.start_jd;
            d["end_jd"] = s.end_jd;
            d["name"] = std::string(s.name);
            out.append(d);
        }
        return out;
    }
    // (position km, velocity km/s, centre) relative to the segment's centre.
    py::tuple state(int target, double tdb) const {
        double p[3], v[3];
        int centre = 0;
        char msg[1024];
        if (velkar_ephem_body_state(b_, target, tdb, &centre, p, v, msg, sizeof msg))
            throw py::value_error(msg);
        return py::make_tuple(py::make_tuple(p[0], p[1], p[2]), py::make_tuple(v[0], v[1], v[2]),
                              centre);
    }

   private:
    velkar_ephem_bodies *b_ = nullptr;
};

// Places of a body of a small-body file at TT dates tjd[k] (TT - UT1
// dt[k], celestial-pole offsets dx[k], dy[k] under IAU 2006, pole
// coordinates placing the site), one by one through
// velkar_source_place_2part (with tt_low the two-part dates tjd + tt_low);
// the planetary image registered for each date serves the Sun and the
// Earth.  (ra, dec, dis, status), NaN where the status is not 0.
py::tuple source_places(Ephemeris &e, const SmallBodies &b, int target, int place,
                        const DArray &tjd_a, const DArray &dt_a, const py::object &site_o,
                        int model, const DArray &dx_a, const DArray &dy_a, const py::object &px_o,
                        const py::object &py_o, const py::object &low_o) {
    check_place(place, !site_o.is_none());
    check_model(model);
    velkar_ephem_body ref;
    velkar_source src;
    if (velkar_ephem_body_source(b.get(), target, &ref, &src))
        throw py::value_error("target " + std::to_string(target) + " is not in the file");
    body earth;
    set_body(0, 3, "Earth", &earth);
    const DateRows rows(tjd_a, dt_a, dx_a, dy_a);
    const std::size_t n = rows.n;
    const double *tjd = rows.tjd, *dt = rows.dt, *dx = rows.dx, *dy = rows.dy;
    const site_info site = to_site(site_o);
    const bool uses_dt = place == kTopocentric || place == kLocal;
    const SitePole pm(px_o, py_o, n, model == VELKAR_MODEL_IAU2006 && uses_dt);
    DArray low_a;
    const double *low = low_parts(low_o, low_a, n);
    PlaceOutputs out(n);
    double *ra = out.ra, *dec = out.dec, *dis = out.dis;
    short *st = out.st;
    {
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(library_lock());
        ModelScope scope(model);
        for (std::size_t k = 0; k < n; ++k) {
            st[k] = kPlanetNoEphemeris;
            if (e.use_date(tjd[k])) {
                scope.pole(dx[k], dy[k]);
                pm.use(k);
                st[k] = velkar_source_place_2part(place, tjd[k], low ? low[k] : 0.0, &src, &earth,
                                                  dt[k], &site, &ra[k], &dec[k], &dis[k]);
            }
            if (st[k] != 0) ra[k] = dec[k] = dis[k] = kNaN;
        }
    }
    return out.tuple();
}

// Horizon coordinates (equ2hor) of n places of date at TT dates tt[k] with
// TT - UT1 dt[k], polar motion px[k], py[k] and under IAU 2006 the
// celestial-pole offsets dx[k], dy[k]: (zenith distance, azimuth, refracted
// ra, refracted dec).
py::tuple horizon(int model, const DArray &tt_a, const DArray &dt_a, const DArray &px_a,
                  const DArray &py_a, const DArray &dx_a, const DArray &dy_a,
                  const py::object &site_o, const DArray &ra_a, const DArray &dec_a, int refr,
                  const py::object &low_o) {
    check_model(model);
    const std::size_t n = static_cast<std::size_t>(tt_a.size());
    const double *tt = column(tt_a, n, "tt"), *dt = column(dt_a, n, "delta_t");
    const double *px = column(px_a, n, "pole_x"), *py_ = column(py_a, n, "pole_y");
    const double *dx = column(dx_a, n, "cel_pole_dx"), *dy = column(dy_a, n, "cel_pole_dy");
    const double *ra = column(ra_a, n, "ra"), *dec = column(dec_a, n, "dec");
    const site_info site = to_site(site_o);
    DArray low_a;
    const double *low = low_parts(low_o, low_a, n);
    DArray zd_o = new_doubles(n), az_o = new_doubles(n), rar_o = new_doubles(n),
           decr_o = new_doubles(n);
    double *zd = zd_o.mutable_data(), *az = az_o.mutable_data(), *rar = rar_o.mutable_data(),
           *decr = decr_o.mutable_data();
    {
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(library_lock());
        ModelScope scope(model);
        for (std::size_t k = 0; k < n; ++k) {
            scope.pole(dx[k], dy[k]);
            velkar_equ2hor_2part(tt[k], low ? low[k] : 0.0, dt[k], px[k], py_[k], &site, ra[k],
                                 dec[k], static_cast<short>(refr), &zd[k], &az[k], &rar[k],
                                 &decr[k]);
        }
    }
    return py::make_tuple(zd_o, az_o, rar_o, decr_o);
}

// Mean places at J2000.0 (the GCRS under IAU 2006) of apparent places at
// TT dates tt[k]: (ra, dec, status).
py::tuple mean_places(Ephemeris &e, int model, const DArray &tt_a, const DArray &dx_a,
                      const DArray &dy_a, const DArray &ra_a, const DArray &dec_a) {
    check_model(model);
    const std::size_t n = static_cast<std::size_t>(tt_a.size());
    const double *tt = column(tt_a, n, "tt");
    const double *dx = column(dx_a, n, "cel_pole_dx"), *dy = column(dy_a, n, "cel_pole_dy");
    const double *ra = column(ra_a, n, "ra"), *dec = column(dec_a, n, "dec");
    DArray ra_o = new_doubles(n), dec_o = new_doubles(n);
    SArray st_o = new_shorts(n);
    double *mra = ra_o.mutable_data(), *mdec = dec_o.mutable_data();
    short *st = st_o.mutable_data();
    {
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(library_lock());
        ModelScope scope(model);
        body earth;
        set_body(0, 3, "Earth", &earth);
        for (std::size_t k = 0; k < n; ++k) {
            scope.pole(dx[k], dy[k]);
            // A date the file does not cover is left to the library, which
            // refuses it.
            if (k == 0 || !e.serves(tt[k])) e.use_date(tt[k]);
            st[k] = mean_star(tt[k], &earth, ra[k], dec[k], &mra[k], &mdec[k]);
        }
    }
    return py::make_tuple(ra_o, dec_o, st_o);
}

// The checked inputs of the one-body row functions: the body number (1
// Mercury ... 11 the Moon, not 3), the TT dates, TT - UT1, the
// celestial-pole offsets of each row, and the site when one is given.
struct BodyRows {
    std::size_t n;
    const double *tt, *dt, *dx, *dy;
    bool with_site;
    site_info site;
    BodyRows(int number, const DArray &tt_a, const DArray &dt_a, const py::object &site_o,
             int model, const DArray &dx_a, const DArray &dy_a)
        : n(static_cast<std::size_t>(tt_a.size())),
          tt(column(tt_a, n, "tt")),
          dt(column(dt_a, n, "delta_t")),
          dx(column(dx_a, n, "cel_pole_dx")),
          dy(column(dy_a, n, "cel_pole_dy")),
          with_site(!site_o.is_none()),
          site(with_site ? to_site(site_o) : site_info{}) {
        check_model(model);
        if (number < 1 || number > 11 || number == 3)
            throw py::value_error("body number: expected 1 (Mercury) to 11 (Moon), not 3");
    }
};

// Light-time distances (AU) of one body at the TT dates tt[k], from the
// Earth's centre or, with a site, from the site (TT - UT1 delta_t[k]): the
// almanac's velkar_almanac_light_time_distance row by row, NaN where it
// fails.
DArray light_time_distances(Ephemeris &e, int number, const DArray &tt_a, const DArray &dt_a,
                            const py::object &site_o, int model, const DArray &dx_a,
                            const DArray &dy_a) {
    const BodyRows b(number, tt_a, dt_a, site_o, model, dx_a, dy_a);
    const std::size_t n = b.n;
    const double *tt = b.tt, *dt = b.dt, *dx = b.dx, *dy = b.dy;
    const bool with_site = b.with_site;
    const site_info &site = b.site;
    DArray out_o = new_doubles(n);
    double *out = out_o.mutable_data();
    {
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(library_lock());
        ModelScope scope(model);
        for (std::size_t k = 0; k < n; ++k) {
            scope.pole(dx[k], dy[k]);
            if (!(k > 0 && e.serves(tt[k])) && !e.use_date(tt[k])) {
                out[k] = kNaN;
                continue;
            }
            if (velkar_almanac_light_time_distance(tt[k], dt[k], static_cast<short>(number),
                                                   with_site ? &site : nullptr, &out[k]) != 0)
                out[k] = kNaN;
        }
    }
    return out_o;
}

// The instant the almanac's physical ephemeris needs at TT date tt + low
// (TT - UT1 dt, 0 when unknown; celestial-pole offsets dx, dy): its places
// use TT (both parts under IAU 2006), and TDB (within 2 ms of TT) only
// picks the file's record.
velkar_instant instant_of(double tt, double dt, double dx, double dy, double low = 0.0) {
    velkar_instant t{};
    t.jd_tt = t.jd_tdb = tt;
    t.jd_tt_low = low;
    t.delta_t = std::isfinite(dt) ? dt : 0.0;
    t.jd_ut1 = t.jd_utc = tt - t.delta_t / 86400.0;
    t.cel_pole_dx = dx;
    t.cel_pole_dy = dy;
    return t;
}

// The physical ephemeris of one body at the TT dates tt[k] (TT - UT1
// delta_t[k]; the angular diameter from the site when one is given): the
// almanac's velkar_almanac_physical_rows in one call (the Moon's ages of a
// lunation from one new-Moon search), NaN where a row fails.  Returns the
// seven columns and the phase names (None where none); with light_time,
// then the light-time distances from the Earth's centre that the phase
// geometry used (light_time_distances without a site, NaN where a row
// failed).
py::tuple physical(Ephemeris &e, int number, const DArray &tt_a, const DArray &dt_a,
                   const py::object &site_o, int model, const DArray &dx_a, const DArray &dy_a,
                   bool light_time, const py::object &low_o, const py::object &px_o,
                   const py::object &py_o) {
    const BodyRows b(number, tt_a, dt_a, site_o, model, dx_a, dy_a);
    const std::size_t n = b.n;
    const double *tt = b.tt, *dt = b.dt, *dx = b.dx, *dy = b.dy;
    DArray low_a, px_a, py_a;
    const double *low = low_parts(low_o, low_a, n);
    // The pole coordinates that place the site under IAU 2006 (None: zero).
    const double *px = px_o.is_none() ? nullptr : column(px_a = px_o.cast<DArray>(), n, "pole_x");
    const double *py_ = py_o.is_none() ? nullptr : column(py_a = py_o.cast<DArray>(), n, "pole_y");
    velkar_object obj{};
    obj.type = VELKAR_OBJECT_BODY;
    obj.body_number = static_cast<short>(number);
    std::vector<velkar_physical> rows(n);
    DArray lt_o = new_doubles(light_time ? n : 0);
    double *lt = light_time ? lt_o.mutable_data() : nullptr;
    {
        py::gil_scoped_release nogil;
        std::vector<velkar_instant> at(n);
        for (std::size_t k = 0; k < n; ++k) {
            at[k] = instant_of(tt[k], dt[k], dx[k], dy[k], low ? low[k] : 0.0);
            if (px != nullptr && py_ != nullptr) {
                at[k].pole_x = px[k];
                at[k].pole_y = py_[k];
            }
        }
        std::lock_guard<std::mutex> lock(library_lock());
        ModelScope scope(model);
        scope.offsets_touched();
        e.claim();
        const int rc = velkar_almanac_physical_rows(
            n, at.data(), &obj, b.with_site ? &b.site : nullptr, kNaN, e.handle(), e.image(),
            rows.data(), lt, nullptr, nullptr, 0);
        e.after_external_use(rc == 0);
    }
    DArray cols[6] = {new_doubles(n), new_doubles(n), new_doubles(n),
                      new_doubles(n), new_doubles(n), new_doubles(n)};
    py::list names;
    for (std::size_t k = 0; k < n; ++k) {
        const velkar_physical &r = rows[k];
        const double v[6] = {
            r.magnitude,          r.phase_angle_degrees,     r.illuminated_fraction,
            r.elongation_degrees, r.angular_diameter_arcsec, r.age_days};
        for (int c = 0; c < 6; ++c) cols[c].mutable_data()[k] = v[c];
        names.append(r.phase_name ? py::object(py::str(r.phase_name)) : py::object(py::none()));
    }
    if (light_time)
        return py::make_tuple(cols[0], cols[1], cols[2], cols[3], cols[4], cols[5], names, lt_o);
    return py::make_tuple(cols[0], cols[1], cols[2], cols[3], cols[4], cols[5], names);
}

// The elongations from the Sun (degrees, east positive) of stars in the
// library's units at TT dates (one for all rows, or one a row; with
// tt_low the two-part dates tt + tt_low), through velkar_almanac_physical;
// NaN where it fails.
DArray star_elongations(Ephemeris &e, const DArray &tt_a, const DArray &dt_a, int model,
                        const DArray &dx_a, const DArray &dy_a, const DArray &ra_a,
                        const DArray &dec_a, const DArray &pmra_a, const DArray &pmdec_a,
                        const DArray &px_a, const DArray &rv_a, const py::object &low_o) {
    check_model(model);
    const std::size_t n = static_cast<std::size_t>(ra_a.size());
    const std::size_t nd = tt_a.size() == 1 ? 1 : n;
    const double *tt = column(tt_a, nd, "tt"), *dt = column(dt_a, nd, "delta_t");
    const double *dx = column(dx_a, nd, "cel_pole_dx"), *dy = column(dy_a, nd, "cel_pole_dy");
    const double *cols[6] = {column(ra_a, n, "ra"),       column(dec_a, n, "dec"),
                             column(pmra_a, n, "pm_ra"),  column(pmdec_a, n, "pm_dec"),
                             column(px_a, n, "parallax"), column(rv_a, n, "radial_velocity")};
    DArray low_a;
    const double *low = low_parts(low_o, low_a, nd);
    DArray out_o = new_doubles(n);
    double *out = out_o.mutable_data();
    {
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(library_lock());
        ModelScope scope(model);
        scope.offsets_touched();
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t d = nd == 1 ? 0 : k;
            const velkar_instant t = instant_of(tt[d], dt[d], dx[d], dy[d], low ? low[d] : 0.0);
            velkar_object obj{};
            obj.type = VELKAR_OBJECT_STAR;
            make_cat_entry("CAT", "star", 0, cols[0][k], cols[1][k], cols[2][k], cols[3][k],
                           cols[4][k], cols[5][k], &obj.star);
            velkar_physical ph;
            e.claim();
            const int rc = velkar_almanac_physical(&t, &obj, nullptr, kNaN, e.handle(), e.image(),
                                                   &ph, nullptr, 0);
            e.after_external_use(rc == 0);
            out[k] = ph.elongation_degrees;
        }
    }
    return out_o;
}

}  // namespace

site_info site_from(const py::object &s) { return to_site(s); }

velkar_instant almanac_instant(double tt, double dt, double dx, double dy, double low) {
    return instant_of(tt, dt, dx, dy, low);
}

void bind_places(py::module_ &m) {
    m.def("horizon", &horizon, py::arg("model"), py::arg("tt"), py::arg("delta_t"),
          py::arg("pole_x"), py::arg("pole_y"), py::arg("cel_pole_dx"), py::arg("cel_pole_dy"),
          py::arg("site"), py::arg("ra"), py::arg("dec"), py::arg("refraction"),
          py::arg("tt_low") = py::none(),
          "Horizon coordinates of places of date under a model: (zd, az, ra, dec refracted).");
    m.def(
        "set_model",
        [](int model) {
            check_model(model);
            std::lock_guard<std::mutex> lock(library_lock());
            set_low_level_model(model);
        },
        py::arg("model"), "Sets the model of the one-by-one functions (0 iau1980, 1 iau2006).");
    m.def("model", []() {
        std::lock_guard<std::mutex> lock(library_lock());
        return low_level_model();
    });
    m.def(
        "cel_pole_2006",
        [](double dx, double dy) {
            std::lock_guard<std::mutex> lock(library_lock());
            set_low_level_pole(dx, dy);
        },
        py::arg("dx"), py::arg("dy"),
        "Sets the offsets dX, dY (arcseconds) of the one-by-one functions under IAU 2006.");
    py::class_<SmallBodies>(m, "SmallBodies",
                            "A small-body SPK file (comets, asteroids) read into memory.")
        .def(py::init<const std::string &>(), py::arg("path"))
        .def("find", &SmallBodies::find, py::arg("text"),
             "The NAIF id of the body text names (an id, or a name its segments carry).")
        .def("segments", &SmallBodies::segments,
             "The segments: target, centre, frame, type, start_jd, end_jd (TDB), name.")
        .def("state", &SmallBodies::state, py::arg("target"), py::arg("tdb"),
             "(position km, velocity km/s, centre) relative to the segment's centre.");
    py::class_<Ephemeris>(m, "Ephemeris", "An opened JPL ephemeris file (binary, ASCII or SPK).")
        .def(py::init<const std::string &>(), py::arg("path"))
        .def_property_readonly("path", &Ephemeris::path)
        .def_property_readonly("start_jd", [](const Ephemeris &e) { return e.info().start_jd; })
        .def_property_readonly("end_jd", [](const Ephemeris &e) { return e.info().end_jd; })
        .def_property_readonly("de_number", [](const Ephemeris &e) { return e.info().de_number; })
        .def_property_readonly("format", [](const Ephemeris &e) { return e.info().format; })
        .def_property_readonly("record_days",
                               [](const Ephemeris &e) { return e.info().record_days; })
        .def_property_readonly("km_per_au", [](const Ephemeris &e) { return e.info().km_per_au; })
        .def_property_readonly("title",
                               [](const Ephemeris &e) { return std::string(e.info().title); })
        .def(
            "register_date",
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
        .def("star_horizon", &star_horizon, py::arg("tjd"), py::arg("delta_t"), py::arg("pole_x"),
             py::arg("pole_y"), py::arg("site"), py::arg("refraction"), py::arg("ra"),
             py::arg("dec"), py::arg("pm_ra"), py::arg("pm_dec"), py::arg("parallax"),
             py::arg("radial_velocity"), py::arg("threads"), py::arg("model"),
             py::arg("cel_pole_dx"), py::arg("cel_pole_dy"), py::arg("tt_low") = py::none(),
             py::arg("place") = kTopocentric,
             "Places of stars with their horizon coordinates (with tt_low: at the two-part "
             "dates tjd + tt_low; ra, dec the place `place`, topocentric by default): (ra, dec, "
             "zd, az, ra refracted, dec refracted, altitude, above the horizon, status, first "
             "failed row or -1).")
        .def("star_places", &star_places, py::arg("place"), py::arg("tjd"), py::arg("delta_t"),
             py::arg("site"), py::arg("ra"), py::arg("dec"), py::arg("pm_ra"), py::arg("pm_dec"),
             py::arg("parallax"), py::arg("radial_velocity"), py::arg("threads"), py::arg("model"),
             py::arg("cel_pole_dx"), py::arg("cel_pole_dy"), py::arg("pole_x") = py::none(),
             py::arg("pole_y") = py::none(), py::arg("tt_low") = py::none(),
             "Places of stars (library units), row k at TT date tjd[k] (with tt_low: tjd[k] + "
             "tt_low[k]): (ra, dec, status (-1 a row holding a value that is not finite, -2 a "
             "place that is not), first row that failed or -1).")
        .def("source_places", &source_places, py::arg("bodies"), py::arg("target"),
             py::arg("place"), py::arg("tjd"), py::arg("delta_t"), py::arg("site"),
             py::arg("model"), py::arg("cel_pole_dx"), py::arg("cel_pole_dy"),
             py::arg("pole_x") = py::none(), py::arg("pole_y") = py::none(),
             py::arg("tt_low") = py::none())
        .def("planet_places", &planet_places, py::arg("place"), py::arg("number"), py::arg("tjd"),
             py::arg("delta_t"), py::arg("site"), py::arg("threads"), py::arg("model"),
             py::arg("cel_pole_dx"), py::arg("cel_pole_dy"), py::arg("pole_x") = py::none(),
             py::arg("pole_y") = py::none(), py::arg("tt_low") = py::none(),
             "Places of one body at TT dates (with tt_low: at the two-part dates tjd + "
             "tt_low): (ra, dec, dis, status).")
        .def("light_time_distances", &light_time_distances, py::arg("number"), py::arg("tt"),
             py::arg("delta_t"), py::arg("site"), py::arg("model"), py::arg("cel_pole_dx"),
             py::arg("cel_pole_dy"),
             "Light-time distances (AU) of one body at TT dates, from the Earth's centre or the "
             "site; NaN where they fail.")
        .def("physical", &physical, py::arg("number"), py::arg("tt"), py::arg("delta_t"),
             py::arg("site"), py::arg("model"), py::arg("cel_pole_dx"), py::arg("cel_pole_dy"),
             py::arg("light_time") = false, py::arg("tt_low") = py::none(),
             py::arg("pole_x") = py::none(), py::arg("pole_y") = py::none(),
             "Physical ephemeris of one body at TT dates (with tt_low: two-part): (magnitude, "
             "phase angle, illuminated "
             "fraction, elongation, angular diameter, age, phase names[, geocentric light-time "
             "distances]); NaN where it fails.")
        .def("star_elongations", &star_elongations, py::arg("tt"), py::arg("delta_t"),
             py::arg("model"), py::arg("cel_pole_dx"), py::arg("cel_pole_dy"), py::arg("ra"),
             py::arg("dec"), py::arg("pm_ra"), py::arg("pm_dec"), py::arg("parallax"),
             py::arg("radial_velocity"), py::arg("tt_low") = py::none(),
             "Elongations from the Sun (degrees, east positive) of stars in library units.")
        .def("mean_places", &mean_places, py::arg("model"), py::arg("tt"), py::arg("cel_pole_dx"),
             py::arg("cel_pole_dy"), py::arg("ra"), py::arg("dec"),
             "Mean places of apparent places at TT dates: (ra, dec, status).");
}

}  // namespace velkar_py
