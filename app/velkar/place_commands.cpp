// velkar sky, planet, star and mean: places of the Sun, the Moon, the
// planets and stars at an instant or over a range of dates.
#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli_common.h"
#include "commands.h"

using json = nlohmann::ordered_json;

namespace {

using namespace cli;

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
};

velkar_place place_of(Session &s, const velkar_instant &t, const velkar_object &obj,
                      const PlaceRequest &req) {
    velkar_place p;
    char msg[600];
    int rc = velkar_almanac_place(&t, &obj, req.kind, s.site_ptr(), s.refraction, s.eph,
                                  s.image.get(), &p, msg, sizeof msg);
    if (rc == VELKAR_ALMANAC_E_ARGUMENT) usage_error(msg);
    if (rc) data_error(msg);
    return p;
}

json object_json(const Session &s, const Row &r, const PlaceRequest &req, bool with_date,
                 bool topo_columns) {
    json o = {{"name", r.name},
              {"place", velkar_almanac_place_name(req.kind)},
              {"ra_hours", r.p.ra_hours},
              {"dec_degrees", r.p.dec_degrees},
              {"distance_au",
               r.p.distance_au != 0.0 ? json(r.p.distance_au) : json(nullptr)}};  // stars: none
    if (r.moon) o["distance_km"] = r.p.distance_au * KMAU;
    if (with_date) {
        o["jd_tt"] = r.t->jd_tt;
        o["utc"] = s.utc_text(r.t->jd_utc, 3);
    }
    if (r.p.has_site) {
        if (topo_columns) {
            o["topocentric_ra_hours"] = r.p.topo_ra_hours;
            o["topocentric_dec_degrees"] = r.p.topo_dec_degrees;
        }
        o["azimuth_degrees"] = r.p.azimuth_degrees;
        o["altitude_degrees"] = r.p.altitude_degrees;
        o["zenith_distance_degrees"] = r.p.zenith_distance_degrees;
        o["ra_refracted_hours"] = r.p.ra_refracted_hours;
        o["dec_refracted_degrees"] = r.p.dec_refracted_degrees;
        o["above_horizon"] = r.p.above_horizon != 0;
    }
    return o;
}

std::string distance_text(const Row &r) {
    if (r.p.distance_au == 0.0) return "";
    if (r.moon) return fmt::format("{:.1f} km", r.p.distance_au * KMAU);
    return fmt::format("{:.9f} AU", r.p.distance_au);
}

// Writes rows in the session's format.  with_date: one row per instant
// (ranges); topo_columns: the topocentric place beside the one asked for.
void write_rows(Session &s, const std::vector<Row> &rows, const PlaceRequest &req,
                const velkar_instant &t0, bool with_date, bool topo_columns,
                const std::string &title) {
    const bool site = s.has_site;
    if (s.format == Format::json) {
        json doc = {{"model", s.model_name()},
                    {"date", date_json(s, t0)},
                    {"site", site_json(s)},
                    {"objects", json::array()}};
        for (const Row &r : rows)
            doc["objects"].push_back(object_json(s, r, req, with_date, topo_columns));
        emit(doc.dump(2) + "\n");
        return;
    }
    if (s.format == Format::csv) {
        std::string out;
        std::vector<std::string> cols = {"name", "place", "model"};
        if (with_date) cols.insert(cols.end(), {"utc", "jd_tt"});
        cols.insert(cols.end(), {"ra_hours", "dec_degrees", "distance_au"});
        if (site) {
            if (topo_columns)
                cols.insert(cols.end(), {"topocentric_ra_hours", "topocentric_dec_degrees"});
            cols.insert(cols.end(),
                        {"azimuth_degrees", "altitude_degrees", "zenith_distance_degrees",
                         "ra_refracted_hours", "dec_refracted_degrees", "above_horizon"});
        }
        for (size_t i = 0; i < cols.size(); ++i) out += (i ? "," : "") + cols[i];
        out += "\n";
        for (const Row &r : rows) {
            out += csv_field(r.name) + "," + velkar_almanac_place_name(req.kind) + "," +
                   s.model_name();
            if (with_date)
                out += "," + s.utc_text(r.t->jd_utc, 3) + fmt::format(",{:.9f}", r.t->jd_tt);
            out += fmt::format(",{:.12f},{:.11f},", r.p.ra_hours, r.p.dec_degrees);
            if (r.p.distance_au != 0.0) out += fmt::format("{:.12g}", r.p.distance_au);
            if (site) {
                if (topo_columns)
                    out += fmt::format(",{:.12f},{:.11f}", r.p.topo_ra_hours, r.p.topo_dec_degrees);
                out += fmt::format(",{:.9f},{:.9f},{:.9f},{:.12f},{:.11f},{}", r.p.azimuth_degrees,
                                   r.p.altitude_degrees, r.p.zenith_distance_degrees,
                                   r.p.ra_refracted_hours, r.p.dec_refracted_degrees,
                                   r.p.above_horizon ? "true" : "false");
            }
            out += "\n";
        }
        emit(out);
        return;
    }
    Table tab;
    std::string pl = velkar_almanac_place_name(req.kind);
    if (with_date) {
        tab.header.push_back("UTC");
        tab.right.push_back(false);
    } else {
        tab.header.push_back("Object");
        tab.right.push_back(false);
    }
    tab.header.insert(tab.header.end(), {"RA (" + pl + ", h m s)", "Dec (d m s)", "Distance"});
    tab.right.insert(tab.right.end(), {false, false, true});
    if (site) {
        if (topo_columns) {
            tab.header.insert(tab.header.end(), {"Topo RA (h m s)", "Topo Dec (d m s)"});
            tab.right.insert(tab.right.end(), {false, false});
        }
        tab.header.insert(tab.header.end(), {"Az (deg)", "Alt (deg)", "Up"});
        tab.right.insert(tab.right.end(), {true, true, false});
    }
    for (const Row &r : rows) {
        std::vector<std::string> c;
        c.push_back(with_date ? s.utc_text(r.t->jd_utc) : r.name);
        c.push_back(hms(r.p.ra_hours));
        c.push_back(dms(r.p.dec_degrees));
        c.push_back(distance_text(r));
        if (site) {
            if (topo_columns) {
                c.push_back(hms(r.p.topo_ra_hours));
                c.push_back(dms(r.p.topo_dec_degrees));
            }
            c.push_back(fixed(r.p.azimuth_degrees >= 359.9995 || r.p.azimuth_degrees < 0.0005
                                  ? 0.0
                                  : r.p.azimuth_degrees,
                              3));
            c.push_back(fixed(r.p.altitude_degrees, 3));
            c.push_back(r.p.above_horizon ? "yes" : "no");
        }
        tab.rows.push_back(std::move(c));
    }
    std::string head = title + "\n";
    head +=
        fmt::format("UTC {}   TT {}   UT1-UTC {:+.4f} s   TT-UT1 {:.3f} s\n", s.utc_text(t0.jd_utc),
                    fmt::format("JD {:.6f}", t0.jd_tt), t0.ut1_minus_utc, t0.delta_t);
    if (site) {
        head += fmt::format("Site {}{:.5f}, {:.5f}, {:.0f} m   refraction {}\n",
                            s.site_name.empty() ? "" : s.site_name + " ", s.site.latitude,
                            s.site.longitude, s.site.height,
                            velkar_almanac_refraction_name(s.refraction));
    } else {
        head += "Geocentric (no --site)\n";
    }
    head += s.model_line() + "\n";
    emit(head + "\n" + tab.render());
}

const char *const kFrameNote =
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

void run_sky(const CommonOptions &o, bool all) {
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
    for (int i = 0; i < velkar_almanac_bright_star_count(); ++i) {
        velkar_bright_star bs;
        velkar_almanac_bright_star(i, &bs);
        velkar_object obj;
        velkar_almanac_object_by_name(bs.star.name, &obj, nullptr, 0);
        objs.push_back(obj);
    }
    for (const velkar_object &obj : objs) {
        Row r{obj.name, &t, place_of(s, t, obj, req),
              obj.type == VELKAR_OBJECT_BODY && obj.body_number == 11};
        if (s.has_site && !all && !r.p.above_horizon) continue;
        rows.push_back(r);
    }
    write_rows(s, rows, req, t, false, true,
               s.has_site && !all ? "velkar sky: objects above the horizon" : "velkar sky");
}

struct StarArgs {
    std::string name;
    std::optional<double> ra, dec, pmra, pmdec, parallax, rv, epoch;
    std::string units = "catalog";
    bool list = false;
};

velkar_object star_object(const StarArgs &a) {
    velkar_object obj;
    std::memset(&obj, 0, sizeof obj);
    char msg[600];
    if (!a.name.empty()) {
        if (a.ra || a.dec) usage_error("give a star's NAME or --ra/--dec, not both");
        int i = velkar_almanac_find_bright_star(a.name.c_str());
        if (i < 0)
            usage_error("unknown star '" + a.name +
                        "'; accepted: a built-in bright star (velkar star --list) or --ra/--dec");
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
        make_cat_entry("CAT", "star", 0, *a.ra, *a.dec, a.pmra.value_or(0), a.pmdec.value_or(0),
                       a.parallax.value_or(0), a.rv.value_or(0), &obj.star);
        double ep = a.epoch.value_or(2000.0);
        if (ep != 2000.0) transform_cat(1, ep, &obj.star, 2000.0, "CAT", &obj.star);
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

void run_one(const CommonOptions &o, const Range &range, const std::string &place,
             const velkar_object &obj, const std::string &title) {
    Session s(o);
    PlaceRequest req;
    req.kind = place_option(place);
    if ((req.kind == VELKAR_TOPOCENTRIC || req.kind == VELKAR_LOCAL) && !s.has_site)
        usage_error("--place " + place + " needs a site (--site LAT,LON[,HEIGHT_M] or a name)");
    std::vector<velkar_instant> ts = instants(s, range);
    std::vector<Row> rows;
    rows.reserve(ts.size());
    bool moon = obj.type == VELKAR_OBJECT_BODY && obj.body_number == 11;
    for (const velkar_instant &t : ts)
        rows.push_back({obj.name, &t, place_of(s, t, obj, req), moon});
    bool range_given = !range.from.empty();
    write_rows(s, rows, req, ts.front(), range_given, false, title);
}

void list_stars(const CommonOptions &o) {
    Table tab;
    tab.header = {"Star",           "Bayer",          "V (mag)",        "RA (deg)", "Dec (deg)",
                  "pmRA* (mas/yr)", "pmDec (mas/yr)", "Parallax (mas)", "RV (km/s)"};
    tab.right = {false, false, true, true, true, true, true, true, true};
    json arr = json::array();
    for (int i = 0; i < velkar_almanac_bright_star_count(); ++i) {
        velkar_bright_star b;
        velkar_almanac_bright_star(i, &b);
        tab.rows.push_back({b.star.name, b.designation, fixed(b.vmag, 2), fixed(b.star.ra_deg, 6),
                            fixed(b.star.dec_deg, 6), fixed(b.star.pmra_mas, 2),
                            fixed(b.star.pmdec_mas, 2), fixed(b.star.parallax_mas, 2),
                            fixed(b.star.rv_kms, 2)});
        arr.push_back({{"name", b.star.name},
                       {"designation", b.designation},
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
        emit(std::string("Bright stars (ICRS, epoch J2000.0); source: ") +
             velkar_almanac_bright_star_source() + "\n\n" + tab.render());
}

}  // namespace

void add_place_commands(CLI::App &app) {
    // sky
    {
        auto o = std::make_shared<CommonOptions>();
        auto all = std::make_shared<bool>(false);
        CLI::App *c = app.add_subcommand(
            "sky", "the Sun, the Moon, the planets and the bright stars at one instant");
        c->footer(
            std::string("Apparent places, distances (AU; the Moon in km) and, with --site, the "
                        "topocentric place, azimuth (from north through east) and altitude "
                        "(with refraction); without --all only the objects above the horizon "
                        "are listed.\nBright stars: the 26 stars of visual magnitude 1.64 and "
                        "brighter, from ") +
            velkar_almanac_bright_star_source() + ".\n" + kFrameNote);
        add_common_options(c, *o);
        c->add_flag("--all", *all, "with a site, list the objects below the horizon too");
        c->callback([o, all] { run_sky(*o, *all); });
    }
    // planet
    {
        auto o = std::make_shared<CommonOptions>();
        auto r = std::make_shared<Range>();
        auto name = std::make_shared<std::string>();
        auto place = std::make_shared<std::string>("apparent");
        CLI::App *c = app.add_subcommand("planet", "place of the Sun, the Moon or a planet");
        c->add_option(
             "NAME", *name,
             "Sun, Moon, Mercury, Venus, Mars, Jupiter, Saturn, Uranus, Neptune, Pluto (any case)")
            ->required();
        c->add_option("--place", *place,
                      "apparent (default), virtual, astrometric, topocentric, local");
        add_range_options(c, *r);
        add_common_options(c, *o);
        c->footer(kFrameNote);
        c->callback([o, r, name, place] {
            velkar_object obj;
            char msg[600];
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
        c->add_option("NAME", a->name, "a built-in bright star (see --list)");
        c->add_option("--ra", a->ra, "right ascension, degrees (ICRS)");
        c->add_option("--dec", a->dec, "declination, degrees");
        c->add_option("--pmra", a->pmra, "proper motion in RA times cos(dec), mas/yr");
        c->add_option("--pmdec", a->pmdec, "proper motion in Dec, mas/yr");
        c->add_option("--parallax", a->parallax, "parallax, mas");
        c->add_option("--rv", a->rv, "radial velocity, km/s (positive receding)");
        c->add_option(
            "--epoch", a->epoch,
            "Julian epoch of the values, years (default 2000.0; e.g. 2016.0 for Gaia DR3)");
        c->add_option("--units", a->units,
                      "catalog (default: the units above) or library (RA hours, pm RA seconds "
                      "of time per century, pm Dec arcsec per century, parallax arcsec)")
            ->check(CLI::IsMember({"catalog", "library"}));
        c->add_flag("--list", a->list, "list the built-in bright stars");
        c->add_option("--place", *place,
                      "apparent (default), virtual, astrometric, topocentric, local");
        add_range_options(c, *r);
        add_common_options(c, *o);
        c->footer(std::string(
                      "An entry whose epoch is not J2000.0 is moved to J2000.0 along its "
                      "space motion (the library's epoch transformation) before it is placed.\n") +
                  kFrameNote);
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
