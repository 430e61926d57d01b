// velkar._core: the compiled part of the velkar Python package.
#include "buffers.h"
#include "common.h"
#include "pool.h"

// Builds the _core module by letting each bind function add its part. bind_places comes before
// bind_minor because it registers the Ephemeris class that the latter's functions take, so
// pybind11 can name it in their signatures. The last step hooks pool_shutdown to the interpreter's
// exit.
PYBIND11_MODULE(_core, m) {
    m.doc() = "Compiled bindings of libvelkar, libvelkar_ephem and the almanac library.";
    velkar_py::bind_places(m);
    velkar_py::bind_lib(m);
    velkar_py::bind_almanac(m);
    velkar_py::bind_names(m);
    velkar_py::bind_minor(m);
    m.def(
        "version", []() { return std::string(velkar_version()); },
        "The library's version, \"MAJOR.MINOR.PATCH\" (the package's version too).");
    m.def("pool_helpers", &velkar_py::pool_helpers,
          "Helper threads of the module's pool alive now (started on first need).");
    m.def(
        "pool_shutdown",
        []() {
            // The kept memory goes first, under the GIL; the GIL is then let go so that other
            // Python threads can run while the helpers end.
            velkar_py::release_kept_buffers();
            py::gil_scoped_release nogil;
            velkar_py::pool_shutdown();
        },
        "Ends the pool's helper threads and gives the kept output memory back (done at "
        "interpreter exit); later calls run on the calling thread alone, on new memory.");
    m.def("kept_bytes", &velkar_py::kept_bytes,
          "Bytes of output memory kept for later calls (freed arrays of the star places).");
    // The helpers end before the interpreter does.
    py::module_::import("atexit").attr("register")(m.attr("pool_shutdown"));
}
