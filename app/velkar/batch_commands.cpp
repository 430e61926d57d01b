// velkar batch: places of CSV catalogs of stars, one output row per input
// row, in order, written as they are done.
//
// One thread reads the files in order (gzip inflated ahead of it on
// another, a large text file read ahead of it on two more) and cuts them
// into blocks of whole records; worker threads each take a block, parse
// it, place its stars through the library's batch entry points on their own
// thread (the star batch, and at a site the horizon batch) and format its
// rows; the calling thread writes the blocks' texts in
// input order.  The blocks in flight are bounded, so memory does not grow
// with the input.
#include <fmt/format.h>
#include <malloc.h>
#include <sched.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "batch_csv.h"
#include "batch_input.h"
#include "batch_numbers.h"
#include "cli_common.h"
#include "commands.h"
#include "host_files.h"

namespace velkar::cli {
namespace {

struct BatchArgs {
    std::vector<std::string> files;
    std::string output;
    std::string on_error = "stop";
    std::string place = "apparent";
    std::string units = "catalog";
    double epoch = 2000.0;
    int threads = 0;
    size_t max_line_bytes = csv::DEFAULT_MAX_LINE_BYTES;
    bool progress = true;
};

enum Col { RA, DEC, PMRA, PMDEC, PARALLAX, RV, SOURCE_ID, NAME, REF_EPOCH, NCOL };
const char *const COLUMN_NAMES[NCOL] = {
    "ra", "dec", "pmra", "pmdec", "parallax", "radial_velocity", "source_id", "name", "ref_epoch"};

// Blocks read and not yet written, at most: what bounds the memory of a
// run (a block is about a quarter of a megabyte of input, and its output).
constexpr size_t MAX_BLOCKS_IN_FLIGHT = 64;
// Workers, at most, whatever --threads asks.
constexpr unsigned MAX_WORKERS = 128;
// Inputs above this size draw the progress bar.
constexpr uint64_t PROGRESS_BYTES = 8u << 20;

struct RowError {
    std::string what;
};

// Gaia's marks of a missing value: an empty field, null or NaN.
bool missing(std::string_view v) {
    const auto is = [v](std::string_view word) {
        if (v.size() != word.size()) return false;
        for (size_t i = 0; i < v.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(v[i])) != word[i]) return false;
        return true;
    };
    return v.empty() || is("null") || is("nan");
}

// A number field.  A missing optional field is 0 (Gaia leaves the motions
// and parallax of two-parameter solutions empty), a missing ref_epoch NaN.
double number(const std::string_view *text, Col c, bool required, size_t line) {
    if (!text || missing(*text)) {
        if (required)
            throw RowError{fmt::format(
                "line {}, column '{}': {}; a number is required", line, COLUMN_NAMES[c],
                !text || text->empty() ? std::string("empty") : "'" + std::string(*text) + "'")};
        return c == REF_EPOCH ? NAN : 0.0;
    }
    double v = 0;
    if (!numbers::read_number(text->data(), text->data() + text->size(), v) || !std::isfinite(v))
        throw RowError{fmt::format("line {}, column '{}': '{}' is not a number", line,
                                   COLUMN_NAMES[c], *text)};
    return v;
}

void append(std::string &out, double v, int prec) {
    char buf[64];
    out.append(buf, numbers::write_fixed(buf, v, prec));
}

// How the numbers of a row become a catalog entry (--units, --epoch).
struct RowRules {
    bool library_units = false;
    double epoch = 2000.0;  // of rows without ref_epoch
};

// One row on its way through a worker.
struct Row {
    size_t line = 0;
    size_t id_at = 0, id_len = 0;  // in the block's identifier text
    std::string error;             // empty when the row is sound
    bool catalog = false;          // star holds catalog units, entry not yet made
    velkar_catalog_star star;
    cat_entry entry;
    velkar_place place;
};

// The catalog entry of a row's fields, or in catalog units the star to be
// converted with its block (r.catalog); throws RowError.  negative: a
// negative parallax was taken as zero.
void parse_entry(const std::string_view *const f[NCOL], const RowRules &rules, Row &r,
                 bool &negative) {
    velkar_catalog_star &cs = r.star;
    cs.name[0] = '\0';
    cs.ra_deg = number(f[RA], RA, true, r.line);
    cs.dec_deg = number(f[DEC], DEC, true, r.line);
    cs.pmra_mas = number(f[PMRA], PMRA, false, r.line);
    cs.pmdec_mas = number(f[PMDEC], PMDEC, false, r.line);
    cs.parallax_mas = number(f[PARALLAX], PARALLAX, false, r.line);
    cs.rv_kms = number(f[RV], RV, false, r.line);
    double ep = number(f[REF_EPOCH], REF_EPOCH, false, r.line);
    cs.epoch = std::isnan(ep) ? rules.epoch : ep;
    if (!rules.library_units) {
        // Gaia's negative parallaxes (noise about a small true one): the
        // distance is unknown, as for a parallax of zero.
        negative = cs.parallax_mas < 0;
        if (negative) cs.parallax_mas = 0;
        r.catalog = true;
        return;
    }
    // The library's units: ra hours, pm_ra s/century, pm_dec "/century,
    // parallax arcsec.
    if (!(cs.ra_deg >= 0 && cs.ra_deg < 24) || !(std::fabs(cs.dec_deg) <= 90))
        throw RowError{fmt::format(
            "line {}: ra must be 0-24 h and dec within +-90 deg (--units library)", r.line)};
    make_cat_entry("CAT", "", 0, cs.ra_deg, cs.dec_deg, cs.pmra_mas, cs.pmdec_mas, cs.parallax_mas,
                   cs.rv_kms, &r.entry);
    if (cs.epoch != 2000.0) transform_cat(1, cs.epoch, &r.entry, 2000.0, "CAT", &r.entry);
}

// The columns of the output.
struct OutputShape {
    std::string id_column;
    bool numbered = false;  // no identifier column in the input: the row number
    bool site = false;      // the horizon columns
    bool mark = false;      // the error column
    std::string model_col;  // ",iau2006"

    std::string header_line() const {
        std::string out = id_column + ",ra_hours,dec_degrees";
        if (site)
            out +=
                ",azimuth_degrees,altitude_degrees,zenith_distance_degrees,ra_refracted_hours,"
                "dec_refracted_degrees,above_horizon";
        out += ",model";  // the precession-nutation models of the places
        if (mark) out += ",error";
        out += "\n";
        return out;
    }
};

void format_place(const velkar_place &p, const OutputShape &shape, std::string &t) {
    t += ',';
    append(t, p.ra_hours, 12);
    t += ',';
    append(t, p.dec_degrees, 11);
    if (shape.site) {
        t += ',';
        append(t, p.azimuth_degrees, 9);
        t += ',';
        append(t, p.altitude_degrees, 9);
        t += ',';
        append(t, p.zenith_distance_degrees, 9);
        t += ',';
        append(t, p.ra_refracted_hours, 12);
        t += ',';
        append(t, p.dec_refracted_degrees, 11);
        t += p.above_horizon ? ",true" : ",false";
    }
    t += shape.model_col;
    if (shape.mark) t += ',';
}

// A field of the output, quoted by csv_field's rule when it needs it (an
// identifier rarely does: then no copy is made).
void append_field(std::string &t, std::string_view v) {
    // One look at each character (find_first_of would search the set of
    // four for every one).
    const bool plain = std::none_of(
        v.begin(), v.end(), [](char c) { return c == ',' || c == '"' || c == '\n' || c == '\r'; });
    if (plain)
        t.append(v);
    else
        t += csv_field(std::string(v));
}

bool finite_place(const velkar_place &p, bool site) {
    bool ok = std::isfinite(p.ra_hours) && std::isfinite(p.dec_degrees);
    if (site)
        ok = ok && std::isfinite(p.azimuth_degrees) && std::isfinite(p.altitude_degrees) &&
             std::isfinite(p.zenith_distance_degrees) && std::isfinite(p.ra_refracted_hours) &&
             std::isfinite(p.dec_refracted_degrees);
    return ok;
}

// What a worker hands the writer for one block.
struct Result {
    size_t seq = 0;
    std::string text;                 // the rows to write
    std::vector<std::string> errors;  // the bad rows, in order
    std::string label;                // their file
    size_t rows = 0, last_row = 0;    // rows of the block, and of all blocks up to it
    long negative_parallaxes = 0;
    std::string failure;  // the run ends here (reading failed)
    int status = 1;
};

// The date, the site and the kind of place every row shares.
struct Placement {
    const Session *s = nullptr;
    velkar_instant t{};
    int kind = VELKAR_APPARENT;
};

// The columns of a block's sound rows, as the star batch takes them, and
// what the batch entry points give back.
struct Columns6 {
    std::vector<double> ra, dec, pmra, pmdec, parallax, rv, ra_out, dec_out;
    std::vector<short> status;
    std::vector<size_t> row;
    // With a site: the topocentric place and its horizon coordinates.
    std::vector<double> topo_ra, topo_dec, zd, az, ra_refr, dec_refr;
    std::vector<short> topo_status;

    // The sound rows' entries gathered; returns their count.
    size_t gather(const std::vector<Row> &rows) {
        for (auto *v : {&ra, &dec, &pmra, &pmdec, &parallax, &rv}) v->clear();
        row.clear();
        for (size_t k = 0; k < rows.size(); ++k) {
            const Row &r = rows[k];
            if (!r.error.empty()) continue;
            ra.push_back(r.entry.ra);
            dec.push_back(r.entry.dec);
            pmra.push_back(r.entry.pm_ra);
            pmdec.push_back(r.entry.pm_dec);
            parallax.push_back(r.entry.parallax);
            rv.push_back(r.entry.radial_velocity);
            row.push_back(k);
        }
        const size_t n = row.size();
        ra_out.resize(n);
        dec_out.resize(n);
        status.assign(n, 0);
        return n;
    }
};

// The status of row i of a batch call that returned st: the call's own
// failure (nothing written) stands for every row.
short row_status(short st, const std::vector<short> &status, size_t i) {
    return st >= VELKAR_BATCH_BAD_ARGUMENT ? st : status[i];
}

// A block's rows in catalog units, to be converted together.
struct CatalogColumns {
    std::vector<double> ra, dec, pmra, pmdec, parallax, rv, epoch;
    std::vector<double> e_ra, e_dec, e_pmra, e_pmdec, e_parallax, e_rv;
    std::vector<short> status;
    std::vector<size_t> row;
};

// The entries of the rows in catalog units through the library's
// catalog-units batch (bit for bit the one-row conversion).  A row it
// refuses is given the almanac's message for it, which names the value.
void convert_catalog_rows(std::vector<Row> &rows, CatalogColumns &c) {
    for (auto *v : {&c.ra, &c.dec, &c.pmra, &c.pmdec, &c.parallax, &c.rv, &c.epoch}) v->clear();
    c.row.clear();
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row &r = rows[k];
        if (!r.catalog || !r.error.empty()) continue;
        const velkar_catalog_star &s = r.star;
        c.ra.push_back(s.ra_deg);
        c.dec.push_back(s.dec_deg);
        c.pmra.push_back(s.pmra_mas);
        c.pmdec.push_back(s.pmdec_mas);
        c.parallax.push_back(s.parallax_mas);
        c.rv.push_back(s.rv_kms);
        c.epoch.push_back(s.epoch);
        c.row.push_back(k);
    }
    const size_t n = c.row.size();
    for (auto *v : {&c.e_ra, &c.e_dec, &c.e_pmra, &c.e_pmdec, &c.e_parallax, &c.e_rv}) v->resize(n);
    c.status.assign(n, 0);
    const short st = velkar_catalog_entries(
        n, c.ra.data(), c.dec.data(), c.pmra.data(), c.pmdec.data(), c.parallax.data(), c.rv.data(),
        c.epoch.data(), 2000.0, c.e_ra.data(), c.e_dec.data(), c.e_pmra.data(), c.e_pmdec.data(),
        c.e_parallax.data(), c.e_rv.data(), c.status.data(), 1);
    for (size_t i = 0; i < n; ++i) {
        Row &r = rows[c.row[i]];
        if (st >= VELKAR_BATCH_BAD_ARGUMENT || c.status[i]) {
            char m[300];
            if (velkar_almanac_catalog_to_entry(&r.star, &r.entry, m, sizeof m))
                r.error = fmt::format("line {}: {}", r.line, m);
            continue;
        }
        make_cat_entry("CAT", "", 0, c.e_ra[i], c.e_dec[i], c.e_pmra[i], c.e_pmdec[i],
                       c.e_parallax[i], c.e_rv[i], &r.entry);
    }
}

// Geocentric rows: the library's star batch on the calling thread, at the
// instant's two parts as `velkar star` places them (so the rows agree with
// it exactly).
void place_geocentric_rows(const Placement &p, const body &earth, std::vector<Row> &rows,
                           Columns6 &c) {
    const size_t n = c.gather(rows);
    const short st = velkar_star_places_2part(
        p.kind, p.t.jd_tt, p.s->tt_low(p.t), &earth, 0.0, nullptr, n, c.ra.data(), c.dec.data(),
        c.pmra.data(), c.pmdec.data(), c.parallax.data(), c.rv.data(), c.ra_out.data(),
        c.dec_out.data(), c.status.data(), 1);
    for (size_t i = 0; i < n; ++i) {
        Row &r = rows[c.row[i]];
        if (const short rs = row_status(st, c.status, i)) {
            r.error =
                fmt::format("line {}: the place could not be computed (status {})", r.line, rs);
            continue;
        }
        r.place.ra_hours = c.ra_out[i];
        r.place.dec_degrees = c.dec_out[i];
    }
}

// Why a star's place was refused with the library's status st, in the
// almanac's words for it (so rows read the same as `velkar star` says).
std::string refused(size_t line, short st) {
    const char *why = velkar_almanac_star_status_text(st);
    return fmt::format("line {}: the place of  could not be computed: {}", line,
                       why ? std::string(why) : "status " + std::to_string(st));
}

// Row i's horizon fields from the batch outputs, or its error: the
// horizon is that of the topocentric place, which must be a number, and
// refraction must have settled.
void site_row(const Columns6 &c, size_t i, short place_st, short topo_st, Row &r) {
    if (place_st || topo_st) {
        r.error = refused(r.line, place_st ? place_st : topo_st);
        return;
    }
    if (!std::isfinite(c.topo_ra[i]) || !std::isfinite(c.topo_dec[i])) {
        r.error = fmt::format(
            "line {}: the place of the star is not a finite number (a motion, parallax or "
            "radial velocity too large to follow to the date)",
            r.line);
        return;
    }
    if (!std::isfinite(c.zd[i])) {
        r.error = fmt::format(
            "line {}: refraction did not settle for this site's temperature and pressure", r.line);
        return;
    }
    velkar_place &o = r.place;
    o.has_site = 1;
    o.topo_ra_hours = c.topo_ra[i];
    o.topo_dec_degrees = c.topo_dec[i];
    o.zenith_distance_degrees = c.zd[i];
    o.azimuth_degrees = c.az[i];
    o.altitude_degrees = 90.0 - c.zd[i];
    o.ra_refracted_hours = c.ra_refr[i];
    o.dec_refracted_degrees = c.dec_refr[i];
    o.above_horizon = o.altitude_degrees > 0.0 ? 1 : 0;
}

// Rows with a site, as the almanac's place gives them (velkar star --site):
// the place asked for through the star batch, and the horizon coordinates
// of the topocentric place through the horizon batch, with the date's
// TT - UT1, pole offsets and refraction mode.  The celestial-pole offsets
// and polar motion under IAU 2006 were set for the run's instant before
// the workers started.
void place_site_rows(const Placement &p, const body &earth, std::vector<Row> &rows, Columns6 &c) {
    const size_t n = c.gather(rows);
    for (auto *v : {&c.topo_ra, &c.topo_dec, &c.zd, &c.az, &c.ra_refr, &c.dec_refr}) v->resize(n);
    c.topo_status.assign(n, 0);
    const velkar_instant &t = p.t;
    const site_info *site = p.s->site_ptr();
    const double low = p.s->tt_low(p.t);
    const short hs = velkar_star_horizon_2part(
        VELKAR_TOPOCENTRIC, t.jd_tt, low, &earth, t.delta_t, t.pole_x, t.pole_y, site,
        static_cast<short>(p.s->refraction), n, c.ra.data(), c.dec.data(), c.pmra.data(),
        c.pmdec.data(), c.parallax.data(), c.rv.data(), c.topo_ra.data(), c.topo_dec.data(),
        c.zd.data(), c.az.data(), c.ra_refr.data(), c.dec_refr.data(), c.topo_status.data(), 1);
    const bool topocentric = p.kind == VELKAR_TOPOCENTRIC;
    short ps = 0;
    if (!topocentric) {
        // Only the local place is seen from the site among the others.
        const bool local = p.kind == VELKAR_LOCAL;
        ps = velkar_star_places_2part(p.kind, t.jd_tt, low, &earth, local ? t.delta_t : 0.0,
                                      local ? site : nullptr, n, c.ra.data(), c.dec.data(),
                                      c.pmra.data(), c.pmdec.data(), c.parallax.data(), c.rv.data(),
                                      c.ra_out.data(), c.dec_out.data(), c.status.data(), 1);
    }
    for (size_t i = 0; i < n; ++i) {
        Row &r = rows[c.row[i]];
        site_row(c, i, topocentric ? 0 : row_status(ps, c.status, i),
                 row_status(hs, c.topo_status, i), r);
        if (!r.error.empty()) continue;
        r.place.ra_hours = topocentric ? c.topo_ra[i] : c.ra_out[i];
        r.place.dec_degrees = topocentric ? c.topo_dec[i] : c.dec_out[i];
    }
}

// A worker's part: one block parsed, placed and formatted.
class Worker {
   public:
    Worker(const Placement &p, const RowRules &rules, const OutputShape &shape, bool stops,
           size_t max_line)
        : p_(p), rules_(rules), shape_(shape), stops_(stops), max_line_(max_line) {
        set_body(0, 3, "Earth", &earth_);
    }

    Result run(const Block &b) {
        Result res;
        res.seq = b.seq;
        if (b.kind == Block::FAILURE) {
            res.failure = b.message;
            res.status = b.status;
            return res;
        }
        res.label = b.file->label;
        rows_.clear();
        ids_.clear();
        if (b.kind == Block::OVERSIZED) {
            rows_.emplace_back();
            rows_.back().line = b.first_line;
            rows_.back().error = b.message;
        } else {
            parse_block(b, res);
            convert_catalog_rows(rows_, catalog_);
        }
        place();
        res.rows = rows_.size();
        res.last_row = b.first_row + rows_.size();
        format(b, res);
        return res;
    }

   private:
    // The block's records into rows; in stop mode it ends at a bad one.
    void parse_block(const Block &b, Result &res) {
        const std::string_view data = b.data;
        size_t line = b.first_line;
        for (size_t at = 0; at < data.size();) {
            size_t end, next, lines = 1;
            if (b.plain) {  // the fields found with the record's end
                end = csv::split_plain_line(data, at, fields_);
                next = end < data.size() ? end + 1 : end;
            } else {
                const csv::RecordEnd e = csv::find_record_end(data, at, true);
                end = e.end;
                next = e.next;
                lines = e.lines;
            }
            rows_.emplace_back();
            Row &r = rows_.back();
            r.line = line;
            parse_record(data.substr(at, end - at), b.plain, *b.file, r, res);
            line += lines;
            at = next;
            if (stops_ && !r.error.empty()) break;
        }
    }

    // plain: the record's fields are in fields_ already.
    void parse_record(std::string_view rec, bool plain, const FileColumns &file, Row &r,
                      Result &res) {
        if (rec.size() > max_line_) {
            r.error =
                fmt::format("line {}: longer than {} bytes (--max-line-bytes)", r.line, max_line_);
            return;
        }
        const csv::SplitError se =
            plain ? csv::SplitError::NONE : csv::split_record(rec, fields_, scratch_);
        if (se != csv::SplitError::NONE) {
            r.error = se == csv::SplitError::OPEN_QUOTE
                          ? fmt::format("line {}: a quoted field is not closed", r.line)
                          : fmt::format(
                                "line {}: a quote inside a field (a quoted field must be quoted "
                                "as a whole, with \"\" for a quote)",
                                r.line);
            return;
        }
        const csv::Columns &cols = file.columns;
        if (fields_.size() != cols.count) {
            r.error = csv::column_count_message(fields_.size() < cols.count, r.line, file.label);
            return;
        }
        const std::string_view *f[NCOL] = {};
        for (size_t k = 0; k < fields_.size(); ++k)
            if (cols.of_field[k] >= 0) f[cols.of_field[k]] = &fields_[k];
        const std::string_view *id = f[SOURCE_ID] ? f[SOURCE_ID] : f[NAME];
        if (id) {
            r.id_at = ids_.size();
            r.id_len = id->size();
            ids_.append(*id);
        }
        bool negative = false;
        try {
            parse_entry(f, rules_, r, negative);
        } catch (const RowError &e) {
            r.error = e.what;
        }
        res.negative_parallaxes += negative;
    }

    void place() {
        if (p_.s->has_site)
            place_site_rows(p_, earth_, rows_, columns_);
        else
            place_geocentric_rows(p_, earth_, rows_, columns_);
        for (Row &r : rows_)
            if (r.error.empty() && !finite_place(r.place, shape_.site))
                r.error = fmt::format(
                    "line {}: the place is not a finite number (motion, parallax or radial "
                    "velocity out of range)",
                    r.line);
    }

    void format(const Block &b, Result &res) {
        std::string &t = res.text;
        t.reserve(rows_.size() * (shape_.site ? 150 : 48));
        size_t row = b.first_row;
        std::string number;
        for (const Row &r : rows_) {
            ++row;
            std::string_view id = std::string_view(ids_).substr(r.id_at, r.id_len);
            if (id.empty() && shape_.numbered) id = number = std::to_string(row);
            if (!r.error.empty()) {
                res.errors.push_back(r.error);
                if (!shape_.mark) continue;
                append_field(t, id);
                t += shape_.site ? ",,,,,,,,,," : ",,,,";
                t += csv_field(r.error);
                t += '\n';
                continue;
            }
            append_field(t, id);
            format_place(r.place, shape_, t);
            t += '\n';
        }
    }

    const Placement &p_;
    const RowRules &rules_;
    const OutputShape &shape_;
    bool stops_;
    size_t max_line_;
    ::body earth_;
    std::vector<Row> rows_;
    std::string ids_;
    std::vector<std::string_view> fields_;
    std::string scratch_;
    Columns6 columns_;
    CatalogColumns catalog_;
};

// What --on-error asks of a malformed row, or of one that cannot be
// placed: stop (the run fails naming the first), skip (left out, counted
// on standard error) or mark (written with an error column).
class ErrorPolicy {
   public:
    explicit ErrorPolicy(const std::string &on_error)
        : mark_(on_error == "mark"), skip_(on_error == "skip") {}

    bool mark() const { return mark_; }
    // Whether a bad row ends the run, so that reading stops at it.
    bool stops() const { return !mark_ && !skip_; }

    // The bad rows of a block, in input order; in stop mode the first ends
    // the run.
    void note(const Result &r, bool several_files) {
        negative_ += r.negative_parallaxes;
        if (r.errors.empty()) return;
        if (stops())
            data_error(r.label + ": " + r.errors[0] + " (use --on-error skip or mark to go on)");
        if (!skip_) return;
        for (const std::string &e : r.errors) {
            ++skipped_;
            if (notes_.size() < MAX_NOTES) notes_.push_back(several_files ? r.label + ": " + e : e);
        }
    }

    // After the run: the warnings naming the rows left out, and the count
    // of negative parallaxes.
    void finish(Session &s) const {
        if (negative_)
            s.warn(fmt::format(
                "{} row(s) with a negative parallax placed as at unknown distance (parallax "
                "taken as zero)",
                negative_));
        if (!skipped_) return;
        s.warn(fmt::format("{} malformed row(s) left out (--on-error skip); first: {}", skipped_,
                           notes_[0]));
        for (size_t i = 1; i < notes_.size(); ++i) s.warn("left out: " + notes_[i]);
    }

   private:
    static constexpr size_t MAX_NOTES = 5;  // rows named in the warnings
    bool mark_, skip_;
    long skipped_ = 0, negative_ = 0;
    std::vector<std::string> notes_;
};

// Where the rows go: standard output, or a temporary file beside --output
// renamed onto it when the run succeeds (a failed run leaves the file as
// it was).
class Sink {
   public:
    explicit Sink(const std::string &path) : path_(path) {
        if (path.empty()) {
            out_ = stdout;
            return;
        }
        const size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        struct stat st;
        if (base.empty() || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
            usage_error("--output " + path + ": names a directory, not a file");
        temp_ = dir + "/." + base + ".XXXXXX";
        const int fd = ::mkstemp(&temp_[0]);
        if (fd < 0) data_error("--output " + path + ": " + host::system_error(errno));
        ::fchmod(fd, 0666 & ~current_umask());
        out_ = ::fdopen(fd, "w");
        if (!out_) {
            ::close(fd);
            ::unlink(temp_.c_str());
            data_error("--output " + path + ": " + host::system_error(errno));
        }
    }
    ~Sink() {
        if (temp_.empty()) return;
        if (out_) std::fclose(out_);
        ::unlink(temp_.c_str());
    }
    Sink(const Sink &) = delete;
    Sink &operator=(const Sink &) = delete;

    void write(const std::string &t) {
        if (std::fwrite(t.data(), 1, t.size(), out_) != t.size()) failed();
        if (temp_.empty()) std::fflush(stdout);
    }
    // The run succeeded: the file into place.
    void commit() {
        if (temp_.empty()) return;
        FILE *f = out_;
        out_ = nullptr;
        if (std::fflush(f) != 0 || std::ferror(f)) {
            std::fclose(f);
            failed();
        }
        if (std::fclose(f) != 0) failed();
        if (std::rename(temp_.c_str(), path_.c_str()) != 0) failed();
        temp_.clear();
    }

   private:
    static mode_t current_umask() {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }
    [[noreturn]] void failed() {
        data_error("writing " + (temp_.empty() ? std::string("standard output") : path_) + ": " +
                   host::system_error(errno));
    }

    std::string path_, temp_;
    FILE *out_ = nullptr;
};

// The progress bar (standard error a terminal, a large input): rows
// written, and bytes read of all the files.
class ProgressBar {
   public:
    explicit ProgressBar(uint64_t total) : total_(total) {}
    void draw(size_t rows, uint64_t bytes) {
        const int permille =
            total_ ? static_cast<int>(std::min<uint64_t>(1000, bytes * 1000 / total_)) : 0;
        if (permille == last_) return;
        last_ = permille;
        const int width = 40, filled = permille * width / 1000;
        std::fprintf(stderr, "\rvelkar batch [%.*s%*s] %3d%%  %zu rows, %.1f of %.1f MB", filled,
                     "########################################", width - filled, "", permille / 10,
                     rows, bytes / 1e6, total_ / 1e6);
        std::fflush(stderr);
    }
    static void clear() { std::fprintf(stderr, "\r%*s\r", 100, ""); }

   private:
    uint64_t total_;
    int last_ = -1;
};

// The processors this process may run on.
unsigned processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The queues between the reader, the workers and the writer, and the
// threads, joined whatever way the run ends.  For a small input, workers
// beyond the first are started as blocks wait with no worker free for
// them, so that it does not pay for starting (and joining) a thread for
// every processor; a large one starts them all at once.
class Pipeline {
   public:
    Pipeline(unsigned workers, std::function<Result(unsigned, const Block &)> work)
        : limit_(std::min<size_t>(2 * workers + 2, MAX_BLOCKS_IN_FLIGHT)),
          nworkers_(workers),
          work_(std::move(work)),
          threads_(new std::thread[workers + 1]) {}
    ~Pipeline() {
        cancel();
        // The reader first: it alone starts workers.
        if (threads_[0].joinable()) threads_[0].join();
        for (unsigned w = 1; w <= nworkers_; ++w)
            if (threads_[w].joinable()) threads_[w].join();
    }
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    // Starts the reader (which calls push for each block, then done) and
    // the first worker, both needed.
    // all: every worker now, before the reader (an input large enough to
    // keep them all busy, which would otherwise wait for the reader to
    // start them one by one).
    void start(const std::function<void()> &reader, bool all) {
        try {
            threads_[1] = std::thread([this] { work(0); });
            started_ = 1;
            while (all && started_ < nworkers_ && !no_more_threads_) start_worker();
            threads_[0] = std::thread(reader);
        } catch (const std::system_error &e) {
            cancel();
            data_error(std::string("cannot start a thread: ") + e.what());
        }
    }

    // The reader's side: a buffer of a block done with into b, or false
    // when none is free.
    bool spare(Bytes &b) {
        std::lock_guard<std::mutex> l(m_);
        if (spare_.empty()) return false;
        b = std::move(spare_.back());
        spare_.pop_back();
        b.clear();
        return true;
    }

    // The reader's side: false once the run is cancelled.
    bool push(Block &&b) {
        std::unique_lock<std::mutex> l(m_);
        room_.wait(l, [this] { return cancel_ || in_flight_ < limit_; });
        if (cancel_) return false;
        ++in_flight_;
        ++pushed_;
        blocks_.push_back(std::move(b));
        ready_.notify_one();
        const bool another = blocks_.size() > idle_ && started_ < nworkers_ && !no_more_threads_;
        l.unlock();
        if (another) start_worker();
        return true;
    }
    void done() {
        std::lock_guard<std::mutex> l(m_);
        reading_done_ = true;
        ready_.notify_all();
        results_cv_.notify_all();
    }

    // The writer's side: the result of block seq, false after the last.
    bool next(size_t seq, Result &r) {
        std::unique_lock<std::mutex> l(m_);
        results_cv_.wait(l,
                         [&] { return results_.count(seq) || (reading_done_ && seq >= pushed_); });
        auto it = results_.find(seq);
        if (it == results_.end()) return false;
        r = std::move(it->second);
        results_.erase(it);
        --in_flight_;
        room_.notify_one();
        return true;
    }

    void cancel() {
        std::lock_guard<std::mutex> l(m_);
        cancel_ = true;
        ready_.notify_all();
        room_.notify_all();
        results_cv_.notify_all();
    }

   private:
    // Another worker, on the reader's thread (the only one that starts
    // them once it runs); one that cannot be started is done without.
    void start_worker() {
        const unsigned w = started_;
        try {
            threads_[w + 1] = std::thread([this, w] { work(w); });
        } catch (const std::system_error &) {
            std::lock_guard<std::mutex> l(m_);
            no_more_threads_ = true;
            return;
        }
        std::lock_guard<std::mutex> l(m_);
        started_ = w + 1;
    }

    void work(unsigned w) {
        for (;;) {
            Block b;
            {
                std::unique_lock<std::mutex> l(m_);
                ++idle_;
                ready_.wait(l, [this] { return cancel_ || !blocks_.empty() || reading_done_; });
                --idle_;
                if (cancel_ || blocks_.empty()) return;
                b = std::move(blocks_.front());
                blocks_.pop_front();
            }
            Result r;
            try {
                r = work_(w, b);
            } catch (const std::bad_alloc &) {
                r = Result();
                r.seq = b.seq;
                r.failure = "out of memory placing the rows (fewer --threads need less)";
            } catch (const std::exception &e) {
                r = Result();
                r.seq = b.seq;
                r.failure = e.what();
            }
            std::lock_guard<std::mutex> l(m_);
            results_.emplace(r.seq, std::move(r));
            results_cv_.notify_all();
            if (spare_.size() < limit_) spare_.push_back(std::move(b.data));
        }
    }

    const size_t limit_;
    const unsigned nworkers_;
    std::function<Result(unsigned, const Block &)> work_;
    std::mutex m_;
    std::condition_variable ready_, room_, results_cv_;
    std::deque<Block> blocks_;
    std::map<size_t, Result> results_;
    std::vector<Bytes> spare_;  // buffers of blocks done with, for the reader
    size_t in_flight_ = 0, pushed_ = 0;
    size_t idle_ = 0;       // workers waiting for a block
    unsigned started_ = 0;  // workers started (threads_[1 .. started_])
    bool reading_done_ = false, cancel_ = false, no_more_threads_ = false;
    std::unique_ptr<std::thread[]> threads_;  // the reader, then the workers
};

// The reader thread's whole work: every file in order, its failure (a
// file that cannot be read, a bad header) handed on as a block in its
// place in the output.
void read_files(BlockReader &reader, Pipeline &pipe, const std::vector<std::string> &files,
                std::unique_ptr<ByteSource> first_src,
                const std::shared_ptr<const FileColumns> &first, const std::string &id_column) {
    std::unique_ptr<ByteSource> src = std::move(first_src);
    std::shared_ptr<const FileColumns> file = first;
    try {
        for (size_t i = 0;; ++i) {
            if (!reader.read_rows(*src, file)) break;
            src.reset();
            if (i + 1 == files.size()) break;
            file = reader.open(files[i + 1], src);
            const csv::Columns &c = file->columns;
            const std::string id = c.has[SOURCE_ID] ? "source_id" : (c.has[NAME] ? "name" : "row");
            if (id != id_column)
                throw std::runtime_error(file->label + ": its identifier column (" + id +
                                         ") is not the first file's (" + id_column + ")");
        }
    } catch (const std::exception &e) {
        Block b;
        b.kind = Block::FAILURE;
        b.message =
            dynamic_cast<const std::bad_alloc *>(&e) ? "out of memory reading the rows" : e.what();
        b.status = reader.usage ? 2 : 1;
        reader.emit_failure(std::move(b));
    }
    pipe.done();
}

// The session's checks before any file is read: the kind of place and
// what it needs, the output format, the date within the ephemeris.
int check_options(Session &s, const BatchArgs &a, velkar_instant &t) {
    const int kind = place_option(a.place);
    if ((kind == VELKAR_TOPOCENTRIC || kind == VELKAR_LOCAL) && !s.has_site)
        usage_error("--place " + a.place + " needs a site (--site)");
    if (s.format == Format::json)
        usage_error("batch writes CSV (--format csv, the default for batch)");
    t = s.instant(s.opt.date);
    s.require_ephemeris_date(t);
    return kind;
}

// Opens the first file and reads its header, which shapes the output.
std::shared_ptr<const FileColumns> open_first(BlockReader &reader, const std::string &path,
                                              std::unique_ptr<ByteSource> &src) {
    try {
        return reader.open(path, src);
    } catch (const std::runtime_error &e) {
        if (reader.usage) usage_error(e.what());
        data_error(e.what());
    }
}

// The calling thread's part: the blocks' results written in input order,
// the progress drawn, the first failure (or bad row under stop) ending
// the run.
void write_results(Pipeline &pipe, ErrorPolicy &policy, Sink &sink, const std::string &header,
                   const BlockReader &reader, uint64_t total_bytes, bool bar, bool several) {
    ProgressBar progress(total_bytes);
    bool started = false;
    Result r;
    for (size_t seq = 0; pipe.next(seq, r); ++seq) {
        if (!r.failure.empty()) {
            if (bar) ProgressBar::clear();
            throw Failure(r.status, r.failure);
        }
        policy.note(r, several);
        if (!started) sink.write(header);
        started = true;
        sink.write(r.text);
        if (bar) progress.draw(r.last_row, reader.consumed.load());
    }
    if (bar) ProgressBar::clear();
    if (!started) sink.write(header);
}

void run_batch(const CommonOptions &o, const BatchArgs &a) {
    // The blocks' buffers (a quarter of a megabyte of input each, and
    // their output) are made on one thread and freed on another, all run
    // long: kept by the allocator for the next ones rather than handed
    // back to the system and faulted in afresh, which cost as much as
    // parsing them.  The blocks in flight still bound the memory.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    if (!std::isfinite(a.epoch)) usage_error("--epoch must be a finite Julian epoch (years)");
    if (std::count(a.files.begin(), a.files.end(), "-") > 0 && a.files.size() > 1)
        usage_error("standard input ('-') can only be the one input");
    Session s(o);
    velkar_instant t;
    const int kind = check_options(s, a, t);
    ErrorPolicy policy(a.on_error);

    ReaderOptions ro;
    ro.max_line_bytes = a.max_line_bytes;
    ro.stop_at_oversized = policy.stops();
    ro.names = COLUMN_NAMES;
    ro.nnames = NCOL;
    Pipeline *pipe_ptr = nullptr;
    BlockReader reader(ro, [&pipe_ptr](Block &&b) { return pipe_ptr->push(std::move(b)); });
    std::unique_ptr<ByteSource> src;
    const std::shared_ptr<const FileColumns> first = open_first(reader, a.files[0], src);

    OutputShape shape;
    const csv::Columns &c = first->columns;
    shape.id_column = c.has[SOURCE_ID] ? "source_id" : (c.has[NAME] ? "name" : "row");
    shape.numbered = !c.has[SOURCE_ID] && !c.has[NAME];
    shape.site = s.has_site;
    shape.mark = policy.mark();
    shape.model_col = std::string(",") + s.model_name();
    RowRules rules;
    rules.library_units = a.units == "library";
    rules.epoch = a.epoch;
    uint64_t total_bytes = 0;
    for (const std::string &f : a.files) total_bytes += file_size(f);
    const bool bar = a.progress && isatty(2) && total_bytes > PROGRESS_BYTES;
    s.use_cel_pole(t);  // the pole and polar motion of the run's instant, read by every block

    Placement place{&s, t, kind};
    Sink sink(a.output);
    const unsigned workers =
        std::min(MAX_WORKERS, a.threads > 0 ? static_cast<unsigned>(a.threads) : processors());
    std::vector<std::unique_ptr<Worker>> per_thread;
    for (unsigned w = 0; w < workers; ++w)
        per_thread.emplace_back(new Worker(place, rules, shape, policy.stops(), a.max_line_bytes));
    Pipeline pipe(workers, [&](unsigned w, const Block &b) { return per_thread[w]->run(b); });
    pipe_ptr = &pipe;
    reader.reuse_buffers([&pipe](Bytes &b) { return pipe.spare(b); });
    pipe.start([&] { read_files(reader, pipe, a.files, std::move(src), first, shape.id_column); },
               total_bytes > PROGRESS_BYTES);
    write_results(pipe, policy, sink, shape.header_line(), reader, total_bytes, bar,
                  a.files.size() > 1);
    sink.commit();
    policy.finish(s);
}

}  // namespace

void add_batch_command(CLI::App &app) {
    auto o = std::make_shared<CommonOptions>();
    auto a = std::make_shared<BatchArgs>();
    CLI::App *c = app.add_subcommand("batch", "places of CSV catalogs of stars (CSV in, CSV out)");
    c->add_option("FILE", a->files,
                  "CSV files with a header row each, read in the order given ('-' for standard "
                  "input); gzip-compressed files are read as they are")
        ->required();
    c->add_option("--output,-o", a->output,
                  "write to this file (replaced only when the run succeeds) instead of standard "
                  "output");
    c->add_option(
         "--on-error", a->on_error,
         "a malformed row: stop (default: the run fails naming its line and column), "
         "skip (left out, counted on standard error) or mark (written with an error column)")
        ->check(CLI::IsMember({"stop", "skip", "mark"}));
    c->add_option("--place", a->place,
                  "apparent (default), virtual, astrometric, topocentric, local");
    c->add_option("--units", a->units, "catalog (default) or library, as for velkar star")
        ->check(CLI::IsMember({"catalog", "library"}));
    c->add_option("--epoch", a->epoch, "Julian epoch of rows without ref_epoch (default 2000.0)");
    c->add_option("--threads", a->threads,
                  "threads that parse and place the rows (default 0: every processor)")
        ->check(CLI::NonNegativeNumber);
    c->add_option("--max-line-bytes", a->max_line_bytes,
                  "longest row in bytes (default 1048576, 1 MiB); a longer one is a bad row, "
                  "refused before it is parsed")
        ->check(CLI::PositiveNumber);
    add_common_options(c, *o);
    c->footer(
        "Columns (Gaia's names, any order, others ignored): ra, dec (degrees, ICRS), pmra (mas/yr, "
        "times cos dec), pmdec (mas/yr), parallax (mas), radial_velocity (km/s), ref_epoch (Julian "
        "year), and source_id or name, carried to the output. Empty, null or NaN motion, parallax "
        "and velocity fields count as 0; a negative parallax counts as 0 (unknown distance) and "
        "is counted on standard error. Lines may end in LF, CRLF or CR; '#' lines before the "
        "header (ECSV's) are passed over; gzip input is found by its content. Output: the "
        "identifier, ra_hours, dec_degrees and, with --site, the horizon columns, and the model "
        "(--model, iau2006 by default), one row per input row in the same order, written as the "
        "rows are done.");
    c->callback([o, a] { run_batch(*o, *a); });
}

}  // namespace velkar::cli
