// The library's vocabulary for the Python layer: the codes of the place
// kinds, models, refraction modes, time scales and statuses as velkar.h and
// the almanac's header define them, with the almanac's names of them and
// the meanings of the place statuses, so that velkar/_names.py types none
// of them again.
#include <utility>

#include "common.h"
#include "velkar_almanac.h"

namespace velkar_py {
namespace {

// A static C string, or None for NULL.
py::object text_or_none(const char *text) {
    return text ? py::object(py::str(text)) : py::object(py::none());
}

// Accepts any Python object as a name: the almanac's lookups give -1 for
// anything that is not one of its names.
int code_of(int (*by_name)(const char *), const py::object &name) {
    if (!py::isinstance<py::str>(name)) return -1;
    return by_name(name.cast<std::string>().c_str());
}

// Binds one of the almanac's vocabularies: name_fn(code) gives the name of
// a code (None for none), by_name_fn(text) the code of a name (exact,
// lower case; -1 for any other text or object).  pybind11 copies the
// names and documentation it is given.
void vocabulary(py::module_ &m, const char *name_fn, const char *by_name_fn,
                const char *(*name)(int), int (*by_name)(const char *), const char *what) {
    m.def(
        name_fn, [name](int code) { return text_or_none(name(code)); }, py::arg("code"),
        ("The name of " + std::string(what) + ", or None.").c_str());
    m.def(
        by_name_fn, [by_name](const py::object &text) { return code_of(by_name, text); },
        py::arg("name"), ("The code of " + std::string(what) + " by name, or -1.").c_str());
}

}  // namespace

void bind_names(py::module_ &m) {
    const std::pair<const char *, int> codes[] = {
        {"VELKAR_APPARENT", VELKAR_APPARENT},
        {"VELKAR_VIRTUAL", VELKAR_VIRTUAL},
        {"VELKAR_ASTROMETRIC", VELKAR_ASTROMETRIC},
        {"VELKAR_TOPOCENTRIC", VELKAR_TOPOCENTRIC},
        {"VELKAR_LOCAL", VELKAR_LOCAL},
        {"VELKAR_MODEL_IAU1980", VELKAR_MODEL_IAU1980},
        {"VELKAR_MODEL_IAU2006", VELKAR_MODEL_IAU2006},
        {"VELKAR_REFRACTION_NONE", VELKAR_REFRACTION_NONE},
        {"VELKAR_REFRACTION_STANDARD", VELKAR_REFRACTION_STANDARD},
        {"VELKAR_REFRACTION_SITE", VELKAR_REFRACTION_SITE},
        {"VELKAR_SCALE_UTC", VELKAR_SCALE_UTC},
        {"VELKAR_SCALE_TAI", VELKAR_SCALE_TAI},
        {"VELKAR_SCALE_TT", VELKAR_SCALE_TT},
        {"VELKAR_SCALE_TDB", VELKAR_SCALE_TDB},
        {"VELKAR_SCALE_UT1", VELKAR_SCALE_UT1},
        {"VELKAR_STATUS_NO_EPHEMERIS", VELKAR_STATUS_NO_EPHEMERIS},
        {"VELKAR_STATUS_NO_CONVERGENCE", VELKAR_STATUS_NO_CONVERGENCE},
        {"VELKAR_STATUS_INNER", VELKAR_STATUS_INNER},
    };
    for (const auto &c : codes) m.attr(c.first) = c.second;

    vocabulary(m, "place_name", "place_by_name", velkar_almanac_place_name,
               velkar_almanac_place_by_name, "a kind of place (VELKAR_APPARENT ...)");
    vocabulary(m, "model_name", "model_by_name", velkar_almanac_model_name,
               velkar_almanac_model_by_name, "a model (VELKAR_MODEL_*)");
    vocabulary(m, "refraction_name", "refraction_by_name", velkar_almanac_refraction_name,
               velkar_almanac_refraction_by_name, "a refraction mode (VELKAR_REFRACTION_*)");
    m.def(
        "star_status_text",
        [](int status) { return text_or_none(velkar_almanac_star_status_text(status)); },
        py::arg("status"), "What a star place's status means, or None for one it never returns.");
    m.def(
        "planet_status_text",
        [](int status) { return text_or_none(velkar_almanac_planet_status_text(status)); },
        py::arg("status"), "What a planet place's status means, or None for one it never returns.");
}

}  // namespace velkar_py
