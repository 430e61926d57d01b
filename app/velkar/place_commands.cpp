// velkar sky, planet, star and mean: places of the Sun, the Moon, the
// planets and stars at an instant or over a range of dates.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli_common.h"
#include "commands.h"
#include "minor_common.h"
#include "star_values.h"
#include "suggest.h"
#include "velkar_ephem.h"

using json = nlohmann::ordered_json;

namespace velkar::cli {
namespace {

// What is asked of every place.  The model (the precession and nutation
// theory) is the library's process-wide choice, set by the Session.
struct PlaceRequest {
    int kind = VELKAR_APPARENT;
};

struct Row {
    std::string name;
    const velkar_instant *t;
    velkar_place p;
    bool moon;
    velkar_physical ph;  // how the object looks: magnitude, phase, size
};

// Every number of a place is finite: a motion large enough to overflow
// gives NaN coordinates, which are no place at all.
bool finite_place(const velkar_place &p) {
    const double a[] = {p.ra_hours, p.dec_degrees, p.distance_au};
    const double b[] = {p.topo_ra_hours,        p.topo_dec_degrees, p.zenith_distance_degrees,
                        p.azimuth_degrees,      p.altitude_degrees, p.ra_refracted_hours,
                        p.dec_refracted_degrees};
    for (double x : a)
        if (!std::isfinite(x)) return false;
    if (p.has_site)
        for (double x : b)
            if (!std::isfinite(x)) return false;
    return true;
}

velkar_place place_of(Session &s, const velkar_instant &t, const velkar_object &obj,
                      const PlaceRequest &req) {
    velkar_place p;
    char msg[600];
    int rc = velkar_almanac_place(&t, &obj, req.kind, s.site_ptr(), s.refraction, s.eph,
                                  s.image.get(), &p, msg, sizeof msg);
    if (rc == VELKAR_ALMANAC_E_ARGUMENT) usage_error(msg);
    if (rc) data_error(msg);
    if (!finite_place(p))
        data_error(std::string("the place of ") + obj.name + " at " + s.utc_text(t.jd_utc) +
                   " is not a finite number (a proper motion, parallax or radial velocity "
                   "too large to follow to this date?)");
    return p;
}

// The physical ephemeris of obj at t; a star's magnitude is the V of the
// bright-star list when it is one of its stars.
velkar_physical physical_of(Session &s, const velkar_instant &t, const velkar_object &obj) {
    double vmag = NAN;
    if (obj.type == VELKAR_OBJECT_STAR) {
        velkar_bright_star bs;
        if (velkar_almanac_bright_star(velkar_almanac_find_bright_star(obj.name), &bs) == 0)
            vmag = bs.vmag;
    }
    velkar_physical ph;
    char msg[600];
    if (velkar_almanac_physical(&t, &obj, s.site_ptr(), vmag, s.eph, s.image.get(), &ph, msg,
                                sizeof msg))
        data_error(msg);
    return ph;
}

Row row_of(Session &s, const velkar_instant &t, const velkar_object &obj, const PlaceRequest &req) {
    const bool moon = obj.type == VELKAR_OBJECT_BODY && obj.body_number == 11;
    return Row{obj.name, &t, place_of(s, t, obj, req), moon, physical_of(s, t, obj)};
}

// A distance of the row's object (au, AU) as the text shows it: the Moon's
// in km, none for a star.
std::string distance_text(const Row &r, double au) {
    if (au == 0.0) return "";
    if (r.moon) return fmt::format("{:.1f} km", au * KMAU);
    return fmt::format("{:.9f} AU", au);
}

// What a listing of places holds.
struct Layout {
    bool dated = false;  // one row per instant: the instant's columns
    bool site = false;   // the horizon columns
    bool topo = false;   // with a site: the topocentric place beside the one asked for
};

// One row as the columns see it.
struct RowView {
    const Session &s;
    const Row &r;
    int kind;  // of place
};

// Which listings hold a column.
enum : unsigned {
    ALWAYS = 0,
    DATED = 1u << 0,         // dated rows only
    TEXT_UNDATED = 1u << 1,  // in the text only for undated rows (dated ones lead with the instant)
    SITE = 1u << 2,          // with a site
    TOPO = 1u << 3,          // with a site and the topocentric place asked for
    MOON = 1u << 4,          // the Moon's rows
    CSV_ONLY = 1u << 5,      // the JSON carries it once for the document
    JSON_ONLY = 1u << 6,     // the CSV and the text give it otherwise
};

// A column of the place listings: its JSON and CSV name (the unit in the
// name), the listings that hold it, and how each format writes it.
// Numbers come from value, in full precision in the JSON and with
// decimals in the CSV (12 significant digits, and empty for a star's
// distance, when decimals is SIGNIFICANT); the other kinds have their own
// writers.  label: the text table's header (nullptr: not in the text).
struct PlaceColumn {
    const char *name;
    unsigned when;
    double (*value)(const Row &);
    int decimals;
    json (*to_json)(const RowView &);
    std::string (*to_csv)(const RowView &);
    const char *label;
    bool right;
    std::string (*to_text)(const RowView &);
};

constexpr int SIGNIFICANT = -1;

// Azimuths within half the last shown decimal of north read 0.000.
double shown_azimuth(double az) { return az >= 359.9995 || az < 0.0005 ? 0.0 : az; }

// The IAU abbreviation of the constellation of the row's place; empty for
// a row without a place.
std::string constellation_of(const RowView &v) {
    char abbr[4];
    return velkar_almanac_place_constellation(v.kind, v.r.p.ra_hours, v.r.p.dec_degrees,
                                              v.r.t->jd_tt, abbr, nullptr, 0) == 0
               ? abbr
               : "";
}

// The columns, in the CSV's order.
enum PlaceField {
    NAME,
    PLACE,
    MODEL,
    UTC,
    JD_TT,
    RA,
    DEC,
    DISTANCE_AU,
    LIGHT_TIME_DISTANCE_AU,
    DISTANCE_KM,
    TOPO_RA,
    TOPO_DEC,
    AZIMUTH,
    ALTITUDE,
    ZENITH_DISTANCE,
    RA_REFRACTED,
    DEC_REFRACTED,
    ABOVE_HORIZON,
    MAGNITUDE,
    PHASE_ANGLE,
    ILLUMINATED_FRACTION,
    ELONGATION,
    ANGULAR_DIAMETER,
    AGE,
    PHASE_NAME,
    CONSTELLATION,
    PLACE_FIELDS
};

// A physical quantity that does not apply (NaN): null in the JSON, empty
// in the CSV and the text.
json maybe(double x) { return std::isnan(x) ? json(nullptr) : json(x); }
std::string maybe_text(double x, int decimals) {
    return std::isnan(x) ? std::string() : fmt::format("{:.{}f}", x, decimals);
}

const PlaceColumn PLACE_COLUMNS[] = {
    {"name", TEXT_UNDATED, nullptr, 0, [](const RowView &v) { return json(v.r.name); },
     [](const RowView &v) { return csv_field(v.r.name); }, "Object", false,
     [](const RowView &v) { return v.r.name; }},
    {"place", ALWAYS, nullptr, 0,
     [](const RowView &v) { return json(velkar_almanac_place_name(v.kind)); },
     [](const RowView &v) { return std::string(velkar_almanac_place_name(v.kind)); }, nullptr,
     false, nullptr},
    {"model", CSV_ONLY, nullptr, 0, nullptr,
     [](const RowView &v) { return std::string(v.s.model_name()); }, nullptr, false, nullptr},
    {"utc", DATED, nullptr, 0,
     [](const RowView &v) { return json(v.s.utc_text(v.r.t->jd_utc, 3)); },
     [](const RowView &v) { return v.s.utc_text(v.r.t->jd_utc, 3); }, "UTC", false,
     [](const RowView &v) { return v.s.utc_text(v.r.t->jd_utc); }},
    {"jd_tt", DATED, [](const Row &r) { return r.t->jd_tt; }, 9, nullptr, nullptr, nullptr, false,
     nullptr},
    {"ra_hours", ALWAYS, [](const Row &r) { return r.p.ra_hours; }, 12, nullptr, nullptr,
     "RA ({}, h m s)", false, [](const RowView &v) { return hms(v.r.p.ra_hours); }},
    {"dec_degrees", ALWAYS, [](const Row &r) { return r.p.dec_degrees; }, 11, nullptr, nullptr,
     "Dec (d m s)", false, [](const RowView &v) { return dms(v.r.p.dec_degrees); }},
    {"distance_au", ALWAYS, [](const Row &r) { return r.p.distance_au; }, SIGNIFICANT,
     [](const RowView &v) {  // stars: none
         return v.r.p.distance_au != 0.0 ? json(v.r.p.distance_au) : json(nullptr);
     },
     nullptr, "Distance", true,
     [](const RowView &v) { return distance_text(v.r, v.r.p.distance_au); }},
    {"light_time_distance_au", ALWAYS, [](const Row &r) { return r.p.light_time_distance_au; },
     SIGNIFICANT,
     [](const RowView &v) {
         return v.r.p.light_time_distance_au != 0.0 ? json(v.r.p.light_time_distance_au)
                                                    : json(nullptr);
     },
     nullptr, "Light-time distance", true,
     [](const RowView &v) { return distance_text(v.r, v.r.p.light_time_distance_au); }},
    {"distance_km", MOON | JSON_ONLY, [](const Row &r) { return r.p.distance_au * KMAU; }, 0,
     nullptr, nullptr, nullptr, false, nullptr},
    {"topocentric_ra_hours", TOPO, [](const Row &r) { return r.p.topo_ra_hours; }, 12, nullptr,
     nullptr, "Topo RA (h m s)", false, [](const RowView &v) { return hms(v.r.p.topo_ra_hours); }},
    {"topocentric_dec_degrees", TOPO, [](const Row &r) { return r.p.topo_dec_degrees; }, 11,
     nullptr, nullptr, "Topo Dec (d m s)", false,
     [](const RowView &v) { return dms(v.r.p.topo_dec_degrees); }},
    {"azimuth_degrees", SITE, [](const Row &r) { return r.p.azimuth_degrees; }, 9, nullptr, nullptr,
     "Az (deg)", true,
     [](const RowView &v) { return fixed(shown_azimuth(v.r.p.azimuth_degrees), 3); }},
    {"altitude_degrees", SITE, [](const Row &r) { return r.p.altitude_degrees; }, 9, nullptr,
     nullptr, "Alt (deg)", true, [](const RowView &v) { return fixed(v.r.p.altitude_degrees, 3); }},
    {"zenith_distance_degrees", SITE, [](const Row &r) { return r.p.zenith_distance_degrees; }, 9,
     nullptr, nullptr, nullptr, false, nullptr},
    {"ra_refracted_hours", SITE, [](const Row &r) { return r.p.ra_refracted_hours; }, 12, nullptr,
     nullptr, nullptr, false, nullptr},
    {"dec_refracted_degrees", SITE, [](const Row &r) { return r.p.dec_refracted_degrees; }, 11,
     nullptr, nullptr, nullptr, false, nullptr},
    {"above_horizon", SITE, nullptr, 0,
     [](const RowView &v) { return json(v.r.p.above_horizon != 0); },
     [](const RowView &v) { return std::string(v.r.p.above_horizon ? "true" : "false"); }, "Up",
     false, [](const RowView &v) { return std::string(v.r.p.above_horizon ? "yes" : "no"); }},
    {"magnitude", ALWAYS, [](const Row &r) { return r.ph.magnitude; }, 3,
     [](const RowView &v) { return maybe(v.r.ph.magnitude); },
     [](const RowView &v) { return maybe_text(v.r.ph.magnitude, 3); }, "Mag", true,
     [](const RowView &v) { return maybe_text(v.r.ph.magnitude, 2); }},
    {"phase_angle_degrees", ALWAYS, [](const Row &r) { return r.ph.phase_angle_degrees; }, 6,
     [](const RowView &v) { return maybe(v.r.ph.phase_angle_degrees); },
     [](const RowView &v) { return maybe_text(v.r.ph.phase_angle_degrees, 6); }, nullptr, false,
     nullptr},
    {"illuminated_fraction", ALWAYS, [](const Row &r) { return r.ph.illuminated_fraction; }, 6,
     [](const RowView &v) { return maybe(v.r.ph.illuminated_fraction); },
     [](const RowView &v) { return maybe_text(v.r.ph.illuminated_fraction, 6); }, "Illum", true,
     [](const RowView &v) { return maybe_text(v.r.ph.illuminated_fraction, 3); }},
    {"elongation_degrees", ALWAYS, [](const Row &r) { return r.ph.elongation_degrees; }, 6,
     [](const RowView &v) { return maybe(v.r.ph.elongation_degrees); },
     [](const RowView &v) { return maybe_text(v.r.ph.elongation_degrees, 6); }, "Elong (deg)", true,
     [](const RowView &v) { return maybe_text(v.r.ph.elongation_degrees, 1); }},
    {"angular_diameter_arcsec", ALWAYS, [](const Row &r) { return r.ph.angular_diameter_arcsec; },
     4, [](const RowView &v) { return maybe(v.r.ph.angular_diameter_arcsec); },
     [](const RowView &v) { return maybe_text(v.r.ph.angular_diameter_arcsec, 4); }, "Size (\")",
     true, [](const RowView &v) { return maybe_text(v.r.ph.angular_diameter_arcsec, 1); }},
    {"age_days", MOON, [](const Row &r) { return r.ph.age_days; }, 6,
     [](const RowView &v) { return maybe(v.r.ph.age_days); },
     [](const RowView &v) { return maybe_text(v.r.ph.age_days, 6); }, nullptr, false, nullptr},
    {"phase_name", MOON, nullptr, 0,
     [](const RowView &v) { return v.r.ph.phase_name ? json(v.r.ph.phase_name) : json(nullptr); },
     [](const RowView &v) { return std::string(v.r.ph.phase_name ? v.r.ph.phase_name : ""); },
     nullptr, false, nullptr},
    {"constellation", ALWAYS, nullptr, 0,
     [](const RowView &v) {
         const std::string c = constellation_of(v);
         return c.empty() ? json(nullptr) : json(c);
     },
     constellation_of, "Con", false, constellation_of},
};

static_assert(sizeof PLACE_COLUMNS / sizeof PLACE_COLUMNS[0] == PLACE_FIELDS,
              "one column for each field, in the order of PlaceField");

// The JSON's order of the columns: the object and its place first, then
// the instant, then what the site adds.
const PlaceField JSON_ORDER[] = {NAME,
                                 PLACE,
                                 RA,
                                 DEC,
                                 DISTANCE_AU,
                                 DISTANCE_KM,
                                 LIGHT_TIME_DISTANCE_AU,
                                 CONSTELLATION,  // the object
                                 JD_TT,
                                 UTC,  // the instant
                                 TOPO_RA,
                                 TOPO_DEC,
                                 AZIMUTH,
                                 ALTITUDE,
                                 ZENITH_DISTANCE,
                                 RA_REFRACTED,  // the site's
                                 DEC_REFRACTED,
                                 ABOVE_HORIZON,
                                 MAGNITUDE,  // how it looks
                                 PHASE_ANGLE,
                                 ILLUMINATED_FRACTION,
                                 ELONGATION,
                                 ANGULAR_DIAMETER,
                                 AGE,
                                 PHASE_NAME};

enum class Output { text, json, csv };

bool holds(const PlaceColumn &c, const Layout &l, Output out) {
    if ((c.when & CSV_ONLY) && out != Output::csv) return false;
    if ((c.when & JSON_ONLY) && out != Output::json) return false;
    if ((c.when & DATED) && !l.dated) return false;
    if ((c.when & TEXT_UNDATED) && out == Output::text && l.dated) return false;
    if ((c.when & (SITE | TOPO)) && !l.site) return false;
    return !((c.when & TOPO) && !l.topo);
}

json object_json(const RowView &v, const Layout &l) {
    json o = json::object();
    for (PlaceField k : JSON_ORDER) {
        const PlaceColumn &c = PLACE_COLUMNS[k];
        if (!holds(c, l, Output::json) || ((c.when & MOON) && !v.r.moon)) continue;
        o[c.name] = c.to_json ? c.to_json(v) : json(c.value(v.r));
    }
    return o;
}

std::string csv_value(const PlaceColumn &c, const RowView &v) {
    if (c.to_csv) return c.to_csv(v);
    const double x = c.value(v.r);
    if (c.decimals == SIGNIFICANT) return x != 0.0 ? fmt::format("{:.12g}", x) : std::string();
    return fmt::format("{:.{}f}", x, c.decimals);
}

// The Sun seen from the site, for sky's header: the geometric altitude
// of its centre and the state of the sky it makes.
struct SkyNote {
    double sun_altitude;
    const char *state;  // velkar_almanac_sky_state's name
};

// The text's lines above the table: the title, the instant, the site and
// the models.
std::string text_heading(const Session &s, const velkar_instant &t0, const std::string &title,
                         const SkyNote *sky) {
    std::string head = title + "\n";
    head +=
        fmt::format("UTC {}   TT {}   UT1-UTC {:+.4f} s   TT-UT1 {:.3f} s\n", s.utc_text(t0.jd_utc),
                    fmt::format("JD {:.6f}", t0.jd_tt), t0.ut1_minus_utc, t0.delta_t);
    head += s.zone_line(t0.jd_utc);
    if (s.has_site) {
        head += fmt::format("Site {}{:.5f}, {:.5f}, {:.0f} m   refraction {}\n",
                            s.site_name.empty() ? "" : s.site_name + " ", s.site.latitude,
                            s.site.longitude, s.site.height,
                            velkar_almanac_refraction_name(s.refraction));
    } else {
        head += "Geocentric (no --site)\n";
    }
    if (sky) {
        std::string state = sky->state;
        std::replace(state.begin(), state.end(), '_', ' ');
        head += fmt::format("Sun {:+.1f} deg (centre, without refraction): {}\n", sky->sun_altitude,
                            state);
    }
    return head + s.model_line() + "\n";
}

// The rows of a listing, written in the session's format as they come:
// the CSV and the JSON row by row (the JSON's objects array element by
// element), the text table through a SpooledTable, whose widths are known
// at the end.  Memory stays bounded whatever the number of rows.
class RowWriter {
   public:
    // sky: the Sun's altitude and the sky's state, for the header and the
    // JSON (null: none).
    RowWriter(Session &s, const PlaceRequest &req, const velkar_instant &t0, const Layout &l,
              std::string title, const SkyNote *sky = nullptr)
        : s_(s), req_(req), t0_(t0), l_(l), title_(std::move(title)), sky_(sky) {
        if (s.format == Format::json) {
            json doc = {
                {"model", s.model_name()}, {"date", date_json(s, t0)}, {"site", site_json(s)}};
            if (sky) {
                doc["sun_altitude_degrees"] = sky->sun_altitude;
                doc["sky_state"] = sky->state;
            }
            doc["objects"] = json::array();
            // The document up to its array of objects, which comes last:
            // the dump ends in "[]" and the closing brace.
            std::string head = doc.dump(2);
            out_.put(head.substr(0, head.size() - 4));
        } else if (s.format == Format::csv) {
            std::string line;
            for (const PlaceColumn &c : PLACE_COLUMNS)
                if (holds(c, l, Output::csv))
                    line += (line.empty() ? "" : ",") + std::string(c.name);
            out_.put(line + "\n");
        } else {
            std::vector<std::string> header;
            std::vector<bool> right;
            for (const PlaceColumn &c : PLACE_COLUMNS) {
                if (!c.label || !holds(c, l, Output::text)) continue;
                text_cols_.push_back(&c);
                header.push_back(
                    fmt::format(fmt::runtime(c.label), velkar_almanac_place_name(req.kind)));
                right.push_back(c.right);
            }
            table_ = std::make_unique<SpooledTable>(std::move(header), std::move(right));
        }
    }

    void add(const Row &r) {
        const RowView v{s_, r, req_.kind};
        if (s_.format == Format::json) {
            // Each element as the whole document's dump(2) writes it, two
            // levels in.
            std::string e = object_json(v, l_).dump(2), in = "    ";
            for (char ch : e) {
                in += ch;
                if (ch == '\n') in += "    ";
            }
            out_.put((rows_ ? ",\n" : "[\n") + in);
        } else if (s_.format == Format::csv) {
            std::string line;
            bool first = true;
            for (const PlaceColumn &c : PLACE_COLUMNS) {
                if (!holds(c, l_, Output::csv)) continue;
                if (!first) line += ',';
                line += csv_value(c, v);
                first = false;
            }
            out_.put(line + "\n");
        } else {
            std::vector<std::string> cells;
            for (const PlaceColumn *c : text_cols_) cells.push_back(c->to_text(v));
            table_->add(cells);
        }
        ++rows_;
    }

    void finish() {
        if (s_.format == Format::json) {
            out_.put(rows_ ? "\n  ]\n}\n" : "[]\n}\n");
        } else if (s_.format == Format::text) {
            const bool daylight = sky_ && std::strcmp(sky_->state, "day") == 0;
            out_.put(text_heading(s_, t0_, title_, sky_) + "\n" +
                     (daylight
                          ? "In daylight: the stars listed as up are above the horizon but not "
                            "visible.\n"
                          : ""));
            table_->finish(out_);
        }
        out_.flush();
    }

   private:
    Session &s_;
    const PlaceRequest &req_;
    velkar_instant t0_;
    Layout l_;
    std::string title_;
    const SkyNote *sky_;
    OutStream out_;
    std::unique_ptr<SpooledTable> table_;
    std::vector<const PlaceColumn *> text_cols_;
    size_t rows_ = 0;
};

Layout layout_of(const Session &s, bool with_date, bool topo_columns) {
    Layout l;
    l.dated = with_date;
    l.site = s.has_site;
    l.topo = topo_columns;
    return l;
}

const char *const FRAME_NOTE =
    "Models (--model): iau2006, the default (IERS Conventions 2010): astrometric and virtual "
    "places in the GCRS (the ICRS axes of the ephemeris and of catalogs), apparent and "
    "topocentric places on the true equator and equinox of date through the frame bias, the "
    "IAU 2006 precession and the IAU 2000A nutation with the Earth orientation data's "
    "celestial-pole offsets dX, dY; sidereal time from the Earth rotation angle. iau1980: the "
    "library's classic frame, the mean equator and equinox of J2000.0 with no frame bias (ICRS "
    "catalog values are taken in it as they are), IAU 1976 precession, IAU 1980 nutation, IAU "
    "1982 sidereal time. The two differ by some tens of milliarcseconds (Mars about 70 mas in "
    "2026). "
    "The output names the model used.\nTime: UTC with leap seconds; UT1-UTC and polar motion "
    "from the IERS data (after the data's last day its last values held, until the leap-second "
    "table's expiry), otherwise from the Delta T model of Espenak and Meeus (2006) with the "
    "pole at zero (velkar time shows the values and their sources).";

// Under the geometric altitude, not the refracted one, the sky's states
// keep the almanacs' limits (sunrise at -0.833 degrees, twilights at -6,
// -12, -18) at any temperature and pressure.
SkyNote sky_note(Session &s, const velkar_instant &t) {
    velkar_object sun;
    velkar_almanac_object_by_name("Sun", &sun, nullptr, 0);
    velkar_place p;
    char msg[600];
    if (velkar_almanac_place(&t, &sun, VELKAR_APPARENT, s.site_ptr(), VELKAR_REFRACTION_NONE, s.eph,
                             s.image.get(), &p, msg, sizeof msg))
        data_error(msg);
    return {p.altitude_degrees, velkar_almanac_sky_state(p.altitude_degrees)};
}

void run_sky(const CommonOptions &o, bool all, double mag) {
    Session s(o);
    velkar_instant t = s.instant(s.opt.date);
    PlaceRequest req;
    std::vector<Row> rows;
    std::vector<velkar_object> objs;
    static const char *const bodies[] = {"Sun",     "Moon",   "Mercury", "Venus",   "Mars",
                                         "Jupiter", "Saturn", "Uranus",  "Neptune", "Pluto"};
    for (const char *b : bodies) {
        velkar_object obj;
        velkar_almanac_object_by_name(b, &obj, nullptr, 0);
        objs.push_back(obj);
    }
    // The catalog runs brightest first: the stars brighter than mag are
    // its head.
    for (int i = 0; i < velkar_almanac_bright_star_count(); ++i) {
        velkar_bright_star bs;
        velkar_almanac_bright_star(i, &bs);
        if (!(bs.vmag < mag)) break;
        velkar_object obj;
        velkar_almanac_object_by_name(bs.star.name, &obj, nullptr, 0);
        objs.push_back(obj);
    }
    for (const velkar_object &obj : objs) {
        Row r = row_of(s, t, obj, req);
        if (s.has_site && !all && !r.p.above_horizon) continue;
        rows.push_back(r);
    }
    SkyNote sky{};
    if (s.has_site) sky = sky_note(s, t);
    RowWriter w(s, req, t, layout_of(s, false, true),
                s.has_site && !all ? "velkar sky: objects above the horizon" : "velkar sky",
                s.has_site ? &sky : nullptr);
    for (const Row &r : rows) w.add(r);
    w.finish();
}

// The row of one instant of a listing.
using RowMaker = std::function<Row(Session &, const velkar_instant &, const PlaceRequest &)>;

void run_rows(const CommonOptions &o, const Range &range, const std::string &place,
              const RowMaker &make, const std::string &title) {
    Session s(o);
    PlaceRequest req;
    req.kind = place_option(place);
    if ((req.kind == VELKAR_TOPOCENTRIC || req.kind == VELKAR_LOCAL) && !s.has_site)
        usage_error("--place " + place + " needs a site (--site LAT,LON[,HEIGHT_M] or a name)");
    const RangeSteps steps(s, range);
    const velkar_instant t0 = steps.instant(0);
    RowWriter w(s, req, t0, layout_of(s, steps.ranged(), false), title);
    for (size_t i = 0; i < steps.rows(); ++i) {
        const velkar_instant t = i == 0 ? t0 : steps.instant(i);
        w.add(make(s, t, req));
    }
    w.finish();
}

void run_one(const CommonOptions &o, const Range &range, const std::string &place,
             const velkar_object &obj, const std::string &title) {
    run_rows(
        o, range, place,
        [&obj](Session &s, const velkar_instant &t, const PlaceRequest &req) {
            return row_of(s, t, obj, req);
        },
        title);
}

// A comet or asteroid of a small-body SPK file (velkar planet NAME
// --spk FILE): the loader gives its barycentric state, the Sun's added
// from the planetary ephemeris; the library gives its places.
struct SpkBody {
    velkar_ephem_bodies *file = nullptr;
    velkar_ephem_body ref{};
    velkar_source src{};
    int target = 0;
    std::string name;
    SpkBody() = default;
    SpkBody(const SpkBody &) = delete;
    SpkBody &operator=(const SpkBody &) = delete;
    ~SpkBody() { velkar_ephem_close_bodies(file); }
};

void open_spk_body(const std::string &path, const std::string &name, SpkBody &b) {
    char msg[600];
    if (velkar_ephem_open_bodies(path.c_str(), &b.file, msg, sizeof msg)) data_error(msg);
    if (velkar_ephem_bodies_find(b.file, name.c_str(), &b.target, msg, sizeof msg))
        usage_error(msg);
    velkar_ephem_body_source(b.file, b.target, &b.ref, &b.src);
    b.name = std::to_string(b.target);
    for (size_t i = 0; i < velkar_ephem_bodies_count(b.file); ++i) {
        velkar_ephem_segment seg;
        velkar_ephem_bodies_segment(b.file, i, &seg);
        if (seg.target == b.target && seg.name[0]) {
            b.name = seg.name;
            break;
        }
    }
}

// One place of the body: a failure names the body, the instant and, for a
// date the file does not cover, the span it covers.
void spk_library_place(Session &s, const velkar_instant &t, const SpkBody &b, int kind, double &ra,
                       double &dec, double &dis) {
    body earth;
    set_body(0, 3, "Earth", &earth);
    const short st = velkar_source_place(kind, t.jd_tt, &b.src, &earth, t.delta_t, s.site_ptr(),
                                         &ra, &dec, &dis);
    if (st == 0 && std::isfinite(ra) && std::isfinite(dec)) return;
    double pos[3], vel[3];
    char msg[600];
    if (velkar_ephem_body_barycentric(b.file, b.target, t.jd_tdb, pos, vel, msg, sizeof msg))
        data_error(msg);
    data_error(
        fmt::format("the place of {} at {} could not be computed (status {}; its light "
                    "may leave it at a date the file does not cover)",
                    b.name, s.utc_text(t.jd_utc), st));
}

Row spk_row(Session &s, const velkar_instant &t, const SpkBody &b, const PlaceRequest &req) {
    s.require_ephemeris_date(t);
    s.use_cel_pole(t);
    velkar_place p{};
    spk_library_place(s, t, b, req.kind, p.ra_hours, p.dec_degrees, p.distance_au);
    if (s.has_site) {
        double tra = p.ra_hours, tdec = p.dec_degrees, tdis = p.distance_au;
        if (req.kind != VELKAR_TOPOCENTRIC)
            spk_library_place(s, t, b, VELKAR_TOPOCENTRIC, tra, tdec, tdis);
        double zd, az, rar, decr;
        // The body's place takes the one double jd_tt (a file's body moves
        // by far less than its own accuracy over what it drops); the
        // horizon, turned with the Earth, takes both parts as the planets'.
        velkar_equ2hor_2part(t.jd_tt, s.tt_low(t), t.delta_t, t.pole_x, t.pole_y, &s.site, tra,
                             tdec, static_cast<short>(s.refraction), &zd, &az, &rar, &decr);
        p.has_site = 1;
        p.topo_ra_hours = tra;
        p.topo_dec_degrees = tdec;
        p.zenith_distance_degrees = zd;
        p.azimuth_degrees = az;
        p.altitude_degrees = 90.0 - zd;
        p.ra_refracted_hours = rar;
        p.dec_refracted_degrees = decr;
        p.above_horizon = p.altitude_degrees > 0.0 ? 1 : 0;
    }
    velkar_physical ph{NAN, NAN, NAN, NAN, NAN, NAN, nullptr};
    return Row{b.name, &t, p, false, ph};
}

void run_spk(const CommonOptions &o, const Range &range, const std::string &place,
             const std::string &path, const std::string &name) {
    SpkBody b;
    open_spk_body(path, name, b);
    run_rows(
        o, range, place,
        [&b](Session &s, const velkar_instant &t, const PlaceRequest &req) {
            return spk_row(s, t, b, req);
        },
        "velkar planet " + b.name);
}

void list_stars(const CommonOptions &o) {
    Table tab;
    tab.header = {"Star",           "Bayer",          "HIP",       "Con",
                  "V (mag)",        "RA (deg)",       "Dec (deg)", "pmRA* (mas/yr)",
                  "pmDec (mas/yr)", "Parallax (mas)", "RV (km/s)"};
    tab.right = {false, false, true, false, true, true, true, true, true, true, true};
    json arr = json::array();
    for (int i = 0; i < velkar_almanac_bright_star_count(); ++i) {
        velkar_bright_star b;
        velkar_almanac_bright_star(i, &b);
        int hip = 0;
        char con[4] = "";
        velkar_almanac_bright_star_catalog(i, &hip, con);
        tab.rows.push_back({b.star.name, b.designation, std::to_string(hip), con, fixed(b.vmag, 2),
                            fixed(b.star.ra_deg, 6), fixed(b.star.dec_deg, 6),
                            fixed(b.star.pmra_mas, 2), fixed(b.star.pmdec_mas, 2),
                            fixed(b.star.parallax_mas, 2), fixed(b.star.rv_kms, 2)});
        arr.push_back({{"name", b.star.name},
                       {"designation", b.designation},
                       {"hip", hip},
                       {"constellation", con},
                       {"vmag", b.vmag},
                       {"ra_degrees", b.star.ra_deg},
                       {"dec_degrees", b.star.dec_deg},
                       {"pmra_mas_per_year", b.star.pmra_mas},
                       {"pmdec_mas_per_year", b.star.pmdec_mas},
                       {"parallax_mas", b.star.parallax_mas},
                       {"radial_velocity_kms", b.star.rv_kms},
                       {"epoch", b.star.epoch}});
    }
    if (o.format == "json")
        emit(json{{"source", velkar_almanac_bright_star_source()}, {"stars", arr}}.dump(2) + "\n");
    else
        emit(std::string("Named stars (ICRS, epoch J2000.0); source: ") +
             velkar_almanac_bright_star_source() + "\n\n" + tab.render());
}

}  // namespace

void add_star_value_options(CLI::App *c, StarArgs &a) {
    c->add_option("--ra", a.ra, "right ascension, degrees (ICRS)");
    c->add_option("--dec", a.dec, "declination, degrees");
    c->add_option("--pmra", a.pmra, "proper motion in RA times cos(dec), mas/yr");
    c->add_option("--pmdec", a.pmdec, "proper motion in Dec, mas/yr");
    c->add_option("--parallax", a.parallax, "parallax, mas");
    c->add_option("--rv", a.rv, "radial velocity, km/s (positive receding)");
    c->add_option("--epoch", a.epoch,
                  "Julian epoch of the values, years (default 2000.0; e.g. 2016.0 for Gaia DR3)");
    c->add_option("--units", a.units,
                  "catalog (default: the units above) or library (RA hours, pm RA seconds "
                  "of time per century, pm Dec arcsec per century, parallax arcsec)")
        ->transform(one_of({"catalog", "library"}));
}

std::string object_suggestion(const std::string &name) {
    // Folded names compared, the name shown as the catalog writes it.
    const auto folded = [](const char *text) {
        char buf[256];
        return velkar_almanac_fold_name(text, buf, sizeof buf) == 0 ? std::string(buf)
                                                                    : std::string();
    };
    std::vector<std::string> shown, keys;
    for (const char *b : {"Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus",
                          "Neptune", "Pluto"}) {
        shown.emplace_back(b);
        keys.push_back(folded(b));
    }
    for (int i = 0; i < velkar_almanac_bright_star_count(); ++i) {
        velkar_bright_star b;
        velkar_almanac_bright_star(i, &b);
        shown.emplace_back(b.star.name);
        keys.push_back(folded(b.star.name));
    }
    const std::string key = folded(name.c_str());
    if (key.empty()) return "";
    const std::string best = nearest(key, keys);
    for (size_t i = 0; i < keys.size(); ++i)
        if (!best.empty() && keys[i] == best) return "; did you mean '" + shown[i] + "'?";
    return "";
}

velkar_object object_by_name(const std::string &name) {
    velkar_object obj;
    char msg[600];
    if (velkar_almanac_object_by_name(name.c_str(), &obj, msg, sizeof msg))
        usage_error(msg + object_suggestion(name));
    return obj;
}

velkar_object star_object(const StarArgs &a) {
    velkar_object obj;
    std::memset(&obj, 0, sizeof obj);
    char msg[600];
    if (!a.name.empty()) {
        if (a.ra || a.dec) usage_error("give a star's NAME or --ra/--dec, not both");
        int i = velkar_almanac_find_bright_star(a.name.c_str());
        if (i < 0)
            usage_error("unknown star '" + a.name +
                        "'; accepted: a star with an IAU name or its HIP number (velkar star "
                        "--list) or --ra/--dec" +
                        object_suggestion(a.name));
        velkar_almanac_object_by_name(a.name.c_str(), &obj, nullptr, 0);
        return obj;
    }
    if (!a.ra || !a.dec) usage_error("give a star's NAME, or --ra DEG and --dec DEG");
    obj.type = VELKAR_OBJECT_STAR;
    std::snprintf(obj.name, sizeof obj.name, "star");
    if (a.units == "library") {
        // ra hours, dec degrees, pm_ra s/century, pm_dec "/century,
        // parallax arcsec, rv km/s.
        if (!(*a.ra >= 0 && *a.ra < 24))
            usage_error("--ra must be from 0 to 24 hours with --units library");
        if (!(std::fabs(*a.dec) <= 90)) usage_error("--dec must be from -90 to +90 degrees");
        const std::pair<const char *, const std::optional<double> *> numbers[] = {
            {"--pmra", &a.pmra},
            {"--pmdec", &a.pmdec},
            {"--parallax", &a.parallax},
            {"--rv", &a.rv},
            {"--epoch", &a.epoch}};
        for (const auto &[option, value] : numbers)
            if (*value && !std::isfinite(**value))
                usage_error(std::string(option) + " must be a finite number");
        make_cat_entry("CAT", "star", 0, *a.ra, *a.dec, a.pmra.value_or(0), a.pmdec.value_or(0),
                       a.parallax.value_or(0), a.rv.value_or(0), &obj.star);
        double ep = a.epoch.value_or(2000.0);
        if (ep != 2000.0) transform_cat(1, ep, &obj.star, 2000.0, "CAT", &obj.star);
        // The transformation overflows, as a place can, for motions beyond
        // anything physical.
        const cat_entry &e = obj.star;
        if (!(std::isfinite(e.ra) && std::isfinite(e.dec) && std::isfinite(e.pm_ra) &&
              std::isfinite(e.pm_dec) && std::isfinite(e.parallax) &&
              std::isfinite(e.radial_velocity)))
            data_error(
                fmt::format("the star moved from epoch {} to J2000.0 is not a finite number "
                            "(a motion too large?)",
                            ep));
        return obj;
    }
    velkar_catalog_star cs{};
    std::snprintf(cs.name, sizeof cs.name, "star");
    cs.ra_deg = *a.ra;
    cs.dec_deg = *a.dec;
    cs.pmra_mas = a.pmra.value_or(0);
    cs.pmdec_mas = a.pmdec.value_or(0);
    cs.parallax_mas = a.parallax.value_or(0);
    cs.rv_kms = a.rv.value_or(0);
    cs.epoch = a.epoch.value_or(2000.0);
    if (velkar_almanac_catalog_to_entry(&cs, &obj.star, msg, sizeof msg)) usage_error(msg);
    return obj;
}

void add_place_commands(CLI::App &app) {
    // sky
    {
        auto o = std::make_shared<CommonOptions>();
        auto all = std::make_shared<bool>(false);
        auto mag = std::make_shared<double>(1.65);
        CLI::App *c = app.add_subcommand(
            "sky", "the Sun, the Moon, the planets and the bright named stars at one instant");
        c->footer(
            std::string("Apparent places, distances (AU; the Moon in km) and, with --site, the "
                        "topocentric place, azimuth (from north through east) and altitude "
                        "(with refraction); without --all only the objects above the horizon "
                        "are listed. With --site the header (and the JSON's "
                        "sun_altitude_degrees, sky_state) gives the Sun's altitude, of its "
                        "centre without refraction, and the sky's state: day above -0.833 deg "
                        "(the upper limb above the horizon with 34' of refraction), civil "
                        "twilight to -6, nautical to -12, astronomical to -18, night "
                        "below.\nStars: those brighter than --mag (visual magnitude; "
                        "default 1.65, the 26 stars down to Bellatrix and Gacrux) of ") +
            velkar_almanac_bright_star_source() + ".\n" + FRAME_NOTE);
        add_common_options(c, *o);
        c->add_flag("--all", *all, "with a site, list the objects below the horizon too");
        c->add_option("--mag", *mag,
                      "list the named stars brighter than this visual magnitude (default "
                      "1.65)");
        c->callback([o, all, mag] {
            if (!std::isfinite(*mag)) usage_error("--mag must be a finite number");
            run_sky(*o, *all, *mag);
        });
    }
    // planet
    {
        auto o = std::make_shared<CommonOptions>();
        auto r = std::make_shared<Range>();
        auto name = std::make_shared<std::string>();
        auto place = std::make_shared<std::string>("apparent");
        auto spk = std::make_shared<std::string>();
        auto elements = std::make_shared<std::string>();
        CLI::App *c = app.add_subcommand("planet", "place of the Sun, the Moon or a planet");
        c->add_option(
             "NAME", *name,
             "Sun, Moon, Mercury, Venus, Mars, Jupiter, Saturn, Uranus, Neptune, Pluto (any case)")
            ->required();
        c->add_option("--spk", *spk,
                      "a small-body SPK file: NAME is then one of its bodies, by NAIF id "
                      "(2000001) or by a name its segments carry")
            ->check(CLI::ExistingFile);
        c->add_option("--place", *place,
                      "apparent (default), virtual, astrometric, topocentric, local")
            ->transform(place_choice());
        c->add_option("--elements", *elements,
                      "a comet and asteroid element file (as velkar minor reads): NAME is one "
                      "of its bodies");
        add_range_options(c, *r);
        add_common_options(c, *o);
        c->footer(FRAME_NOTE);
        c->callback([o, r, name, place, spk, elements] {
            if (!spk->empty() && !elements->empty())
                usage_error(
                    "planet: --spk and --elements both name where the body comes from; "
                    "give one");
            if (!spk->empty()) return run_spk(*o, *r, *place, *spk, *name);
            velkar_object obj;
            char msg[600];
            if (!elements->empty()) {
                const MinorFile f(*elements);
                velkar_almanac_object_from_minor(&f.bodies()[f.find(*name)], &obj);
                return run_one(*o, *r, *place, obj, std::string("velkar planet ") + obj.name);
            }
            if (velkar_almanac_object_by_name(name->c_str(), &obj, msg, sizeof msg) ||
                obj.type != VELKAR_OBJECT_BODY)
                usage_error("unknown body '" + *name +
                            "'; accepted: Sun, Moon, Mercury, Venus, Mars, Jupiter, Saturn, "
                            "Uranus, Neptune, Pluto");
            run_one(*o, *r, *place, obj, std::string("velkar planet ") + obj.name);
        });
    }
    // star
    {
        auto o = std::make_shared<CommonOptions>();
        auto r = std::make_shared<Range>();
        auto a = std::make_shared<StarArgs>();
        auto place = std::make_shared<std::string>("apparent");
        CLI::App *c =
            app.add_subcommand("star", "place of a star: a built-in bright star or catalog values");
        c->add_option("NAME", a->name,
                      "a star with an IAU name (any case, accents optional) or \"HIP N\" "
                      "(see --list)");
        add_star_value_options(c, *a);
        c->add_flag("--list", a->list, "list the built-in named stars, brightest first");
        c->add_option("--place", *place,
                      "apparent (default), virtual, astrometric, topocentric, local")
            ->transform(place_choice());
        add_range_options(c, *r);
        add_common_options(c, *o);
        c->footer(std::string(
                      "An entry whose epoch is not J2000.0 is moved to J2000.0 along its "
                      "space motion (the library's epoch transformation) before it is placed.\n") +
                  FRAME_NOTE);
        c->callback([o, r, a, place] {
            if (a->list) return list_stars(*o);
            velkar_object obj = star_object(*a);
            run_one(*o, *r, *place, obj, std::string("velkar star ") + obj.name);
        });
    }
    // mean
    {
        auto o = std::make_shared<CommonOptions>();
        auto ra = std::make_shared<double>(NAN);
        auto dec = std::make_shared<double>(NAN);
        CLI::App *c = app.add_subcommand("mean", "mean place at J2000.0 of an apparent place");
        c->add_option("--ra", *ra, "apparent right ascension, hours")->required();
        c->add_option("--dec", *dec, "apparent declination, degrees")->required();
        add_common_options(c, *o, false);
        c->footer(
            "The apparent place (true equator and equinox of --date) of a star without space "
            "motion, inverted by iteration on the apparent place: the mean place at the "
            "epoch J2000.0, in the GCRS with --model iau2006 (the default; IAU 2006/2000A "
            "with frame bias and the data's dX, dY), on the mean equator and equinox of "
            "J2000.0 with --model iau1980 (IAU 1976/1980). The output names the model.");
        c->callback([o, ra, dec] {
            if (!(*ra >= 0 && *ra < 24)) usage_error("--ra must be from 0 to 24 hours");
            if (!(std::fabs(*dec) <= 90)) usage_error("--dec must be from -90 to +90 degrees");
            Session s(*o);
            velkar_instant t = s.instant(s.opt.date);
            s.require_ephemeris_date(t);
            s.use_cel_pole(t);
            body earth;
            set_body(0, 3, "Earth", &earth);
            double mra, mdec;
            short st = mean_star(t.jd_tt, &earth, *ra, *dec, &mra, &mdec);
            const std::string mean_label =
                s.model == VELKAR_MODEL_IAU1980 ? "mean J2000.0" : "mean J2000.0 (GCRS)";
            if (st == 1)
                data_error(
                    "the mean place did not converge (too near a pole at a date far from "
                    "J2000.0?)");
            if (st) data_error(fmt::format("the mean place could not be computed (status {})", st));
            if (s.format == Format::json) {
                json doc = {
                    {"model", s.model_name()},
                    {"date", date_json(s, t)},
                    {"site", nullptr},
                    {"apparent", {{"ra_hours", *ra}, {"dec_degrees", *dec}}},
                    {"mean", {{"place", mean_label}, {"ra_hours", mra}, {"dec_degrees", mdec}}}};
                emit(doc.dump(2) + "\n");
            } else if (s.format == Format::csv) {
                emit(
                    fmt::format("model,apparent_ra_hours,apparent_dec_degrees,ra_hours,dec_"
                                "degrees\n{},{:.12f},{:.11f},{:.12f},{:.11f}\n",
                                s.model_name(), *ra, *dec, mra, mdec));
            } else {
                Table tab;
                tab.header = {"Place", "RA (h m s)", "Dec (d m s)", "RA (h)", "Dec (deg)"};
                tab.right = {false, false, false, true, true};
                tab.rows.push_back(
                    {"apparent (of date)", hms(*ra), dms(*dec), fixed(*ra, 9), fixed(*dec, 8)});
                tab.rows.push_back(
                    {mean_label, hms(mra), dms(mdec), fixed(mra, 9), fixed(mdec, 8)});
                emit("velkar mean\nUTC " + s.utc_text(t.jd_utc) +
                     fmt::format("   TT JD {:.6f}\n", t.jd_tt) + s.model_line() + "\n\n" +
                     tab.render());
            }
        });
    }
}

}  // namespace velkar::cli
