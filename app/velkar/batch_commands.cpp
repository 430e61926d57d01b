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

namespace velkar::cli {
namespace {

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
const char *const COLUMN_NAMES[NCOL] = {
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

constexpr size_t CHUNK_ROWS = 4096;
// Chunks a queue holds before its producer waits: what bounds the memory
// of rows in flight.
constexpr size_t QUEUED_CHUNKS = 16;
// Bodies above this size are parsed in several pieces at once.
constexpr size_t PIECES_BYTES = 4u << 20;
// Inputs above this size draw the progress bar.
constexpr size_t PROGRESS_BYTES = 8u << 20;
// At most this many pieces (and half as many formatting threads).
constexpr unsigned MAX_PIECES = 8;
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
        room_.wait(l, [this] { return q_.size() < QUEUED_CHUNKS; });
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
                                       COLUMN_NAMES[c])};
        return c == REF_EPOCH ? NAN : 0.0;
    }
    double v = 0;
    const char *end = text + std::strlen(text);
    auto r = std::from_chars(text, end, v);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
        throw RowError{
            fmt::format("line {}, column '{}': '{}' is not a number", line, COLUMN_NAMES[c], text)};
    return v;
}

void append(std::string &out, double v, int prec) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
    out.append(buf, r.ptr);
}

// The whole input in memory: a regular file is mapped, standard input is
// read to its end.
class Input {
   public:
    explicit Input(const std::string &file)
        : label_(file == "-" ? std::string("standard input") : file) {
        if (file == "-")
            read_stdin();
        else
            map_file(file);
    }
    ~Input() {
        if (map_) ::munmap(map_, length_);
    }
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    const std::string &label() const { return label_; }
    std::string_view data() const { return {base_ ? base_ : "", length_}; }

   private:
    void read_stdin() {
        char buf[1 << 16];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) copy_.append(buf, n);
        if (std::ferror(stdin)) data_error(label_ + ": read error");
        base_ = copy_.data();
        length_ = copy_.size();
    }
    void map_file(const std::string &file) {
        int fd = ::open(file.c_str(), O_RDONLY);
        if (fd < 0) data_error(file + ": " + std::strerror(errno));
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            data_error(file + ": not a regular file");
        }
        const size_t length = static_cast<size_t>(st.st_size);
        if (length > 0) {
            void *p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p == MAP_FAILED) {
                ::close(fd);
                data_error(file + ": " + std::strerror(errno));
            }
            map_ = p;
            base_ = static_cast<const char *>(p);
        }
        length_ = length;
        ::close(fd);
    }

    std::string label_;
    std::string copy_;  // standard input
    void *map_ = nullptr;
    const char *base_ = nullptr;
    size_t length_ = 0;
};

// Reads the header row of a reader over the columns of a catalog.
void read_columns(Reader &r) {
    r.read_header(io::ignore_extra_column | io::ignore_missing_column, COLUMN_NAMES[0],
                  COLUMN_NAMES[1], COLUMN_NAMES[2], COLUMN_NAMES[3], COLUMN_NAMES[4],
                  COLUMN_NAMES[5], COLUMN_NAMES[6], COLUMN_NAMES[7], COLUMN_NAMES[8]);
}

// The header row: the columns it names, and where the rows begin.
struct Header {
    std::string text;
    size_t body = 0;  // offset of the first row in the input
    bool has_sid = false, has_name = false;

    // The output's first column: the input's identifier, else a row number.
    std::string id_column() const { return has_sid ? "source_id" : (has_name ? "name" : "row"); }
};

Header read_header(const std::string &label, std::string_view data) {
    Header h;
    const size_t header_end = data.find('\n');
    h.text =
        std::string(data.substr(0, header_end == std::string::npos ? data.size() : header_end));
    h.body = header_end == std::string::npos ? data.size() : header_end + 1;
    // One reader on the header alone checks the column names.
    try {
        Reader r(label.c_str(), h.text.data(), h.text.data() + h.text.size());
        read_columns(r);
        if (!r.has_column("ra") || !r.has_column("dec"))
            usage_error(label +
                        ": the header row must name the columns 'ra' and 'dec' (and may name pmra, "
                        "pmdec, parallax, radial_velocity, ref_epoch, source_id or name)");
        h.has_sid = r.has_column("source_id");
        h.has_name = r.has_column("name");
    } catch (const io::error::base &e) {
        data_error(label + ": " + e.what());
    }
    return h;
}

// What --on-error asks of a malformed row, or of one that cannot be
// placed: stop (the run fails naming the first), skip (left out, counted
// on standard error) or mark (written with an error column).
class ErrorPolicy {
   public:
    explicit ErrorPolicy(const std::string &on_error)
        : mark_(on_error == "mark"), skip_(on_error == "skip") {}

    bool mark() const { return mark_; }
    bool skip() const { return skip_; }
    // Whether a bad row ends the run, so that reading stops at it.
    bool stops() const { return !mark_ && !skip_; }
    // Whether a bad row is written.
    bool writes_bad_rows() const { return mark_; }

    // A bad row, in input order.
    void note(const std::string &error) {
        if (skip_) {
            ++skipped_;
            if (notes_.size() < MAX_NOTES) notes_.push_back(error);
        } else if (!mark_ && first_error_.empty()) {
            first_error_ = error;
        }
    }
    // A row stopped the run: nothing after it is placed or written.
    bool failed() const { return !first_error_.empty(); }

    // After the run: the failure, or the warnings naming the rows left out.
    void finish(Session &s, const std::string &label) const {
        if (failed())
            data_error(label + ": " + first_error_ + " (use --on-error skip or mark to go on)");
        if (!skipped_) return;
        s.warn(fmt::format("{} malformed row(s) left out (--on-error skip); first: {}", skipped_,
                           notes_[0]));
        for (size_t i = 1; i < notes_.size(); ++i) s.warn("left out: " + notes_[i]);
    }

   private:
    static constexpr size_t MAX_NOTES = 5;  // rows named in the warnings
    bool mark_, skip_;
    long skipped_ = 0;
    std::vector<std::string> notes_;
    std::string first_error_;
};

// How the numbers of a row become a catalog entry (--units, --epoch).
struct RowRules {
    bool library_units = false;
    double epoch = 2000.0;  // of rows without ref_epoch
};

// The catalog entry of a row's fields; throws RowError.
void parse_entry(char *const f[NCOL], const RowRules &rules, InRow &r) {
    velkar_catalog_star cs;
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
        char m[300];
        if (velkar_almanac_catalog_to_entry(&cs, &r.entry, m, sizeof m))
            throw RowError{fmt::format("line {}: {}", r.line, m)};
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

// Reads the next row of a piece into r, its error (if any) named with its
// line; false at the piece's end.
bool read_row(Reader &in, const RowRules &rules, InRow &r) {
    char *f[NCOL];
    for (char *&q : f) q = nullptr;
    try {
        if (!in.read_row(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8])) return false;
        r.line = in.get_file_line();
    } catch (const io::error::base &e) {
        r.line = in.get_file_line();
        r.error = e.what();
        for (char *&q : f) q = nullptr;
    }
    if (f[SOURCE_ID])
        r.id = f[SOURCE_ID];
    else if (f[NAME])
        r.id = f[NAME];
    if (r.error.empty()) {
        try {
            parse_entry(f, rules, r);
        } catch (const RowError &e) {
            r.error = e.what;
        }
    }
    if (!r.error.empty() && r.error.find("line") == std::string::npos)
        r.error = fmt::format("line {}: {}", r.line, r.error);
    return true;
}

// Up to CHUNK rows of a piece.  end: the piece is read to its end, or a
// bad row stopped it (policy stop).
std::unique_ptr<Chunk> parse_chunk(Reader &in, const RowRules &rules, const ErrorPolicy &policy,
                                   bool &end) {
    auto c = std::make_unique<Chunk>();
    c->rows.reserve(CHUNK_ROWS);
    while (c->rows.size() < CHUNK_ROWS) {
        InRow r;
        if (!read_row(in, rules, r)) {
            end = true;
            break;
        }
        const bool stop = !r.error.empty() && policy.stops();  // the run ends at this row
        c->rows.push_back(std::move(r));
        if (stop) {
            end = true;
            break;
        }
    }
    return c;
}

// Places the rows of a chunk in order, on the calling thread (the library
// is called from one thread only).
class Placer {
   public:
    Placer(const Session &s, const velkar_instant &t, int kind)
        : s_(s), t_(t), kind_(kind), plain_(kind == VELKAR_APPARENT && !s.has_site) {
        set_body(0, 3, "Earth", &earth_);
        std::memset(&obj_, 0, sizeof obj_);
        obj_.type = VELKAR_OBJECT_STAR;
    }

    // The row's place, or its error.
    void place(InRow &r) {
        if (plain_) {
            // The apparent place alone: the library's star place directly.
            short st =
                app_star(t_.jd_tt, &earth_, &r.entry, &r.place.ra_hours, &r.place.dec_degrees);
            if (st)
                r.error =
                    fmt::format("line {}: the place could not be computed (status {})", r.line, st);
            return;
        }
        obj_.star = r.entry;
        if (velkar_almanac_place(&t_, &obj_, kind_, s_.site_ptr(), s_.refraction, nullptr, nullptr,
                                 &r.place, msg_, sizeof msg_))
            r.error = fmt::format("line {}: {}", r.line, msg_);
    }

   private:
    const Session &s_;
    const velkar_instant &t_;
    int kind_;
    bool plain_;
    ::body earth_;
    velkar_object obj_;
    char msg_[600];
};

// Places a chunk's sound rows and notes its bad ones; rows: the rows
// before it, counted on.
void place_rows(Chunk &c, Placer &placer, ErrorPolicy &policy, long &rows) {
    for (InRow &r : c.rows) {
        ++rows;
        if (r.error.empty()) placer.place(r);
        if (!r.error.empty()) policy.note(r.error);
    }
}

// The columns of the output.
struct OutputShape {
    std::string id_column;
    bool numbered = false;  // no identifier column in the input: the row number
    bool site = false;      // the horizon columns
    bool mark = false;      // the error column
    bool skip = false;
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

// The output text of a placed chunk.
std::string format_chunk(const Chunk &c, const OutputShape &shape) {
    std::string t;
    t.reserve(c.rows.size() * (shape.site ? 150 : 48));
    long row = c.first_row;
    for (const InRow &r : c.rows) {
        ++row;
        const std::string id = r.id.empty() && shape.numbered ? std::to_string(row) : r.id;
        if (!r.error.empty()) {
            if (shape.skip || !shape.mark) continue;
            t += csv_field(id);
            t += shape.site ? ",,,,,,,,,," : ",,,,";
            t += csv_field(r.error);
            t += '\n';
            continue;
        }
        t += csv_field(id);
        format_place(r.place, shape, t);
        t += '\n';
    }
    return t;
}

// The progress bar (standard error a terminal, a large input): rows placed
// of the lines the pieces counted.
class ProgressBar {
   public:
    explicit ProgressBar(const std::vector<std::shared_future<unsigned>> &line_count)
        : line_count_(line_count) {}

    void draw(long done_rows) {
        if (total_lines_ < 0) {
            total_lines_ = 0;
            for (auto &f : line_count_) total_lines_ += f.get();
        }
        int permille = total_lines_ > 0
                           ? static_cast<int>(std::min(1000L, done_rows * 1000 / total_lines_))
                           : 0;
        if (permille == last_permille_) return;
        last_permille_ = permille;
        const int width = 40, filled = permille * width / 1000;
        std::fprintf(stderr, "\rvelkar batch [%.*s%*s] %3d%%  %ld rows", filled,
                     "########################################", width - filled, "", permille / 10,
                     done_rows);
        std::fflush(stderr);
    }
    static void clear() { std::fprintf(stderr, "\r%*s\r", 100, ""); }

   private:
    const std::vector<std::shared_future<unsigned>> &line_count_;
    long total_lines_ = -1;
    int last_permille_ = -1;
};

// Reading and writing the text run beside the astronomy, so that they cost
// no more wall time than it: the body is cut into pieces at line ends,
// each parsed by a thread of its own (the header put before it) into
// catalog entries, chunk by chunk; the calling thread places the chunks in
// input order; a pool formats the placed chunks, and the texts are joined
// in order.
class Pipeline {
   public:
    Pipeline(const Input &in, const Header &h, const RowRules &rules, const ErrorPolicy &policy,
             const OutputShape &shape)
        : in_(in), header_(h), rules_(rules), policy_(policy), shape_(shape) {
        const std::string_view data = in.data();
        const unsigned pieces = data.size() - h.body > PIECES_BYTES ? hw_ : 1u;
        cut_ = {h.body};
        for (unsigned i = 1; i < pieces; ++i) {
            size_t at = h.body + (data.size() - h.body) * i / pieces;
            size_t nl = data.find('\n', at);
            cut_.push_back(nl == std::string::npos ? data.size() : nl + 1);
        }
        cut_.push_back(data.size());
        counted_.resize(pieces);
        for (auto &pr : counted_) line_count_.push_back(pr.get_future().share());
        parsed_.resize(pieces);
        for (auto &q : parsed_) q.reset(new Queue);
        failures_.resize(pieces);
    }

    // Places every row (the progress bar drawn when bar), then ends the
    // threads.  Returns the formatted texts in order.
    std::vector<std::string> run(Placer &placer, ErrorPolicy &policy, bool bar) {
        for (unsigned pi = 0; pi < pieces(); ++pi)
            readers_.emplace_back([this, pi] { read_piece(pi); });
        const unsigned nfmt = std::max(1u, hw_ / 2);
        for (unsigned w = 0; w < nfmt; ++w) writers_.emplace_back([this] { write_chunks(); });
        std::vector<bool> done = place_pieces(placer, policy, bar);
        cancel_ = true;
        placed_.push(nullptr);
        for (unsigned pi = 0; pi < pieces(); ++pi)
            while (!done[pi])
                if (!parsed_[pi]->pop()) done[pi] = true;
        for (std::thread &th : readers_) th.join();
        for (std::thread &th : writers_) th.join();
        if (bar) ProgressBar::clear();
        for (const std::string &f : failures_)
            if (!f.empty()) data_error(in_.label() + ": " + f);
        return std::move(texts_);
    }

   private:
    unsigned pieces() const { return static_cast<unsigned>(parsed_.size()); }

    // A reader thread: one piece, its lines counted first (the next
    // pieces' line numbers follow from the count).
    void read_piece(unsigned pi) {
        try {
            const std::string_view piece = in_.data().substr(cut_[pi], cut_[pi + 1] - cut_[pi]);
            counted_[pi].set_value(
                static_cast<unsigned>(std::count(piece.begin(), piece.end(), '\n')));
            unsigned first_line = 1;  // the header
            for (unsigned k = 0; k < pi; ++k) first_line += line_count_[k].get();
            std::string buf = header_.text + "\n";
            buf.append(piece);
            Reader in(in_.label().c_str(), buf.data(), buf.data() + buf.size());
            read_columns(in);
            in.set_file_line(first_line);
            bool end = false;
            while (!end && !cancel_) parsed_[pi]->push(parse_chunk(in, rules_, policy_, end));
        } catch (const std::exception &e) {
            failures_[pi] = e.what();
        }
        parsed_[pi]->push(nullptr);
    }

    // A formatting thread: placed chunks until the end is passed on.
    void write_chunks() {
        while (std::unique_ptr<Chunk> c = placed_.pop()) {
            std::string t = format_chunk(*c, shape_);
            std::lock_guard<std::mutex> l(texts_m_);
            if (texts_.size() <= c->seq) texts_.resize(c->seq + 1);
            texts_[c->seq] = std::move(t);
        }
        placed_.push(nullptr);  // pass the end on to the next writer
    }

    // The calling thread: the pieces' chunks in order, placed and handed
    // to the writers, until the end or a row that stops the run.  Returns
    // which pieces were read to their end.
    std::vector<bool> place_pieces(Placer &placer, ErrorPolicy &policy, bool bar) {
        ProgressBar progress(line_count_);
        std::vector<bool> done(pieces(), false);
        long rows = 0;
        size_t seq = 0;
        for (unsigned pi = 0; pi < pieces() && !policy.failed(); ++pi) {
            while (std::unique_ptr<Chunk> c = parsed_[pi]->pop()) {
                c->first_row = rows;
                c->seq = seq++;
                place_rows(*c, placer, policy, rows);
                if (bar) progress.draw(rows);
                if (policy.failed()) break;
                placed_.push(std::move(c));
            }
            if (!policy.failed()) done[pi] = true;
        }
        return done;
    }

    const Input &in_;
    const Header &header_;
    const RowRules &rules_;
    const ErrorPolicy &policy_;
    const OutputShape &shape_;
    const unsigned hw_ = std::max(2u, std::min(MAX_PIECES, std::thread::hardware_concurrency()));
    std::vector<size_t> cut_;
    std::vector<std::promise<unsigned>> counted_;
    std::vector<std::shared_future<unsigned>> line_count_;
    std::atomic<bool> cancel_{false};
    std::vector<std::unique_ptr<Queue>> parsed_;
    std::vector<std::string> failures_;
    std::vector<std::thread> readers_, writers_;
    Queue placed_;
    std::mutex texts_m_;
    std::vector<std::string> texts_;
};

void run_batch(const CommonOptions &o, const BatchArgs &a) {
    Session s(o);
    int kind = place_option(a.place);
    if ((kind == VELKAR_TOPOCENTRIC || kind == VELKAR_LOCAL) && !s.has_site)
        usage_error("--place " + a.place + " needs a site (--site)");
    if (s.format == Format::json)
        usage_error("batch writes CSV (--format csv, the default for batch)");
    velkar_instant t = s.instant(s.opt.date);
    s.require_ephemeris_date(t);
    const Input in(a.file);
    const Header header = read_header(in.label(), in.data());
    ErrorPolicy policy(a.on_error);
    OutputShape shape;
    shape.id_column = header.id_column();
    shape.numbered = !header.has_sid && !header.has_name;
    shape.site = s.has_site;
    shape.mark = policy.mark();
    shape.skip = policy.skip();
    shape.model_col = std::string(",") + s.model_name();
    const bool bar = a.progress && isatty(2) && in.data().size() > PROGRESS_BYTES;
    RowRules rules;
    rules.library_units = a.units == "library";
    rules.epoch = a.epoch;
    s.use_cel_pole(t);  // for the rows placed by app_star directly

    Placer placer(s, t, kind);
    Pipeline pipeline(in, header, rules, policy, shape);
    const std::vector<std::string> texts = pipeline.run(placer, policy, bar);
    policy.finish(s, in.label());
    emit(shape.header_line());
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

}  // namespace velkar::cli
