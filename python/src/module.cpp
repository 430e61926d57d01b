// velkar._core: the compiled part of the velkar Python package.
#include "common.h"

PYBIND11_MODULE(_core, m) {
    m.doc() = "Compiled bindings of libvelkar, libvelkar_ephem and the almanac library.";
    velkar_py::bind_places(m);
    velkar_py::bind_lib(m);
    velkar_py::bind_almanac(m);
}
