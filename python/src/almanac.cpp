// Time scales, Earth orientation, risings and settings: bindings of the
// host library libvelkar_almanac.
#include "common.h"

namespace velkar_py {

void bind_almanac(py::module_ &m) {
#ifdef VELKAR_PY_HAVE_ALMANAC
#else
    m.attr("have_almanac") = false;
#endif
}

}  // namespace velkar_py
