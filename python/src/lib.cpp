// The library's functions one by one, applied element by element over
// columns.  Each binding takes NI one-dimensional arrays of equal length
// (velkar/lib.py broadcasts numpy arguments and splits vectors into their
// components) and returns a tuple of NO arrays; shorts and ints come back as
// doubles and are turned back into integers in Python.
#include <array>
#include <cmath>

#include "common.h"

namespace velkar_py {
namespace {

// Runs f once per row. The NI columns are gathered into a small contiguous row x, f fills a row y,
// and y is scattered into the NO output columns. With eph null no window is registered, for
// functions that read no ephemeris. The array work before and after the loop needs the GIL; the
// loop itself runs on raw pointers without it.
template <std::size_t NI, std::size_t NO, class F>
py::tuple apply(Ephemeris *eph, const py::args &args, F f) {
    if (args.size() != NI)
        throw py::type_error("expected " + std::to_string(NI) + " arrays, got " +
                             std::to_string(args.size()));
    // Holds the converted arrays until the call ends. The cast may make a new array (another
    // element type or memory layout), and the raw pointers taken below are valid only while that
    // array lives.
    std::array<DArray, NI> in;
    std::size_t n = 0;
    // The first column sets n and the others must match it. column() takes n == 0 as any length,
    // so with an empty first column the others may have any length; the loop then runs no rows and
    // the outputs are empty.
    for (std::size_t i = 0; i < NI; ++i) {
        in[i] = args[i].cast<DArray>();
        if (i == 0) n = static_cast<std::size_t>(in[i].size());
        column(in[i], n, "argument");
    }
    // Creating numpy arrays and asking for their data pointers are Python operations, so both are
    // finished here, before the GIL is released.
    std::array<DArray, NO> out;
    std::array<const double *, NI> ip;
    std::array<double *, NO> op;
    for (std::size_t i = 0; i < NI; ++i) ip[i] = in[i].data();
    for (std::size_t j = 0; j < NO; ++j) {
        out[j] = new_doubles(n);
        op[j] = out[j].mutable_data();
    }
    {
        // The GIL goes before the lock is waited for, so a thread that waits here does not stop
        // other Python threads. The order of the two declarations matters: they are destroyed in
        // reverse, so the lock is free again before this thread asks for the GIL back.
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(library_lock());
        // The one-by-one functions run under the low-level model choice.
        velkar_set_model(low_level_model());
        // One row of scratch, reused for every row. Because it is contiguous, f can hand x + 3 or
        // y + 3 to the library as a vector. The length is at least 1 since C++ has no zero-length
        // arrays.
        double x[NI > 0 ? NI : 1];
        double y[NO];
        // The lock is kept for the whole loop. Row 0 registers the window even if this Ephemeris
        // still has a suitable one, because another Ephemeris may have registered its own since
        // the last call; after that, rows whose dates stay inside the window skip use_date.
        for (std::size_t k = 0; k < n; ++k) {
            for (std::size_t i = 0; i < NI; ++i) x[i] = ip[i][k];
            // The first argument of an ephemeris function is its date: the
            // window that holds it is registered first (at the first row,
            // and when the date leaves the window; a date the file does not
            // cover is left to the library, which refuses it).
            if (eph && (k == 0 || !eph->serves(x[0]))) eph->use_date(x[0]);
            f(x, y);
            for (std::size_t j = 0; j < NO; ++j) op[j][k] = y[j];
        }
    }
    // Back under the GIL here, which the tuple needs.
    py::tuple t(NO);
    for (std::size_t j = 0; j < NO; ++j) t[j] = out[j];
    return t;
}

// Binds f for functions that need no ephemeris. f is captured by value, since the binding outlives
// this call.
template <std::size_t NI, std::size_t NO, class F>
void def_vec(py::module_ &m, const char *name, F f, const char *doc) {
    m.def(
        name, [f](const py::args &args) { return apply<NI, NO>(nullptr, args, f); }, doc);
}

// As def_vec, but Python passes the Ephemeris before the columns. It is not counted in NI, so x[0]
// is still the first column, which apply takes as the date.
template <std::size_t NI, std::size_t NO, class F>
void def_vec_eph(py::module_ &m, const char *name, F f, const char *doc) {
    m.def(
        name, [f](Ephemeris &e, const py::args &args) { return apply<NI, NO>(&e, args, f); },
        py::arg("eph"), doc);
}

// Integer arguments travel as doubles like all other columns; the cast drops the fraction toward
// zero, so 2.9 gives 2.
inline short S(double v) { return static_cast<short>(v); }

// Reads five consecutive slots, x[0] to x[4], in the order of the site tuple that site_from takes.
// Callers pass the offset where the site starts.
inline site_info site_of(const double *x) {
    site_info s;
    s.latitude = x[0];
    s.longitude = x[1];
    s.height = x[2];
    s.temperature = x[3];
    s.pressure = x[4];
    return s;
}

// Reads six consecutive slots, x[0] to x[5], and passes them to make_cat_entry in that order.
inline cat_entry star_of(const double *x) {
    cat_entry c;
    make_cat_entry("", "", 0, x[0], x[1], x[2], x[3], x[4], x[5], &c);
    return c;
}

inline body planet_of(double number, short *status) {
    body b;
    *status = set_body(0, S(number), "", &b);
    return b;
}

}  // namespace

// In each binding the first template number is how many columns Python must pass and the second
// how many it gets back. A lambda must stay within x[0 .. NI - 1] and y[0 .. NO - 1], so a changed
// argument list means changing the numbers, the offsets and velkar/lib.py together.
void bind_lib(py::module_ &top) {
    py::module_ m = top.def_submodule("_lib", "Element-wise bindings of the library's functions.");

    // Vectors and calendar.
    def_vec<3, 3>(
        m, "radec2vector", [](const double *x, double *y) { radec2vector(x[0], x[1], x[2], y); },
        "");
    // The return code shares the row with the results, as y[2], so a failing row is reported in
    // its own place and the other rows still run.
    def_vec<3, 3>(
        m, "vector2radec", [](const double *x, double *y) { y[2] = vector2radec(x, &y[0], &y[1]); },
        "");
    def_vec<4, 1>(
        m, "julian_date",
        [](const double *x, double *y) { y[0] = julian_date(S(x[0]), S(x[1]), S(x[2]), x[3]); },
        "");
    def_vec<1, 4>(
        m, "cal_date",
        [](const double *x, double *y) {
            // cal_date writes shorts, which cannot go straight into the double slots of y; only
            // the last value is a double already.
            short yr, mo, dy;
            cal_date(x[0], &yr, &mo, &dy, &y[3]);
            y[0] = yr;
            y[1] = mo;
            y[2] = dy;
        },
        "");
    def_vec<6, 6>(
        m, "starvectors",
        [](const double *x, double *y) {
            cat_entry c = star_of(x);
            starvectors(&c, y, y + 3);
        },
        "");
    // Slots: a scalar x[0], vectors x[1..3] and x[4..6], a scalar x[7], so 1 + 3 + 3 + 1 = 8
    // columns.
    def_vec<8, 3>(
        m, "proper_motion",
        [](const double *x, double *y) { proper_motion(x[0], x + 1, x + 4, x[7], y); }, "");

    // Time scales, sidereal time, nutation, precession.
    def_vec<1, 2>(
        m, "tdb2tdt", [](const double *x, double *y) { tdb2tdt(x[0], &y[0], &y[1]); }, "");
    def_vec<3, 1>(
        m, "sidereal_time",
        [](const double *x, double *y) { sidereal_time(x[0], x[1], x[2], &y[0]); }, "");
    def_vec<1, 5>(
        m, "fund_args", [](const double *x, double *y) { fund_args(x[0], y); }, "");
    def_vec<1, 2>(
        m, "nutation_angles",
        [](const double *x, double *y) {
            // The call needs room for five more values; they are dropped, and only the two angles
            // are returned.
            double a[5];
            nutation_angles(x[0], &y[0], &y[1], a);
        },
        "");
    def_vec<1, 5>(
        m, "earthtilt",
        [](const double *x, double *y) { earthtilt(x[0], &y[0], &y[1], &y[2], &y[3], &y[4]); }, "");
    def_vec<5, 3>(
        m, "nutate", [](const double *x, double *y) { nutate(x[0], S(x[1]), x + 2, y); }, "");
    // The vector sits between the two dates: x[0], then x[1..3], then x[4].
    def_vec<5, 3>(
        m, "precession", [](const double *x, double *y) { precession(x[0], x + 1, x[4], y); }, "");
    // The modern models' angles and rotations (whatever the model choice).
    def_vec<1, 2>(
        m, "nutation_2000a",
        [](const double *x, double *y) { velkar_nutation_2000a(x[0], &y[0], &y[1]); }, "");
    def_vec<1, 9>(
        m, "bpn_2006",
        [](const double *x, double *y) {
            double r[3][3];
            velkar_bpn_2006(x[0], r);
            // Flattened row by row: r[1][2] goes to y[3 * 1 + 2] = y[5].
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) y[3 * i + j] = r[i][j];
        },
        "");
    def_vec<2, 1>(
        m, "gast_2006", [](const double *x, double *y) { y[0] = velkar_gast_2006(x[0], x[1]); },
        "");
    def_vec<2, 1>(
        m, "gmst_2006", [](const double *x, double *y) { y[0] = velkar_gmst_2006(x[0], x[1]); },
        "");
    def_vec<1, 1>(
        m, "ee_2006", [](const double *x, double *y) { y[0] = velkar_ee_2006(x[0]); }, "");
    def_vec<1, 1>(
        m, "era", [](const double *x, double *y) { y[0] = velkar_era(x[0]); }, "");
    // Sets library state and returns nothing, so it is bound directly and not through apply. It
    // waits for the lock with the GIL held; apply frees the lock before it takes the GIL back, so
    // the two do not block each other.
    m.def("cel_pole", [](double psi, double eps) {
        std::lock_guard<std::mutex> lock(library_lock());
        cel_pole(psi, eps);
    });

    // Earth rotation and observer.
    def_vec<6, 6>(
        m, "terra",
        [](const double *x, double *y) {
            site_info s = site_of(x);
            terra(&s, x[5], y, y + 3);
        },
        "");
    def_vec<5, 3>(
        m, "wobble", [](const double *x, double *y) { wobble(x[0], x[1], x + 2, y); }, "");
    def_vec<4, 3>(
        m, "spin", [](const double *x, double *y) { spin(x[0], x + 1, y); }, "");
    def_vec<7, 3>(
        m, "pnsw", [](const double *x, double *y) { pnsw(x[0], x[1], x[2], x[3], x + 4, y); }, "");

    // Light-path corrections.
    def_vec<6, 4>(
        m, "bary_to_geo", [](const double *x, double *y) { bary_to_geo(x, x + 3, y, &y[3]); }, "");
    def_vec<6, 3>(
        m, "sun_field", [](const double *x, double *y) { sun_field(x, x + 3, y); }, "");
    def_vec<7, 3>(
        m, "aberration", [](const double *x, double *y) { aberration(x, x + 3, x[6], y); }, "");

    // Catalogs.
    def_vec<9, 6>(
        m, "transform_cat",
        [](const double *x, double *y) {
            // Slots: x[0] and x[1], the star in x[2..7], then x[8].
            cat_entry in = star_of(x + 2), out;
            transform_cat(S(x[0]), x[1], &in, x[8], "", &out);
            y[0] = out.ra;
            y[1] = out.dec;
            y[2] = out.pm_ra;
            y[3] = out.pm_dec;
            y[4] = out.parallax;
            y[5] = out.radial_velocity;
        },
        "");
    def_vec<6, 6>(
        m, "transform_hip",
        [](const double *x, double *y) {
            cat_entry in = star_of(x), out;
            transform_hip(&in, &out);
            y[0] = out.ra;
            y[1] = out.dec;
            y[2] = out.pm_ra;
            y[3] = out.pm_dec;
            y[4] = out.parallax;
            y[5] = out.radial_velocity;
        },
        "");

    // Horizon.
    def_vec<12, 4>(
        m, "equ2hor",
        [](const double *x, double *y) {
            // Slots: four scalars, the site in x[4..8], then x[9..11], 12 in all.
            site_info s = site_of(x + 4);
            equ2hor(x[0], x[1], x[2], x[3], &s, x[9], x[10], S(x[11]), &y[0], &y[1], &y[2], &y[3]);
        },
        "");
    // One more leading scalar than equ2hor, so each later slot moves up by one: the site starts at
    // x + 5 and the last column is x[12].
    def_vec<13, 4>(
        m, "equ2hor_2part",
        [](const double *x, double *y) {
            site_info s = site_of(x + 5);
            velkar_equ2hor_2part(x[0], x[1], x[2], x[3], x[4], &s, x[10], x[11], S(x[12]), &y[0],
                                 &y[1], &y[2], &y[3]);
        },
        "");
    def_vec<7, 1>(
        m, "refract",
        [](const double *x, double *y) {
            site_info s = site_of(x);
            y[0] = refract(&s, S(x[5]), x[6]);
        },
        "");

    // Ephemeris and places (first argument: the date that selects the window).
    def_vec_eph<3, 7>(
        m, "solarsystem",
        [](const double *x, double *y) { y[6] = solarsystem(x[0], S(x[1]), S(x[2]), y, y + 3); },
        "");
    def_vec_eph<3, 7>(
        m, "jplint",
        [](const double *x, double *y) {
            // jplint reports through a pointer to int, so the code goes through a local before it
            // becomes a double.
            int err = 0;
            jplint(x[0], static_cast<int>(x[1]), static_cast<int>(x[2]), y, &err);
            y[6] = err;
        },
        "");
    def_vec_eph<1, 14>(
        m, "get_earth",
        [](const double *x, double *y) {
            // y[0] is a scalar, four vectors start at y + 1, y + 4, y + 7 and y + 10, and the
            // return code follows in y[13], which makes 14 outputs.
            body earth;
            set_body(0, 3, "Earth", &earth);
            y[13] = get_earth(x[0], &earth, &y[0], y + 1, y + 4, y + 7, y + 10);
        },
        "");
    def_vec_eph<7, 3>(
        m, "app_star",
        [](const double *x, double *y) {
            // The Earth record is built anew in each row, which keeps the lambda free of shared
            // state. The star follows the date, in x[1..6].
            body earth;
            set_body(0, 3, "Earth", &earth);
            cat_entry c = star_of(x + 1);
            y[2] = app_star(x[0], &earth, &c, &y[0], &y[1]);
        },
        "");
    def_vec_eph<7, 3>(
        m, "virtual_star",
        [](const double *x, double *y) {
            body earth;
            set_body(0, 3, "Earth", &earth);
            cat_entry c = star_of(x + 1);
            y[2] = virtual_star(x[0], &earth, &c, &y[0], &y[1]);
        },
        "");
    def_vec_eph<7, 3>(
        m, "astro_star",
        [](const double *x, double *y) {
            body earth;
            set_body(0, 3, "Earth", &earth);
            cat_entry c = star_of(x + 1);
            y[2] = astro_star(x[0], &earth, &c, &y[0], &y[1]);
        },
        "");
    def_vec_eph<13, 3>(
        m, "topo_star",
        [](const double *x, double *y) {
            // Slots: the date, x[1], the star in x[2..7] and the site in x[8..12], 13 in all.
            body earth;
            set_body(0, 3, "Earth", &earth);
            cat_entry c = star_of(x + 2);
            site_info s = site_of(x + 8);
            y[2] = topo_star(x[0], &earth, x[1], &c, &s, &y[0], &y[1]);
        },
        "");
    def_vec_eph<13, 3>(
        m, "local_star",
        [](const double *x, double *y) {
            body earth;
            set_body(0, 3, "Earth", &earth);
            cat_entry c = star_of(x + 2);
            site_info s = site_of(x + 8);
            y[2] = local_star(x[0], &earth, x[1], &c, &s, &y[0], &y[1]);
        },
        "");
    def_vec_eph<3, 3>(
        m, "mean_star",
        [](const double *x, double *y) {
            body earth;
            set_body(0, 3, "Earth", &earth);
            y[2] = mean_star(x[0], &earth, x[1], x[2], &y[0], &y[1]);
        },
        "");
    def_vec_eph<2, 4>(
        m, "app_planet",
        [](const double *x, double *y) {
            // The body number is a column too, so one call can mix bodies as well as dates. The
            // place function's return code is the last output, y[3].
            body earth;
            set_body(0, 3, "Earth", &earth);
            short bs;
            body p = planet_of(x[1], &bs);
            y[3] = app_planet(x[0], &p, &earth, &y[0], &y[1], &y[2]);
        },
        "");
    def_vec_eph<2, 4>(
        m, "virtual_planet",
        [](const double *x, double *y) {
            body earth;
            set_body(0, 3, "Earth", &earth);
            short bs;
            body p = planet_of(x[1], &bs);
            y[3] = virtual_planet(x[0], &p, &earth, &y[0], &y[1], &y[2]);
        },
        "");
    def_vec_eph<2, 4>(
        m, "astro_planet",
        [](const double *x, double *y) {
            body earth;
            set_body(0, 3, "Earth", &earth);
            short bs;
            body p = planet_of(x[1], &bs);
            y[3] = astro_planet(x[0], &p, &earth, &y[0], &y[1], &y[2]);
        },
        "");
    def_vec_eph<8, 4>(
        m, "topo_planet",
        [](const double *x, double *y) {
            // Slots: the date, the body number, x[2], then the site in x[3..7]. The body number
            // comes before x[2] here, while the Earth record sits between them in the library
            // call.
            body earth;
            set_body(0, 3, "Earth", &earth);
            short bs;
            body p = planet_of(x[1], &bs);
            site_info s = site_of(x + 3);
            y[3] = topo_planet(x[0], &p, &earth, x[2], &s, &y[0], &y[1], &y[2]);
        },
        "");
    def_vec_eph<8, 4>(
        m, "local_planet",
        [](const double *x, double *y) {
            body earth;
            set_body(0, 3, "Earth", &earth);
            short bs;
            body p = planet_of(x[1], &bs);
            site_info s = site_of(x + 3);
            y[3] = local_planet(x[0], &p, &earth, x[2], &s, &y[0], &y[1], &y[2]);
        },
        "");

    // The library's constants.
    py::dict c;
    // Copied into Python floats once, when the module is set up, so Python code computes with the
    // library's own values; changing the dict does not change the library.
    c["RAD2DEG"] = RAD2DEG;
    c["DEG2RAD"] = DEG2RAD;
    c["RAD2SEC"] = RAD2SEC;
    c["TWOPI"] = TWOPI;
    c["OMEGA"] = OMEGA;
    c["F"] = F;
    c["EARTHRAD"] = EARTHRAD;
    c["GS"] = GS;
    c["C"] = C;
    c["MAU"] = MAU;
    c["KMAU"] = KMAU;
    c["T0"] = T0;
    m.attr("constants") = c;
}

}  // namespace velkar_py
