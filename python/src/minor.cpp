// Comets and asteroids: the element files the almanac reads, as columns,
// and their places through the almanac's batch of orbit places and its
// field search.
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common.h"
#include "velkar_almanac.h"

namespace velkar_py {
namespace {

// Exposes a comet or asteroid element file to Python and computes places of its bodies. MinorList
// owns the list the almanac read; minor_places takes positions in it, one a row with its own date,
// while minor_field searches the whole list around one point at one instant. Both build instants
// with row_instant, call the almanac without the GIL but under library_lock(), and turn the result
// rows into arrays with rows_dict. The library's model and pole offsets are shared state, so each
// call runs inside a ModelScope, and claim() and after_external_use() must bracket each almanac
// call on the ephemeris image.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The bodies of one element file, as the almanac read them.
class MinorList {
   public:
    // Failure raises ValueError, with "cannot read" put before the message for an I/O error only;
    // a MinorList exists only once the almanac has reported success.
    static MinorList read(const std::string &path) {
        velkar_minor_list *l = nullptr;
        char msg[800];
        const int rc = velkar_almanac_minor_read(path.c_str(), &l, msg, sizeof msg);
        if (rc == VELKAR_ALMANAC_E_IO) throw py::value_error(std::string("cannot read ") + msg);
        if (rc) throw py::value_error(msg);
        MinorList out;
        // The deleter goes with the pointer, so copies of a MinorList share one almanac list,
        // freed once when the last of them goes.
        out.list_.reset(l, velkar_almanac_minor_free);
        return out;
    }

    size_t size() const { return velkar_almanac_minor_count(list_.get()); }
    const velkar_minor_body *bodies() const { return velkar_almanac_minor_bodies(list_.get()); }
    int form() const { return velkar_almanac_minor_form(list_.get()); }
    long find(const std::string &text) const {
        return velkar_almanac_minor_find(list_.get(), text.c_str());
    }
    std::vector<std::string> skipped() const {
        std::vector<std::string> out;
        for (size_t k = 0; k < velkar_almanac_minor_skipped_count(list_.get()); ++k)
            out.emplace_back(velkar_almanac_minor_skipped(list_.get(), k));
        return out;
    }

    // The table as columns: texts as lists, numbers as arrays.
    py::dict columns() const {
        const size_t n = size();
        const velkar_minor_body *b = bodies();
        struct Num {
            const char *key;
            double velkar_minor_body::*field;
        };
        // Pairs each output key with a pointer to its member, so one loop below fills the numeric
        // columns from this table.
        static const Num nums[] = {{"a", &velkar_minor_body::a},
                                   {"e", &velkar_minor_body::e},
                                   {"q", &velkar_minor_body::q},
                                   {"i", &velkar_minor_body::i},
                                   {"node", &velkar_minor_body::node},
                                   {"peri", &velkar_minor_body::peri},
                                   {"mean_anomaly", &velkar_minor_body::mean_anomaly},
                                   {"tp", &velkar_minor_body::tp},
                                   {"epoch", &velkar_minor_body::epoch},
                                   {"h", &velkar_minor_body::h},
                                   {"g", &velkar_minor_body::g},
                                   {"m1", &velkar_minor_body::m1},
                                   {"k1", &velkar_minor_body::k1},
                                   {"m2", &velkar_minor_body::m2},
                                   {"k2", &velkar_minor_body::k2}};
        py::list name, designation, full_name, kind;
        py::array_t<long> number(static_cast<py::ssize_t>(n));
        for (size_t k = 0; k < n; ++k) {
            name.append(b[k].name);
            designation.append(b[k].designation);
            full_name.append(b[k].full_name);
            // Anything the almanac does not mark as a comet is called an asteroid.
            kind.append(b[k].kind == VELKAR_MINOR_COMET ? "comet" : "asteroid");
            number.mutable_data()[k] = b[k].number;
        }
        py::dict out;
        out["name"] = name;
        out["designation"] = designation;
        out["full_name"] = full_name;
        out["number"] = number;
        out["kind"] = kind;
        for (const Num &c : nums) {
            DArray a = new_doubles(n);
            for (size_t k = 0; k < n; ++k) a.mutable_data()[k] = b[k].*c.field;
            out[c.key] = a;
        }
        return out;
    }

   private:
    std::shared_ptr<velkar_minor_list> list_;
};

// Entry c names the value at position c of v in rows_dict, so both lists must change together:
// entry 5, magnitude, is v[5], r.look.magnitude.
const char *const ROW_COLUMNS[] = {"ra_hours",
                                   "dec_degrees",
                                   "distance_au",
                                   "light_time_distance_au",
                                   "heliocentric_distance_au",
                                   "magnitude",
                                   "phase_angle_degrees",
                                   "elongation_degrees",
                                   "separation_degrees",
                                   "motion_ra_arcsec_per_hour",
                                   "motion_dec_arcsec_per_hour"};

// Row k fills element k of each array; no rows give empty arrays under the same keys.
py::dict rows_dict(const std::vector<velkar_minor_row> &rows) {
    const size_t n = rows.size();
    py::dict out;
    std::vector<DArray> cols;
    for (size_t c = 0; c < std::size(ROW_COLUMNS); ++c) cols.push_back(new_doubles(n));
    SArray status = new_shorts(n);
    py::array_t<long> index(static_cast<py::ssize_t>(n));
    for (size_t k = 0; k < n; ++k) {
        const velkar_minor_row &r = rows[k];
        const double v[] = {r.ra_hours,
                            r.dec_degrees,
                            r.distance_au,
                            r.light_time_distance_au,
                            r.look.heliocentric_distance_au,
                            r.look.magnitude,
                            r.look.phase_angle_degrees,
                            r.look.elongation_degrees,
                            r.separation_degrees,
                            r.motion_ra_arcsec_per_hour,
                            r.motion_dec_arcsec_per_hour};
        for (size_t c = 0; c < std::size(ROW_COLUMNS); ++c) cols[c].mutable_data()[k] = v[c];
        status.mutable_data()[k] = r.status;
        index.mutable_data()[k] = static_cast<long>(r.index);
    }
    for (size_t c = 0; c < std::size(ROW_COLUMNS); ++c) out[ROW_COLUMNS[c]] = cols[c];
    out["status"] = status;
    out["index"] = index;
    return out;
}

// The instant of a row: TT tt + low, the celestial-pole offsets dx, dy and
// the pole coordinates px, py (arcseconds), which under IAU 2006 place the
// site as the program's instants do.
velkar_instant row_instant(double tt, double low, double dt, double dx, double dy, double px,
                           double py) {
    // low comes second here but last in almanac_instant. That function also takes a delta_t that
    // is not finite as 0 and sets UT1 to tt - delta_t / 86400: 69.12 s puts it 0.0008 day before
    // tt.
    velkar_instant t = almanac_instant(tt, dt, dx, dy, low);
    t.pole_x = px;
    t.pole_y = py;
    return t;
}

// Row k: body index[k] at TT date tt[k] (with tt_low: tt[k] + tt_low[k]),
// pole coordinates pole_x[k], pole_y[k].  Runs of rows at one instant are
// one call of the almanac's batch.
py::dict minor_places(Ephemeris &e, const MinorList &list, const py::array_t<long> &index,
                      int place, const DArray &tt_a, const DArray &dt_a, const py::object &site_o,
                      int model, const DArray &dx_a, const DArray &dy_a, int threads,
                      const py::object &low_o, const DArray &px_a, const DArray &py_a) {
    const size_t n = static_cast<size_t>(index.size());
    const double *tt = column(tt_a, n, "tt"), *dt = column(dt_a, n, "delta_t");
    const double *dx = column(dx_a, n, "cel_pole_dx"), *dy = column(dy_a, n, "cel_pole_dy");
    const double *px = column(px_a, n, "pole_x"), *py_ = column(py_a, n, "pole_y");
    // Holds the converted tt_low array while low points into it, so it must live until the last
    // run is done.
    DArray low_a;
    const double *low = low_parts(low_o, low_a, n);
    const auto low_of = [low](size_t k) { return low ? low[k] : 0.0; };
    const bool with_site = !site_o.is_none();
    // site_from(None) gives a site of zeros, so with_site decides whether the almanac gets this
    // site or a null pointer.
    const site_info site = site_from(site_o);
    check_model(model);
    std::vector<velkar_minor_body> bodies(n);
    for (size_t k = 0; k < n; ++k) {
        const long i = index.data()[k];
        // A negative position is not counted from the end as in Python: -1 raises IndexError, as
        // does list.size().
        if (i < 0 || static_cast<size_t>(i) >= list.size())
            throw py::index_error("body index " + std::to_string(i) + " out of range");
        bodies[k] = list.bodies()[i];
    }
    std::vector<velkar_minor_row> rows(n);
    std::string failure;
    {
        // Leaving the block undoes these in reverse: the model is put back, the lock released,
        // then the GIL taken again, so the thread never waits for the GIL while it holds the lock.
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(library_lock());
        ModelScope scope(model);
        // The instants carry the celestial-pole offsets into the almanac, so the scope is told
        // they change; its destructor then puts the low-level offsets back besides the model.
        scope.offsets_touched();
        for (size_t k = 0; k < n;) {
            size_t end = k + 1;
            // Only neighbours are joined: with the other columns equal, dates A, A, B, A give the
            // runs 0-1, 2 and 3. A NaN equals nothing, not even itself, so a row with a NaN date
            // or delta_t is a run of its own.
            while (end < n && tt[end] == tt[k] && low_of(end) == low_of(k) && dt[end] == dt[k] &&
                   px[end] == px[k] && py_[end] == py_[k])
                ++end;
            const velkar_instant t =
                row_instant(tt[k], low_of(k), dt[k], dx[k], dy[k], px[k], py_[k]);
            char msg[600];
            // Names this ephemeris as the registered one before the almanac works on its image.
            // Afterwards after_external_use() judges the window by the image's dates or, after a
            // failure, forgets window and registration so that neither is relied on later.
            e.claim();
            const int rc = velkar_almanac_minor_places(
                &t, bodies.data() + k, end - k, place, with_site ? &site : nullptr, e.handle(),
                e.image(), threads, rows.data() + k, msg, sizeof msg);
            e.after_external_use(rc == 0);
            if (rc) {
                // A failed run ends the loop. The message is copied because msg lasts for one pass
                // only, and it is thrown after the block, with the lock released and the GIL held.
                failure = msg;
                break;
            }
            k = end;
        }
    }
    if (!failure.empty()) throw py::value_error(failure);
    py::dict out = rows_dict(rows);
    // Each batch call saw only a copied slice of bodies, so an index it wrote cannot tell the
    // position in the list; the caller's column replaces it.
    out["index"] = index;
    return out;
}

py::dict minor_field(Ephemeris &e, const MinorList &list, int place, double tt, double dt,
                     const py::object &site_o, int model, double dx, double dy, double ra_deg,
                     double dec_deg, double radius_deg, int threads, double tt_low, double px,
                     double py) {
    const bool with_site = !site_o.is_none();
    const site_info site = site_from(site_o);
    check_model(model);
    // Room for the case that every body lies in the field; count later cuts the rows to those
    // found, so 3 hits in a list of 1000 give columns of 3.
    std::vector<velkar_minor_row> rows(list.size());
    size_t count = 0;
    int rc = 0;
    char msg[600] = "";
    {
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(library_lock());
        ModelScope scope(model);
        scope.offsets_touched();
        const velkar_instant t = row_instant(tt, tt_low, dt, dx, dy, px, py);
        e.claim();
        // The whole list goes in unsliced, so unlike in minor_places the index column stays as the
        // almanac wrote it.
        rc = velkar_almanac_minor_field(&t, list.bodies(), list.size(), place,
                                        with_site ? &site : nullptr, ra_deg, dec_deg, radius_deg,
                                        e.handle(), e.image(), threads, rows.data(), rows.size(),
                                        &count, msg, sizeof msg);
        e.after_external_use(rc == 0);
    }
    if (rc) throw py::value_error(msg);
    rows.resize(count);
    return rows_dict(rows);
}

}  // namespace

void bind_minor(py::module_ &m) {
    py::class_<MinorList>(m, "MinorList", "The bodies of a comet or asteroid element file.")
        .def_static("read", &MinorList::read, py::arg("path"))
        .def("columns", &MinorList::columns)
        .def("find", &MinorList::find, py::arg("text"))
        // The records of the bodies at positions index, as the almanac's
        // velkar_minor_body array (for the event and night searches).
        .def(
            "records",
            [](const MinorList &l, const std::vector<long> &index) {
                // A byte buffer, not text: append() gets the length, so zero bytes inside a record
                // are kept. Records follow index in order, repeats included: {4, 4} gives 2 *
                // sizeof(velkar_minor_body) bytes, in this build's struct layout.
                std::string out;
                for (const long k : index) {
                    if (k < 0 || static_cast<size_t>(k) >= l.size())
                        throw py::index_error("no body at " + std::to_string(k));
                    out.append(reinterpret_cast<const char *>(&l.bodies()[k]),
                               sizeof(velkar_minor_body));
                }
                return py::bytes(out);
            },
            py::arg("index"))
        .def("__len__", &MinorList::size)
        .def_property_readonly("skipped", &MinorList::skipped)
        .def_property_readonly("form", &MinorList::form);
    // tt_low is a column or None here, but a plain number in minor_field; neither function has
    // default arguments, so Python must pass each one.
    m.def("minor_places", &minor_places, py::arg("eph"), py::arg("bodies"), py::arg("index"),
          py::arg("place"), py::arg("tt"), py::arg("delta_t"), py::arg("site"), py::arg("model"),
          py::arg("cel_pole_dx"), py::arg("cel_pole_dy"), py::arg("threads"), py::arg("tt_low"),
          py::arg("pole_x"), py::arg("pole_y"));
    m.def("minor_field", &minor_field, py::arg("eph"), py::arg("bodies"), py::arg("place"),
          py::arg("tt"), py::arg("delta_t"), py::arg("site"), py::arg("model"),
          py::arg("cel_pole_dx"), py::arg("cel_pole_dy"), py::arg("ra_degrees"),
          py::arg("dec_degrees"), py::arg("radius_degrees"), py::arg("threads"), py::arg("tt_low"),
          py::arg("pole_x"), py::arg("pole_y"));
}

}  // namespace velkar_py
