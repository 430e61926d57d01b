// velkar minor: places, magnitudes and field searches of the comets and
// asteroids of an element file.  The almanac reads the file and places the
// bodies (through the library's two-body motion and its batch of orbit
// places); this file picks the bodies and writes the rows.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli_common.h"
#include "commands.h"
#include "minor_common.h"
#include "suggest.h"

using json = nlohmann::ordered_json;

namespace velkar::cli {

// Reads the whole element file into list_, which this object then holds until its destructor. A
// nonzero result ends in data_error with the library's own text from msg. Rows the library skipped
// are not an error: each one is printed as a note, prefixed with the path, and the remaining
// bodies stay usable.
MinorFile::MinorFile(const std::string &path) : path_(path) {
    char msg[800];
    if (velkar_almanac_minor_read(path.c_str(), &list_, msg, sizeof msg)) data_error(msg);
    for (size_t k = 0; k < velkar_almanac_minor_skipped_count(list_); ++k)
        print_message(path + ": left out " + velkar_almanac_minor_skipped(list_, k));
}

// Releases the list that size(), bodies() and find() read from, so pointers from bodies() must not
// be used after this object is gone.
MinorFile::~MinorFile() { velkar_almanac_minor_free(list_); }

size_t MinorFile::size() const { return velkar_almanac_minor_count(list_); }

// The array has size() entries, and the indices that find() returns count into it.
const velkar_minor_body *MinorFile::bodies() const { return velkar_almanac_minor_bodies(list_); }

// Turns a name, number or designation into an index into bodies(). The matching itself is the
// library's; a negative answer means not found and ends the command as a usage error, so callers
// need no check for a missing body.
size_t MinorFile::find(const std::string &name) const {
    const long k = velkar_almanac_minor_find(list_, name.c_str());
    if (k >= 0) return static_cast<size_t>(k);
    // Only a failed lookup pays for this list of candidates for the spelling hint. A body adds up
    // to two entries, its name and its designation, hence the reserve of twice the size; blank
    // ones are left out so that they are never suggested.
    std::vector<std::string> known;
    known.reserve(2 * size());
    for (size_t i = 0; i < size(); ++i) {
        if (bodies()[i].name[0]) known.emplace_back(bodies()[i].name);
        if (bodies()[i].designation[0]) known.emplace_back(bodies()[i].designation);
    }
    usage_error("no body '" + name + "' in " + path_ + did_you_mean(name, known) +
                " (a name, a number or a designation as the file writes it)");
}

namespace {

// The options of this command alone. An empty string means the option was not given, and mag is an
// optional because every number, zero and negatives included, is a possible magnitude limit.
struct MinorArgs {
    std::string elements;
    std::vector<std::string> names;
    std::string match;
    std::string field;
    std::optional<double> mag;
    std::string place;
    int threads = 0;
};

std::string lower(std::string s) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The bodies asked for: the NAMEs, those whose label holds --match, or all.
std::vector<size_t> chosen(const MinorFile &f, const MinorArgs &a) {
    // Indices come out in the order of the NAMEs, followed by the matches in file order. The two
    // selections are added together, not intersected, and nothing removes repeats, so a body both
    // named and matched is listed twice.
    std::vector<size_t> out;
    for (const std::string &n : a.names) out.push_back(f.find(n));
    if (!a.match.empty()) {
        const std::string m = lower(a.match);
        // Both sides are lowered before the substring search, so a --match of HAL finds a full
        // name such as 1P/Halley.
        for (size_t k = 0; k < f.size(); ++k)
            if (lower(f.bodies()[k].full_name).find(m) != std::string::npos) out.push_back(k);
        if (out.empty()) usage_error("no body of " + a.elements + " matches '" + a.match + "'");
    }
    // The whole file is the default only when neither selection was given; a --match that finds
    // nothing has to end in the error above and not fall through to every body.
    if (a.names.empty() && a.match.empty())
        for (size_t k = 0; k < f.size(); ++k) out.push_back(k);
    return out;
}

// The search circle, with all three values in degrees; note that the rows give right ascension in
// hours.
struct Field {
    double ra = 0, dec = 0, radius = 0;
};

// Splits the text at commas and checks count and ranges, so that 83.8,-5.4,1.5 becomes ra 83.8,
// dec -5.4 and radius 1.5. Each failure ends as a usage error, so a returned Field has passed
// every check here.
Field parse_field(const std::string &text) {
    Field f;
    std::vector<double> v;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        try {
            size_t used = 0;
            v.push_back(std::stod(part, &used));
            // std::stod stops quietly at the first character it cannot use: for 1.5x it returns
            // 1.5 with used at 3 while the part has 4 characters. Throwing here sends such
            // leftovers to the same message as text that is no number at all.
            if (used != part.size()) throw std::invalid_argument(part);
        } catch (const std::exception &) {
            usage_error("--field " + text + ": '" + part +
                        "' is not a number (RA,DEC,RADIUS in "
                        "degrees)");
        }
    }
    if (v.size() != 3) usage_error("--field takes RA,DEC,RADIUS in degrees, e.g. 83.8,-5.4,1.5");
    f = {v[0], v[1], v[2]};
    // std::stod also accepts nan and inf. The comparison is written as a negated <= because every
    // comparison with NaN is false, so a NaN declination is refused too; the radius test below
    // works the same way.
    if (!std::isfinite(f.ra) || !(std::fabs(f.dec) <= 90.0))
        usage_error("--field: the declination must be from -90 to 90 degrees");
    if (!(f.radius > 0.0 && f.radius <= 180.0))
        usage_error("--field: the radius must be above 0 and at most 180 degrees");
    return f;
}

// One output row: a body, the instant it was placed for and the result. The body is only pointed
// to, so the vector of bodies in run_field or run_minor must stay alive and must not be resized
// until write_lines has finished.
struct Line {
    const velkar_minor_body *b;
    velkar_instant t;
    velkar_minor_row r;
};

const char *kind_name(const velkar_minor_body &b) {
    return b.kind == VELKAR_MINOR_COMET ? "comet" : "asteroid";
}

// Takes the first non-empty of name, designation and full name, so a body without a name still
// gets a usable label in the rows and messages.
std::string label_of(const velkar_minor_body &b) {
    return b.name[0] ? b.name : b.designation[0] ? b.designation : b.full_name;
}

// Non-finite values mark quantities that could not be given. They become null in JSON here and an
// empty cell in CSV and the table through maybe_text, so no nan reaches the output.
json maybe(double x) { return std::isfinite(x) ? json(x) : json(nullptr); }
std::string maybe_text(double x, int decimals) {
    return std::isfinite(x) ? fmt::format("{:.{}f}", x, decimals) : std::string();
}

json line_json(const Session &s, const Line &l, bool ranged, bool field) {
    const velkar_minor_body &b = *l.b;
    // A number of 0 stands for an unnumbered body and is written as null; the CSV leaves that cell
    // empty.
    json o = {{"name", label_of(b)},
              {"designation", b.designation},
              {"full_name", b.full_name},
              {"number", b.number ? json(b.number) : json(nullptr)},
              {"kind", kind_name(b)}};
    // Without a range all rows share one instant, which the document's date entry already gives,
    // so the time is repeated per object only for ranges.
    if (ranged) {
        o["jd_tt"] = l.t.jd_tt;
        o["utc"] = s.utc_text(l.t.jd_utc, 3);
    }
    // Right ascension needs no maybe(): take() has already dropped rows where it is not finite.
    o["ra_hours"] = l.r.ra_hours;
    o["dec_degrees"] = l.r.dec_degrees;
    o["distance_au"] = l.r.distance_au;
    o["light_time_distance_au"] = l.r.light_time_distance_au;
    o["heliocentric_distance_au"] = maybe(l.r.look.heliocentric_distance_au);
    o["magnitude"] = maybe(l.r.look.magnitude);
    o["phase_angle_degrees"] = maybe(l.r.look.phase_angle_degrees);
    o["elongation_degrees"] = maybe(l.r.look.elongation_degrees);
    if (field) {
        o["separation_degrees"] = l.r.separation_degrees;
        o["motion_ra_arcsec_per_hour"] = maybe(l.r.motion_ra_arcsec_per_hour);
        o["motion_dec_arcsec_per_hour"] = maybe(l.r.motion_dec_arcsec_per_hour);
    }
    return o;
}

// The header names must stay in step with the format string and argument order in line_csv; a
// column added or moved in one place has to change in the other as well.
const char *const CSV_BASE[] = {"name",
                                "designation",
                                "number",
                                "kind",
                                "place",
                                "utc",
                                "jd_tt",
                                "ra_hours",
                                "dec_degrees",
                                "distance_au",
                                "light_time_distance_au",
                                "heliocentric_distance_au",
                                "magnitude",
                                "phase_angle_degrees",
                                "elongation_degrees"};
const char *const CSV_FIELD[] = {"separation_degrees", "motion_ra_arcsec_per_hour",
                                 "motion_dec_arcsec_per_hour"};

// Unlike the JSON and the table, every CSV row carries its own time and place kind, with or
// without a range, so that a single line can be read by itself.
std::string line_csv(const Session &s, const Line &l, int place, bool field) {
    const velkar_minor_body &b = *l.b;
    std::string row = fmt::format(
        "{},{},{},{},{},{},{:.9f},{:.12f},{:.11f},{:.12g},{:.12g},{},{},{},{}",
        csv_field(label_of(b)), csv_field(b.designation), b.number ? std::to_string(b.number) : "",
        kind_name(b), velkar_almanac_place_name(place), s.utc_text(l.t.jd_utc, 3), l.t.jd_tt,
        l.r.ra_hours, l.r.dec_degrees, l.r.distance_au, l.r.light_time_distance_au,
        maybe_text(l.r.look.heliocentric_distance_au, 9), maybe_text(l.r.look.magnitude, 3),
        maybe_text(l.r.look.phase_angle_degrees, 6), maybe_text(l.r.look.elongation_degrees, 6));
    if (field)
        row += fmt::format(",{:.9f},{},{}", l.r.separation_degrees,
                           maybe_text(l.r.motion_ra_arcsec_per_hour, 3),
                           maybe_text(l.r.motion_dec_arcsec_per_hour, 3));
    return row + "\n";
}

// Writes the collected lines in the session's format: JSON and CSV return early, and the table is
// what remains. A non-null field adds the separation and motion columns in all three, and an empty
// list still gives a valid document or a bare header.
void write_lines(Session &s, const MinorArgs &a, int place, const std::vector<Line> &lines,
                 bool ranged, const Field *field) {
    // The heading takes its instant from the first kept row, and falls back on --date when no row
    // was kept.
    const velkar_instant &t0 = lines.empty() ? s.instant(s.opt.date) : lines.front().t;
    if (s.format == Format::json) {
        json doc = {{"model", s.model_name()},
                    {"date", date_json(s, t0)},
                    {"site", site_json(s)},
                    {"elements", a.elements},
                    {"place", velkar_almanac_place_name(place)}};
        if (field)
            doc["field"] = {{"ra_degrees", field->ra},
                            {"dec_degrees", field->dec},
                            {"radius_degrees", field->radius}};
        json arr = json::array();
        for (const Line &l : lines) arr.push_back(line_json(s, l, ranged, field != nullptr));
        doc["objects"] = std::move(arr);
        emit(doc.dump(2) + "\n");
        return;
    }
    if (s.format == Format::csv) {
        std::string out;
        // The test for an empty string puts a comma before each name but the first.
        for (const char *c : CSV_BASE) out += (out.empty() ? "" : ",") + std::string(c);
        if (field)
            for (const char *c : CSV_FIELD) out += std::string(",") + c;
        out += "\n";
        for (const Line &l : lines) out += line_csv(s, l, place, field != nullptr);
        emit(out);
        return;
    }
    Table tab;
    tab.header = {"Object"};
    if (ranged) tab.header.push_back("UTC");
    for (const char *h :
         {"RA (h m s)", "Dec (d m s)", "Distance (AU)", "r (AU)", "Mag", "Phase", "Elong (deg)"})
        tab.header.emplace_back(h);
    if (field)
        for (const char *h : {"Sep (deg)", "dRA* (\"/h)", "dDec (\"/h)"})
            tab.header.emplace_back(h);
    // Alignment is sized from the finished header, so every optional column must be pushed before
    // this point. All columns are right-aligned except the object's label.
    tab.right.assign(tab.header.size(), true);
    tab.right[0] = false;
    for (const Line &l : lines) {
        std::vector<std::string> row{label_of(*l.b)};
        // The optional cells are added under the same conditions and in the same order as their
        // headings above, which keeps the values under the right titles.
        if (ranged) row.push_back(s.utc_text(l.t.jd_utc));
        row.insert(row.end(),
                   {hms(l.r.ra_hours), dms(l.r.dec_degrees), fixed(l.r.distance_au, 6),
                    maybe_text(l.r.look.heliocentric_distance_au, 6),
                    maybe_text(l.r.look.magnitude, 2), maybe_text(l.r.look.phase_angle_degrees, 1),
                    maybe_text(l.r.look.elongation_degrees, 1)});
        if (field)
            row.insert(row.end(), {fixed(l.r.separation_degrees, 4),
                                   maybe_text(l.r.motion_ra_arcsec_per_hour, 2),
                                   maybe_text(l.r.motion_dec_arcsec_per_hour, 2)});
        tab.rows.push_back(std::move(row));
    }
    std::string head =
        fmt::format("velkar minor: {} ({} {} place)\n", a.elements,
                    lines.size() == 1 ? "one body," : std::to_string(lines.size()) + " rows,",
                    velkar_almanac_place_name(place));
    head += fmt::format("UTC {}   TT JD {:.6f}\n", s.utc_text(t0.jd_utc), t0.jd_tt);
    if (field)
        head += fmt::format("Field RA {:.4f} Dec {:+.4f} radius {:.4f} deg\n", field->ra,
                            field->dec, field->radius);
    emit(head + s.model_line() + "\n\n" + tab.render());
}

// The library's refusal of a body's place, in words.
std::string failure_text(const velkar_minor_body &b, short status) {
    // The library may have no text for a status, in which case the bare number is shown. The orbit
    // case gets wording of its own that points at the elements.
    const char *why = velkar_almanac_planet_status_text(status);
    if (status == VELKAR_STATUS_BAD_ORBIT) why = "its elements describe no orbit";
    return "the place of " + label_of(b) +
           " could not be computed: " + (why ? why : "status " + std::to_string(status));
}

// Keeps a placed row that passes --mag; a body that failed ends the
// command when it was named, and is left out with a note otherwise.
void take(Session &s, const MinorArgs &a, const velkar_minor_body &b, const velkar_instant &t,
          const velkar_minor_row &r, std::vector<Line> &out) {
    if (r.status || !std::isfinite(r.ra_hours)) {
        const std::string why = failure_text(b, r.status);
        if (!a.names.empty()) data_error(why);
        s.warn(why);
        return;
    }
    // The negated comparison also drops a body whose magnitude is NaN: with --mag 12, a body of
    // 12.0 stays, while one of 12.1 or of unknown brightness goes. Without --mag, unknown
    // magnitudes are kept and shown blank.
    if (a.mag && !(r.look.magnitude <= *a.mag)) return;
    out.push_back(Line{&b, t, r});
}

int threads_of(const MinorArgs &a) {
    if (a.threads < 0) usage_error("--threads must be 0 (every processor) or more");
    return a.threads;
}

// Hands all chosen bodies to the library in one call and gets back only those inside the circle,
// so --match and NAMEs narrow the search before it starts and --mag trims it afterwards in take().
void run_field(Session &s, const MinorArgs &a, const MinorFile &f, int place, const Range &r) {
    if (!r.from.empty() || !r.to.empty() || !r.step.empty())
        usage_error("--field searches at one instant: give --date, not a range");
    const Field field = parse_field(a.field);
    const velkar_instant t = s.instant(s.opt.date);
    const std::vector<size_t> which = chosen(f, a);
    std::vector<velkar_minor_body> bodies;
    bodies.reserve(which.size());
    for (size_t k : which) bodies.push_back(f.bodies()[k]);
    // One slot for each chosen body; the call reports in count how many were filled, and the slots
    // past that must not be read.
    std::vector<velkar_minor_row> rows(bodies.size());
    size_t count = 0;
    char msg[800];
    const int rc = velkar_almanac_minor_field(
        &t, bodies.data(), bodies.size(), place, s.site_ptr(), field.ra, field.dec, field.radius,
        s.eph, s.image.get(), threads_of(a), rows.data(), rows.size(), &count, msg, sizeof msg);
    // The library's argument errors count as wrong usage and any other failure as bad data, which
    // decides how the command ends.
    if (rc == VELKAR_ALMANAC_E_ARGUMENT) usage_error(msg);
    if (rc) data_error(msg);
    std::vector<Line> lines;
    // Result rows do not line up with bodies, so each one names its body by index, an index into
    // the vector passed in and not into the file.
    for (size_t k = 0; k < count; ++k) take(s, a, bodies[rows[k].index], t, rows[k], lines);
    write_lines(s, a, place, lines, false, &field);
}

void run_minor(const CommonOptions &o, const Range &r, const MinorArgs &a) {
    Session s(o);
    // The default depends on the mode: apparent for plain places, astrometric for a field search.
    // An explicit --place wins in both.
    const int place =
        place_option(a.place.empty() ? (a.field.empty() ? "apparent" : "astrometric") : a.place);
    // Checked before the element file is read, so a missing site is reported without waiting for a
    // large file.
    if ((place == VELKAR_TOPOCENTRIC || place == VELKAR_LOCAL) && !s.has_site)
        usage_error("--place " + a.place + " needs a site (--site LAT,LON[,HEIGHT_M] or a name)");
    const MinorFile f(a.elements);
    if (!a.field.empty()) return run_field(s, a, f, place, r);
    const std::vector<size_t> which = chosen(f, a);
    std::vector<velkar_minor_body> bodies;
    bodies.reserve(which.size());
    for (size_t k : which) bodies.push_back(f.bodies()[k]);
    const RangeSteps steps(s, r);
    std::vector<Line> lines;
    // One buffer serves all instants. Each call overwrites it, and take() copies the rows it
    // keeps, so the output runs instant by instant with the bodies in chosen order inside each.
    std::vector<velkar_minor_row> rows(bodies.size());
    for (size_t i = 0; i < steps.rows(); ++i) {
        const velkar_instant t = steps.instant(i);
        char msg[800];
        const int rc = velkar_almanac_minor_places(&t, bodies.data(), bodies.size(), place,
                                                   s.site_ptr(), s.eph, s.image.get(),
                                                   threads_of(a), rows.data(), msg, sizeof msg);
        if (rc == VELKAR_ALMANAC_E_ARGUMENT) usage_error(msg);
        if (rc) data_error(msg);
        // Here rows[k] belongs to bodies[k], unlike in a field search. A body that fails without
        // having been named is noted and skipped again at each instant of a range.
        for (size_t k = 0; k < rows.size(); ++k) take(s, a, bodies[k], t, rows[k], lines);
    }
    write_lines(s, a, place, lines, steps.ranged(), nullptr);
}

}  // namespace

void add_minor_command(CLI::App &app) {
    // The option values live in shared pointers because the parser fills them, and the callback
    // reads them, after this function has returned; the callback's copies keep them alive until
    // then.
    auto o = std::make_shared<CommonOptions>();
    auto r = std::make_shared<Range>();
    auto a = std::make_shared<MinorArgs>();
    CLI::App *c = app.add_subcommand(
        "minor", "places, magnitudes and field searches of the comets and asteroids of a file");
    c->add_option("NAME", a->names,
                  "bodies by name, number or designation as the file writes them (any case); "
                  "default: every body of the file");
    c->add_option("--elements", a->elements,
                  "element file: JPL Small-Body Database JSON, MPC comet JSON, MPCORB.DAT or "
                  "CometEls.txt (gzip or not)")
        ->required();
    c->add_option("--match", a->match, "every body whose label holds TEXT (any case)");
    c->add_option("--field", a->field,
                  "RA,DEC,RADIUS (degrees): the bodies inside that field at --date, by separation");
    c->add_option("--mag", a->mag, "only the bodies of this magnitude or brighter");
    c->add_option("--place", a->place,
                  "apparent (default; astrometric with --field), virtual, astrometric, "
                  "topocentric, local")
        ->transform(place_choice());
    c->add_option("--threads", a->threads, "threads for the places (default 0: every processor)");
    add_range_options(c, *r);
    add_common_options(c, *o);
    c->footer(
        "Two-body motion about the Sun from the file's one set of elements: the error grows "
        "with the time from their epoch (planetary perturbations; see the README).\n"
        "Magnitudes: asteroids by the IAU H, G system (Bowell et al. 1989; G 0.15 when the "
        "file has none), comets by M1 + 5 log10(delta) + K1 log10(r) (K1 10 when the file "
        "gives none; the MPC's slope G as K1 = 2.5 G). Phase angle, elongation and r from "
        "the astrometric places of the body and the Sun.\n"
        "Field search: a first pass on each body's geometric direction from the Earth's centre, "
        "widened by a margin that bounds what light time, aberration, deflection, the axes of "
        "date and parallax add, then the exact places; motions from the places 30 minutes "
        "either side of --date, in RA times cos(Dec) and in Dec, arcseconds per hour.\n"
        "Rows the file lacks an element for are left out with a note on standard error. Exit "
        "1 for a malformed file (the line or row and field named), 2 for wrong usage.");
    c->callback([o, r, a] { run_minor(*o, *r, *a); });
}

}  // namespace velkar::cli
