// velkar batch: places of a CSV catalog of stars, one output row per input
// row, in order.
#include <fmt/format.h>
// fast-cpp-csv-parser: its error messages copy file names with strncpy,
// which GCC flags inside the header's own code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-truncation"
#include <libfccp/csv.h>
#pragma GCC diagnostic pop
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli_common.h"
#include "commands.h"

namespace {

using namespace cli;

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

enum Col { RA, DEC, PMRA, PMDEC, PARALLAX, RV, SOURCE_ID, NAME, REF_EPOCH, NCOL };
const char *const kColNames[NCOL] = {
    "ra", "dec", "pmra", "pmdec", "parallax", "radial_velocity", "source_id", "name", "ref_epoch"};

struct RowError {
    std::string what;
};

// One row on its way through the stages.
struct InRow {
    std::string id;
    std::string error;  // empty when the row is sound
    unsigned line = 0;
    cat_entry entry;
    velkar_place place;
};

constexpr size_t kChunk = 4096;
struct Chunk {
    std::vector<InRow> rows;
    long first_row = 0;  // rows before this chunk
    size_t seq = 0;      // place in the output
};

// A bounded queue of chunks between two threads; a null chunk ends it.
class Queue {
   public:
    void push(std::unique_ptr<Chunk> c) {
        std::unique_lock<std::mutex> l(m_);
        room_.wait(l, [this] { return q_.size() < 16; });
        q_.push_back(std::move(c));
        ready_.notify_one();
    }
    std::unique_ptr<Chunk> pop() {
        std::unique_lock<std::mutex> l(m_);
        ready_.wait(l, [this] { return !q_.empty(); });
        std::unique_ptr<Chunk> c = std::move(q_.front());
        q_.pop_front();
        room_.notify_one();
        return c;
    }

   private:
    std::mutex m_;
    std::condition_variable ready_, room_;
    std::deque<std::unique_ptr<Chunk>> q_;
};

// A number field; empty optional fields are 0 (Gaia leaves the motions and
// parallax of two-parameter solutions empty).
double number(const char *text, Col c, bool required, unsigned line) {
    if (!text || !*text) {
        if (required)
            throw RowError{fmt::format("line {}, column '{}': empty; a number is required", line,
                                       kColNames[c])};
        return c == REF_EPOCH ? NAN : 0.0;
    }
    double v = 0;
    const char *end = text + std::strlen(text);
    auto r = std::from_chars(text, end, v);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
        throw RowError{
            fmt::format("line {}, column '{}': '{}' is not a number", line, kColNames[c], text)};
    return v;
}

void append(std::string &out, double v, int prec) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
    out.append(buf, r.ptr);
}

void run_batch(const CommonOptions &o, const BatchArgs &a) {
    Session s(o);
    int kind = place_kind(a.place);
    if ((kind == VELKAR_PLACE_TOPOCENTRIC || kind == VELKAR_PLACE_LOCAL) && !s.has_site)
        usage_error("--place " + a.place + " needs a site (--site)");
    if (s.format == Format::json)
        usage_error("batch writes CSV (--format csv, the default for batch)");
    velkar_instant t = s.instant(s.opt.date);
    char msg[600];
    if (int rc = velkar_ephem_use_date(s.eph, t.jd_tdb, s.image.get(), msg, sizeof msg)) {
        velkar_object sun;
        velkar_almanac_object_by_name("Sun", &sun, nullptr, 0);
        velkar_place p;
        velkar_almanac_place(&t, &sun, 0, nullptr, 0, s.eph, s.image.get(), &p, msg, sizeof msg);
        (void)rc;
        data_error(msg);
    }
    // The whole input in memory: the file, or standard input read to its
    // end.
    const std::string label = a.file == "-" ? std::string("standard input") : a.file;
    // A regular file is mapped; standard input is read to its end.
    std::string stdin_data;
    const char *base = nullptr;
    size_t length = 0;
    struct Unmap {
        void *p = nullptr;
        size_t n = 0;
        ~Unmap() {
            if (p) ::munmap(p, n);
        }
    } mapping;
    if (a.file == "-") {
        char buf[1 << 16];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) stdin_data.append(buf, n);
        if (std::ferror(stdin)) data_error(label + ": read error");
        base = stdin_data.data();
        length = stdin_data.size();
    } else {
        int fd = ::open(a.file.c_str(), O_RDONLY);
        if (fd < 0) data_error(a.file + ": " + std::strerror(errno));
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            data_error(a.file + ": not a regular file");
        }
        length = static_cast<size_t>(st.st_size);
        if (length > 0) {
            void *p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p == MAP_FAILED) {
                ::close(fd);
                data_error(a.file + ": " + std::strerror(errno));
            }
            mapping.p = p;
            mapping.n = length;
            base = static_cast<const char *>(p);
        }
        ::close(fd);
    }
    const std::string_view data(base ? base : "", length);
    const size_t header_end = data.find('\n');
    const std::string header(
        data.substr(0, header_end == std::string::npos ? data.size() : header_end));
    const size_t body = header_end == std::string::npos ? data.size() : header_end + 1;
    // The header names the columns; one reader on it alone checks them.
    bool has_sid, has_name;
    try {
        Reader h(label.c_str(), header.data(), header.data() + header.size());
        h.read_header(io::ignore_extra_column | io::ignore_missing_column, kColNames[0],
                      kColNames[1], kColNames[2], kColNames[3], kColNames[4], kColNames[5],
                      kColNames[6], kColNames[7], kColNames[8]);
        if (!h.has_column("ra") || !h.has_column("dec"))
            usage_error(label +
                        ": the header row must name the columns 'ra' and 'dec' (and may name pmra, "
                        "pmdec, parallax, radial_velocity, ref_epoch, source_id or name)");
        has_sid = h.has_column("source_id");
        has_name = h.has_column("name");
    } catch (const io::error::base &e) {
        data_error(label + ": " + e.what());
    }
    const std::string id_col = has_sid ? "source_id" : (has_name ? "name" : "row");
    const bool site = s.has_site;
    const bool mark = a.on_error == "mark", skip = a.on_error == "skip";
    std::string out = id_col + ",ra_hours,dec_degrees";
    if (site)
        out +=
            ",azimuth_degrees,altitude_degrees,zenith_distance_degrees,ra_refracted_hours,"
            "dec_refracted_degrees,above_horizon";
    out += ",model";  // the precession-nutation models of the places
    if (mark) out += ",error";
    out += "\n";
    const bool bar = a.progress && isatty(2) && data.size() > (8u << 20);
    const bool library_units = a.units == "library";
    const bool plain = kind == VELKAR_PLACE_APPARENT && !site;
    const std::string model_col = std::string(",") + s.model_name();
    s.use_cel_pole(t);  // for the rows placed by app_star directly

    // Reading and writing the text run beside the astronomy, so that they
    // cost no more wall time than it: the body is cut into pieces at line
    // ends, each parsed by a thread of its own (the header put before it)
    // into catalog entries, chunk by chunk; this thread places the chunks
    // in input order (the library is called from one thread only); a pool
    // formats the placed chunks, and the texts are joined in order.
    const unsigned hw = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    const unsigned pieces = data.size() - body > (4u << 20) ? hw : 1u;
    std::vector<size_t> cut = {body};
    for (unsigned i = 1; i < pieces; ++i) {
        size_t at = body + (data.size() - body) * i / pieces;
        size_t nl = data.find('\n', at);
        cut.push_back(nl == std::string::npos ? data.size() : nl + 1);
    }
    cut.push_back(data.size());
    // Line numbers: each piece counts its own lines, and a piece's first
    // line follows from the counts of the pieces before it.
    std::vector<std::promise<unsigned>> counted(pieces);
    std::vector<std::shared_future<unsigned>> line_count;
    for (auto &pr : counted) line_count.push_back(pr.get_future().share());
    std::atomic<bool> cancel{false};
    std::vector<std::unique_ptr<Queue>> parsed(pieces);
    for (auto &q : parsed) q.reset(new Queue);
    std::vector<std::string> failures(pieces);
    std::vector<std::thread> readers;
    for (unsigned pi = 0; pi < pieces; ++pi) {
        readers.emplace_back([&, pi] {
            try {
                const std::string_view piece = data.substr(cut[pi], cut[pi + 1] - cut[pi]);
                counted[pi].set_value(
                    static_cast<unsigned>(std::count(piece.begin(), piece.end(), '\n')));
                unsigned first_line = 1;  // the header
                for (unsigned k = 0; k < pi; ++k) first_line += line_count[k].get();
                std::string buf = header + "\n";
                buf.append(piece);
                Reader in(label.c_str(), buf.data(), buf.data() + buf.size());
                in.read_header(io::ignore_extra_column | io::ignore_missing_column, kColNames[0],
                               kColNames[1], kColNames[2], kColNames[3], kColNames[4], kColNames[5],
                               kColNames[6], kColNames[7], kColNames[8]);
                in.set_file_line(first_line);
                bool stop = false;
                while (!stop && !cancel) {
                    auto c = std::make_unique<Chunk>();
                    c->rows.reserve(kChunk);
                    char *f[NCOL];
                    while (c->rows.size() < kChunk) {
                        for (char *&q : f) q = nullptr;
                        InRow r;
                        bool got;
                        try {
                            got = in.read_row(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
                            r.line = in.get_file_line();
                        } catch (const io::error::base &e) {
                            got = true;
                            r.line = in.get_file_line();
                            r.error = e.what();
                            for (char *&q : f) q = nullptr;
                        }
                        if (!got) {
                            stop = true;
                            break;
                        }
                        if (f[SOURCE_ID])
                            r.id = f[SOURCE_ID];
                        else if (f[NAME])
                            r.id = f[NAME];
                        if (r.error.empty()) {
                            try {
                                velkar_catalog_star cs;
                                cs.name[0] = '\0';
                                cs.ra_deg = number(f[RA], RA, true, r.line);
                                cs.dec_deg = number(f[DEC], DEC, true, r.line);
                                cs.pmra_mas = number(f[PMRA], PMRA, false, r.line);
                                cs.pmdec_mas = number(f[PMDEC], PMDEC, false, r.line);
                                cs.parallax_mas = number(f[PARALLAX], PARALLAX, false, r.line);
                                cs.rv_kms = number(f[RV], RV, false, r.line);
                                double ep = number(f[REF_EPOCH], REF_EPOCH, false, r.line);
                                cs.epoch = std::isnan(ep) ? a.epoch : ep;
                                char m[300];
                                if (library_units) {
                                    if (!(cs.ra_deg >= 0 && cs.ra_deg < 24) ||
                                        !(std::fabs(cs.dec_deg) <= 90))
                                        throw RowError{
                                            fmt::format("line {}: ra must be 0-24 h and dec within "
                                                        "+-90 deg (--units library)",
                                                        r.line)};
                                    make_cat_entry("CAT", "", 0, cs.ra_deg, cs.dec_deg, cs.pmra_mas,
                                                   cs.pmdec_mas, cs.parallax_mas, cs.rv_kms,
                                                   &r.entry);
                                    if (cs.epoch != 2000.0)
                                        transform_cat(1, cs.epoch, &r.entry, 2000.0, "CAT",
                                                      &r.entry);
                                } else if (velkar_almanac_catalog_to_entry(&cs, &r.entry, m,
                                                                           sizeof m)) {
                                    throw RowError{fmt::format("line {}: {}", r.line, m)};
                                }
                            } catch (const RowError &e) {
                                r.error = e.what;
                            }
                        }
                        if (!r.error.empty()) {
                            if (r.error.find("line") == std::string::npos)
                                r.error = fmt::format("line {}: {}", r.line, r.error);
                            if (!mark && !skip) stop = true;  // the run ends at this row
                        }
                        c->rows.push_back(std::move(r));
                        if (stop) break;
                    }
                    parsed[pi]->push(std::move(c));
                }
            } catch (const std::exception &e) {
                failures[pi] = e.what();
            }
            parsed[pi]->push(nullptr);
        });
    }
    // Formatting pool: chunks numbered in input order, texts joined in order.
    Queue placed;
    std::mutex texts_m;
    std::vector<std::string> texts;
    const unsigned nfmt = std::max(1u, hw / 2);
    std::vector<std::thread> writers;
    for (unsigned w = 0; w < nfmt; ++w) {
        writers.emplace_back([&] {
            while (std::unique_ptr<Chunk> c = placed.pop()) {
                std::string t;
                t.reserve(c->rows.size() * (site ? 150 : 48));
                long row = c->first_row;
                for (const InRow &r : c->rows) {
                    ++row;
                    const std::string id =
                        r.id.empty() && !has_sid && !has_name ? std::to_string(row) : r.id;
                    if (!r.error.empty()) {
                        if (skip || !mark) continue;
                        t += csv_field(id);
                        t += site ? ",,,,,,,,,," : ",,,,";
                        t += csv_field(r.error);
                        t += '\n';
                        continue;
                    }
                    const velkar_place &p = r.place;
                    t += csv_field(id);
                    t += ',';
                    append(t, p.ra_hours, 12);
                    t += ',';
                    append(t, p.dec_degrees, 11);
                    if (site) {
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
                    t += model_col;
                    if (mark) t += ',';
                    t += '\n';
                }
                std::lock_guard<std::mutex> l(texts_m);
                if (texts.size() <= c->seq) texts.resize(c->seq + 1);
                texts[c->seq] = std::move(t);
            }
            placed.push(nullptr);  // pass the end on to the next writer
        });
    }
    ::body earth;
    set_body(0, 3, "Earth", &earth);
    velkar_object obj;
    std::memset(&obj, 0, sizeof obj);
    obj.type = VELKAR_OBJECT_STAR;
    // The progress bar (standard error a terminal, a large input): rows
    // placed of the lines the pieces counted.
    long total_lines = -1;
    int last_permille = -1;
    auto progress = [&](long done_rows) {
        if (total_lines < 0) {
            total_lines = 0;
            for (auto &f : line_count) total_lines += f.get();
        }
        int permille =
            total_lines > 0 ? static_cast<int>(std::min(1000L, done_rows * 1000 / total_lines)) : 0;
        if (permille == last_permille) return;
        last_permille = permille;
        const int width = 40, filled = permille * width / 1000;
        std::fprintf(stderr, "\rvelkar batch [%.*s%*s] %3d%%  %ld rows", filled,
                     "########################################", width - filled, "", permille / 10,
                     done_rows);
        std::fflush(stderr);
    };
    long rows = 0, skipped = 0;
    size_t seq = 0;
    std::vector<std::string> skipped_notes;
    std::string first_error;
    std::vector<bool> done(pieces, false);
    for (unsigned pi = 0; pi < pieces && first_error.empty(); ++pi) {
        for (;;) {
            std::unique_ptr<Chunk> c = parsed[pi]->pop();
            if (!c) {
                done[pi] = true;
                break;
            }
            c->first_row = rows;
            c->seq = seq++;
            for (InRow &r : c->rows) {
                ++rows;
                if (r.error.empty()) {
                    short st = 0;
                    if (plain) {
                        st = app_star(t.jd_tt, &earth, &r.entry, &r.place.ra_hours,
                                      &r.place.dec_degrees);
                        if (st)
                            r.error = fmt::format(
                                "line {}: the place could not be computed (status {})", r.line, st);
                    } else {
                        obj.star = r.entry;
                        if (velkar_almanac_place(&t, &obj, kind, s.site_ptr(), s.refraction,
                                                 nullptr, nullptr, &r.place, msg, sizeof msg))
                            r.error = fmt::format("line {}: {}", r.line, msg);
                    }
                }
                if (!r.error.empty()) {
                    if (skip) {
                        ++skipped;
                        if (skipped_notes.size() < 5) skipped_notes.push_back(r.error);
                    } else if (!mark && first_error.empty()) {
                        first_error = r.error;
                    }
                }
            }
            if (bar) progress(rows);
            if (!first_error.empty()) break;
            placed.push(std::move(c));
        }
    }
    cancel = true;
    placed.push(nullptr);
    for (unsigned pi = 0; pi < pieces; ++pi)
        while (!done[pi])
            if (!parsed[pi]->pop()) done[pi] = true;
    for (std::thread &th : readers) th.join();
    for (std::thread &th : writers) th.join();
    if (bar) std::fprintf(stderr, "\r%*s\r", 100, "");
    for (const std::string &f : failures)
        if (!f.empty()) data_error(label + ": " + f);
    if (!first_error.empty())
        data_error(label + ": " + first_error + " (use --on-error skip or mark to go on)");
    if (skipped) {
        s.warn(fmt::format("{} malformed row(s) left out (--on-error skip); first: {}", skipped,
                           skipped_notes[0]));
        for (size_t i = 1; i < skipped_notes.size(); ++i) s.warn("left out: " + skipped_notes[i]);
    }
    emit(out);
    for (const std::string &tx : texts) emit(tx);
}

}  // namespace

void add_batch_command(CLI::App &app) {
    auto o = std::make_shared<CommonOptions>();
    auto a = std::make_shared<BatchArgs>();
    CLI::App *c = app.add_subcommand("batch", "places of a CSV catalog of stars (CSV in, CSV out)");
    c->add_option("FILE", a->file, "CSV file with a header row ('-' for standard input)")
        ->required();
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
    add_common_options(c, *o);
    c->footer(
        "Columns (Gaia's names, any order, others ignored): ra, dec (degrees, ICRS), pmra (mas/yr, "
        "times cos dec), pmdec (mas/yr), parallax (mas), radial_velocity (km/s), ref_epoch (Julian "
        "year), and source_id or name, carried to the output. Empty motion, parallax and velocity "
        "fields count as 0. Output: the identifier, ra_hours, dec_degrees and, with --site, the "
        "horizon columns, and the model (--model, iau2006 by default), one row per input row in "
        "the same order.");
    c->callback([o, a] { run_batch(*o, *a); });
}
