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

    m.def(
        "place_name", [](int place) { return text_or_none(velkar_almanac_place_name(place)); },
        py::arg("place"), "The name of a kind of place (VELKAR_APPARENT ...), or None.");
    m.def(
        "place_by_name",
        [](const py::object &name) { return code_of(velkar_almanac_place_by_name, name); },
        py::arg("name"), "The code of a kind of place's name (exact, lower case), or -1.");
    m.def(
        "model_name", [](int model) { return text_or_none(velkar_almanac_model_name(model)); },
        py::arg("model"), "The name of a model (VELKAR_MODEL_*), or None.");
    m.def(
        "model_by_name",
        [](const py::object &name) { return code_of(velkar_almanac_model_by_name, name); },
        py::arg("name"), "The code of a model's name (exact, lower case), or -1.");
    m.def(
        "refraction_name",
        [](int mode) { return text_or_none(velkar_almanac_refraction_name(mode)); },
        py::arg("mode"), "The name of a refraction mode (VELKAR_REFRACTION_*), or None.");
    m.def(
        "refraction_by_name",
        [](const py::object &name) { return code_of(velkar_almanac_refraction_by_name, name); },
        py::arg("name"), "The code of a refraction mode's name (exact, lower case), or -1.");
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
