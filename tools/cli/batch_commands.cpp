// velkar batch: places of a CSV catalog of stars, one output row per input
// row, in order.
#include <fmt/format.h>
// fast-cpp-csv-parser: its error messages copy file names with strncpy,
// which GCC flags inside the header's own code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-truncation"
#include <libfccp/csv.h>
#pragma GCC diagnostic pop
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli_common.h"
#include "commands.h"

namespace {

using namespace cli;

// Turns a CSV star catalog into a CSV of places for one date, with the options kept in BatchArgs.
// run_batch settles the options, the instant and the ephemeris image first, then reads, converts
// and computes row by row. number() and the place steps throw RowError, which the loop catches and
// handles as --on-error says. Rows collect in one string that is emitted after the loop, so a run
// that stops on a bad row writes no output.
struct BatchArgs {
    std::string file;
    std::string on_error = "stop";
    std::string place = "apparent";
    std::string units = "catalog";
    double epoch = 2000.0;
    bool progress = true;
};

using Reader = io::CSVReader<9, io::trim_chars<' ', '\t', '\r'>, io::double_quote_escape<',', '"'>,
                             io::throw_on_overflow, io::no_comment>;

// The order here is shared by kColNames, the read_header call, the pointers in f and the read_row
// call. A new column has to be added to all of them, and to the column count in Reader.
enum Col { RA, DEC, PMRA, PMDEC, PARALLAX, RV, SOURCE_ID, NAME, REF_EPOCH, NCOL };
const char *const kColNames[NCOL] = {"ra", "dec", "pmra", "pmdec", "parallax", "radial_velocity",
                                     "source_id", "name", "ref_epoch"};

// Carries the message of one bad row from the parsing or place step to the catch in run_batch; it
// does not leave the row loop.
struct RowError {
    std::string what;
};

// A number field; empty optional fields are 0 (Gaia leaves the motions and
// parallax of two-parameter solutions empty).
double number(const char *text, Col c, bool required, unsigned line) {
    // A null pointer means the header has no such column, an empty string that this row leaves it
    // blank. Both are treated alike.
    if (!text || !*text) {
        if (required)
            throw RowError{fmt::format("line {}, column '{}': empty; a number is required", line, kColNames[c])};
        // NaN marks an epoch that was not given, so the caller can put the --epoch value in its
        // place; 0 would pass for a real year.
        return c == REF_EPOCH ? NAN : 0.0;
    }
    double v = 0;
    const char *end = text + std::strlen(text);
    auto r = std::from_chars(text, end, v);
    // The whole field must be consumed, so "12x" is refused. from_chars accepts "inf" and "nan",
    // which is why the value must also be finite; a NaN result can therefore only mean an empty
    // epoch.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
        throw RowError{fmt::format("line {}, column '{}': '{}' is not a number", line, kColNames[c], text)};
    return v;
}

// to_chars writes a decimal point whatever the locale. The longest values here, a sign, three
// digits, the point and twelve decimals, take 17 of the 64 bytes.
void append(std::string &out, double v, int prec) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
    out.append(buf, r.ptr);
}

void run_batch(const CommonOptions &o, const BatchArgs &a) {
    Session s(o);
    int kind = place_kind(a.place);
    // Checked before the file is opened, so a wrong option is reported at once and not after a
    // long read.
    if ((kind == VELKAR_PLACE_TOPOCENTRIC || kind == VELKAR_PLACE_LOCAL) && !s.has_site)
        usage_error("--place " + a.place + " needs a site (--site)");
    if (s.format == Format::json) usage_error("batch writes CSV (--format csv, the default for batch)");
    velkar_instant t = s.instant(s.opt.date);
    char msg[600];
    // One date serves the whole catalog, so the image is loaded once here and the rows reuse it.
    if (int rc = velkar_ephem_use_date(s.eph, t.jd_tdb, s.image.get(), msg, sizeof msg)) {
        velkar_object sun;
        velkar_almanac_object_by_name("Sun", &sun, nullptr, 0);
        velkar_place p;
        // The Sun's place itself is not used; the call is made for the text it leaves in msg,
        // which data_error prints next.
        velkar_almanac_place(&t, &sun, 0, nullptr, 0, s.eph, s.image.get(), &p, msg, sizeof msg);
        (void)rc;
        data_error(msg);
    }
    std::unique_ptr<Reader> in;
    // Stays 0 for standard input, which turns off both the reservation and the progress line
    // below.
    off_t size = 0;
    try {
        if (a.file == "-") {
            in.reset(new Reader("standard input", stdin));
        } else {
            struct stat st;
            if (::stat(a.file.c_str(), &st) != 0) data_error(a.file + ": " + std::strerror(errno));
            if (!S_ISREG(st.st_mode)) data_error(a.file + ": not a regular file");
            size = st.st_size;
            in.reset(new Reader(a.file));
        }
        // Columns may come in any order, and extra or absent ones are accepted here. Absent ra or
        // dec is caught just below with a message that lists the accepted names.
        in->read_header(io::ignore_extra_column | io::ignore_missing_column, kColNames[0], kColNames[1],
                        kColNames[2], kColNames[3], kColNames[4], kColNames[5], kColNames[6],
                        kColNames[7], kColNames[8]);
    } catch (const io::error::base &e) {
        data_error(a.file + ": " + e.what());
    }
    if (!in->has_column("ra") || !in->has_column("dec"))
        usage_error(a.file + ": the header row must name the columns 'ra' and 'dec' (and may name pmra, "
                    "pmdec, parallax, radial_velocity, ref_epoch, source_id or name)");
    // source_id wins when both identifier columns are present. With neither, the output column is
    // called "row" and holds the row number.
    const bool has_sid = in->has_column("source_id"), has_name = in->has_column("name");
    const std::string id_col = has_sid ? "source_id" : (has_name ? "name" : "row");
    const bool site = s.has_site;
    const bool mark = a.on_error == "mark", skip = a.on_error == "skip";
    std::string out = id_col + ",ra_hours,dec_degrees";
    if (site)
        out += ",azimuth_degrees,altitude_degrees,zenith_distance_degrees,ra_refracted_hours,"
               "dec_refracted_degrees,above_horizon";
    if (mark) out += ",error";
    out += "\n";
    // Reserves one and a half times the input size, 15 MB for a 10 MB file, to avoid most regrowth
    // of the string.
    if (size > 0) out.reserve(static_cast<size_t>(size) + static_cast<size_t>(size) / 2);
    // Progress is shown only on a terminal and for files above 8 MiB (8388608 bytes).
    const bool bar = a.progress && isatty(2) && size > (8 << 20);
    int last_pct = -1;
    body earth;
    set_body(0, 3, "Earth", &earth);
    long rows = 0, skipped = 0;
    std::vector<std::string> skipped_notes;
    char *f[NCOL];
    for (;;) {
        // read_row leaves the pointers of absent columns alone, so they must be null for number()
        // and the identifier choice to see that.
        for (char *&p : f) p = nullptr;
        std::string error;
        bool got;
        unsigned line = 0;
        try {
            got = in->read_row(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
            line = in->get_file_line();
        } catch (const io::error::base &e) {
            line = in->get_file_line();
            // A row the reader could not split still counts as a row; leaving got false would end
            // the loop as if the input were finished.
            got = true;
            error = e.what();
            // Some pointers may already be set when the reader throws, so none of them is used for
            // this row.
            for (char *&p : f) p = nullptr;
        }
        if (!got) break;
        ++rows;
        // Copied into a string because the pointers refer to the reader's own buffer. A row that
        // could not be split has lost its name and gets its row number.
        std::string id = f[SOURCE_ID] ? f[SOURCE_ID] : (f[NAME] ? f[NAME] : std::to_string(rows));
        double ra = 0, dec = 0;
        velkar_place p{};
        if (error.empty()) {
            try {
                velkar_catalog_star cs{};
                cs.ra_deg = number(f[RA], RA, true, line);
                cs.dec_deg = number(f[DEC], DEC, true, line);
                cs.pmra_mas = number(f[PMRA], PMRA, false, line);
                cs.pmdec_mas = number(f[PMDEC], PMDEC, false, line);
                cs.parallax_mas = number(f[PARALLAX], PARALLAX, false, line);
                cs.rv_kms = number(f[RV], RV, false, line);
                double ep = number(f[REF_EPOCH], REF_EPOCH, false, line);
                // The row's own ref_epoch comes before the --epoch option.
                cs.epoch = std::isnan(ep) ? a.epoch : ep;
                velkar_object obj;
                obj.type = VELKAR_OBJECT_STAR;
                obj.name[0] = '\0';
                if (a.units == "library") {
                    // With library units ra_deg holds hours despite its name, hence the limit of
                    // 24; 24 itself is refused.
                    if (!(cs.ra_deg >= 0 && cs.ra_deg < 24) || !(std::fabs(cs.dec_deg) <= 90))
                        throw RowError{fmt::format("line {}: ra must be 0-24 h and dec within +-90 deg (--units library)", line)};
                    make_cat_entry("CAT", "", 0, cs.ra_deg, cs.dec_deg, cs.pmra_mas, cs.pmdec_mas,
                                   cs.parallax_mas, cs.rv_kms, &obj.star);
                    // A star given at another epoch is moved in place to 2000.0 by its own motion,
                    // so a row at 2016.0 goes back 16 years.
                    if (cs.epoch != 2000.0) transform_cat(1, cs.epoch, &obj.star, 2000.0, "CAT", &obj.star);
                } else if (velkar_almanac_catalog_to_entry(&cs, &obj.star, msg, sizeof msg)) {
                    throw RowError{fmt::format("line {}: {}", line, msg)};
                }
                // An apparent place without a site needs no horizon values, so the library is
                // called directly. The other cases go through the almanac, which also fills p.
                if (kind == VELKAR_PLACE_APPARENT && !site) {
                    short st = app_star(t.jd_tt, &earth, &obj.star, &ra, &dec);
                    if (st) throw RowError{fmt::format("line {}: the place could not be computed (status {})", line, st)};
                } else {
                    // The ephemeris and image arguments are null because the image for t is
                    // already loaded.
                    if (velkar_almanac_place(&t, &obj, kind, s.site_ptr(), s.refraction, nullptr, nullptr, &p,
                                             msg, sizeof msg))
                        throw RowError{fmt::format("line {}: {}", line, msg)};
                    ra = p.ra_hours;
                    dec = p.dec_degrees;
                }
            } catch (const RowError &e) {
                error = e.what;
            }
        }
        if (!error.empty()) {
            // Some messages already name their line; the number is added only to those that do
            // not.
            if (error.find("line") == std::string::npos) error = fmt::format("line {}: {}", line, error);
            if (skip) {
                ++skipped;
                // Only the first five messages are kept, so a badly damaged catalog cannot flood
                // standard error; skipped still counts all of them.
                if (skipped_notes.size() < 5) skipped_notes.push_back(error);
                continue;
            }
            // With "stop" the run ends here, and the rows already in out are never written.
            if (!mark) data_error(a.file + ": " + error + " (use --on-error skip or mark to go on)");
            out += csv_field(id);
            // The commas fill the value columns so that the message lands under "error": three
            // without a site, nine with one, to match the header.
            out += site ? ",,,,,,,,," : ",,,";
            out += csv_field(error);
            out += '\n';
            continue;
        }
        out += csv_field(id);
        out += ',';
        // A step of 1e-12 h is 1.5e-11 degrees, close to the 1e-11 degree step of the declination,
        // so both coordinates keep about the same resolution.
        append(out, ra, 12);
        out += ',';
        append(out, dec, 11);
        if (site) {
            out += ',';
            append(out, p.azimuth_degrees, 9);
            out += ',';
            append(out, p.altitude_degrees, 9);
            out += ',';
            append(out, p.zenith_distance_degrees, 9);
            out += ',';
            append(out, p.ra_refracted_hours, 12);
            out += ',';
            append(out, p.dec_refracted_degrees, 11);
            out += p.above_horizon ? ",true" : ",false";
        }
        // A good row gets an empty error field, so every row has as many fields as the header.
        if (mark) out += ',';
        out += '\n';
        // Looks at progress once every 65536 rows to keep the cost small.
        if (bar && (rows & 0xffff) == 0) {
            // The share done is estimated from the output size against 1.5 times the input size.
            // As this is only a guess it is capped at 99, and it serves to decide whether the line
            // needs redrawing.
            int pct = static_cast<int>(100.0 * static_cast<double>(out.size()) / (1.5 * static_cast<double>(size)));
            pct = std::min(99, pct);
            if (pct != last_pct) {
                std::fprintf(stderr, "\rvelkar batch: %ld rows ...", rows);
                last_pct = pct;
            }
        }
    }
    if (bar) std::fprintf(stderr, "\rvelkar batch: %ld rows done   \n", rows);
    if (skipped) {
        s.warn(fmt::format("{} malformed row(s) left out (--on-error skip); first: {}", skipped, skipped_notes[0]));
        // Starts at 1 because the summary line already shows the first message.
        for (size_t i = 1; i < skipped_notes.size(); ++i) s.warn("left out: " + skipped_notes[i]);
    }
    emit(out);
}

}  // namespace

void add_batch_command(CLI::App &app) {
    // The parser keeps references to these members and the callback runs after this function has
    // returned. The shared pointers captured by the callback keep both objects alive until then.
    auto o = std::make_shared<CommonOptions>();
    auto a = std::make_shared<BatchArgs>();
    CLI::App *c = app.add_subcommand("batch", "places of a CSV catalog of stars (CSV in, CSV out)");
    c->add_option("FILE", a->file, "CSV file with a header row ('-' for standard input)")->required();
    c->add_option("--on-error", a->on_error,
                  "a malformed row: stop (default: the run fails naming its line and column), "
                  "skip (left out, counted on standard error) or mark (written with an error column)")
        ->check(CLI::IsMember({"stop", "skip", "mark"}));
    // No list of values is attached here; place_kind() interprets the word when the command runs.
    c->add_option("--place", a->place, "apparent (default), virtual, astrometric, topocentric, local");
    c->add_option("--units", a->units, "catalog (default) or library, as for velkar star")
        ->check(CLI::IsMember({"catalog", "library"}));
    c->add_option("--epoch", a->epoch, "Julian epoch of rows without ref_epoch (default 2000.0)");
    add_common_options(c, *o);
    c->footer(
        "Columns (Gaia's names, any order, others ignored): ra, dec (degrees, ICRS), pmra (mas/yr, "
        "times cos dec), pmdec (mas/yr), parallax (mas), radial_velocity (km/s), ref_epoch (Julian "
        "year), and source_id or name, carried to the output. Empty motion, parallax and velocity "
        "fields count as 0. Output: the identifier, ra_hours, dec_degrees and, with --site, the "
        "horizon columns, one row per input row in the same order.");
    c->callback([o, a] { run_batch(*o, *a); });
}
