// Internal declarations shared by the readers of the ephemeris loader.
#ifndef VELKAR_HOST_EPHEM_H
#define VELKAR_HOST_EPHEM_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host_files.h"
#include "velkar_ephem.h"

namespace velkar::ephem {

// One group of a DE record: position of its first coefficient counted from
// 1, coefficients per component, sub-intervals per record.
struct Group {
    int32_t first = 0;
    int32_t n = 0;
    int32_t s = 0;
};

// Components of each group: bodies 3, nutations 2, librations 3, mantle
// angular velocity 3, TT-TDB 1.
constexpr int COMPONENTS[VELKAR_EPHEM_GROUPS] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 1};

// Record 1 of a DE binary file, which the reader reads and the writer
// writes: byte offsets of its fields.  Names of constants 401 on, then the
// triples of groups 14 and 15, follow the fixed part.
namespace de_binary {
constexpr int64_t FIXED_HEADER = 2856;  // record 1 up to the names beyond 400
constexpr size_t TITLE_AT = 0;          // 3 lines of 84 characters
constexpr size_t TITLE_LINE = 84;
constexpr size_t NAMES_AT = 252;  // the first 400 constant names, 6 characters each
constexpr size_t NAME_LENGTH = 6;
constexpr int32_t NAMES_IN_FIXED_PART = 400;
constexpr size_t START_AT = 2652;  // start, end and step (days), doubles
constexpr size_t END_AT = 2660;
constexpr size_t STEP_AT = 2668;
constexpr size_t NCON_AT = 2676;
constexpr size_t AU_AT = 2680;
constexpr size_t EMRAT_AT = 2688;
constexpr size_t POINTERS_AT = 2696;  // 12 triples (first, coefficients, sub-intervals)
constexpr size_t DENUM_AT = 2840;
constexpr size_t LIBRATIONS_AT = 2844;  // the 13th triple
constexpr int64_t TRIPLE_BYTES = 12;
constexpr int64_t EXTRA_TRIPLES_BYTES = 2 * TRIPLE_BYTES;  // groups 14 and 15
}  // namespace de_binary

// Bounds that keep every allocation and loop of a hostile file small.
constexpr int64_t MAX_COEFFS = 100000;       // doubles per record
constexpr int32_t MAX_GROUP_COEFFS = 1000;   // N of one group
constexpr int32_t MAX_SUB_INTERVALS = 1000;  // S of one group
constexpr int64_t MAX_CONSTANTS = 100000;    // NCON
constexpr int64_t MAX_RECORDS = 100000000;   // data records

// A data file of the ASCII form: its path and the start date of its first
// block (files are kept sorted by that date).
struct AsciiFile {
    std::string path;
    double first_jd = 0.0;
    double last_jd = 0.0;  // end date of its last block, when scanned; 0 otherwise
};

// A Chebyshev segment of an SPK file (type 2 or 3).
struct SpkSegment {
    int target = 0;
    int centre = 0;
    int type = 0;
    double start_s = 0.0, end_s = 0.0;  // coverage from the summary, TDB s
    int64_t begin = 0, end = 0;         // word addresses, counted from 1
    double init = 0.0, intlen = 0.0;    // seconds
    int64_t rsize = 0, nrec = 0;
    int ncoef = 0;  // coefficients per component
};

// A segment summary as the walk of a DAF file's summary chain finds it:
// the segment (span, target, centre, type, addresses inside the file),
// its frame, its number in the file from 1 and its name.
struct SpkSummary {
    SpkSegment seg;
    int32_t frame = 0;
    int index = 0;
    std::string name;
};
using SummaryFn = std::function<int(const SpkSummary &, std::string &)>;

struct Ephem {
    std::string path;
    int format = 0;
    bool swap = false;  // file byte order differs from the host's
    bool big_endian = false;
    int fd = -1;
    int64_t file_size = 0;

    int denum = 0;
    double start = 0.0, end = 0.0, step = 0.0;
    int64_t nrec = 0;
    int ncoeff = 0;
    double au = 0.0, emrat = 0.0;
    bool au_assumed = false;
    Group g[VELKAR_EPHEM_GROUPS];
    std::vector<std::string> names;
    std::vector<double> values;
    std::string title;

    // Image plan: where each group sits in an image record (0 = left out).
    int32_t image_first[13] = {0};
    bool in_image[VELKAR_EPHEM_GROUPS] = {false};
    std::string left_out;  // note naming the rows an image leaves out

    // ASCII form
    std::vector<AsciiFile> ascii_files;
    std::string ascii_header;
    std::string text_path;  // the data file last read whole, and its text
    std::vector<char> text;

    // SPK: per DE group (0..10) the candidate segments; for the Moon
    // (group 9) the Moon segments, with the Earth's in spk_earth.
    std::vector<SpkSegment> spk_group[11];
    std::vector<SpkSegment> spk_earth;

    const JPLEphemType *last_image = nullptr;
    double last_start = 0.0, last_end = 0.0;
    std::vector<double> scratch;
};

// Formats "PATH: text" into msg.  Returns code.
int fail(std::string &msg, int code, const Ephem &e, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
std::string strprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Checks the span and pointer table of a parsed header, derives nrec,
// NCOEFF (when ncoeff is 0) and the image plan.  0 or a code.
int check_header(Ephem &e, std::string &msg);

// Byte-order helpers.
uint32_t bswap32(uint32_t v);
uint64_t bswap64(uint64_t v);
// Reverses the byte order of each of the n 8-byte words at p.
void swap_words(void *p, size_t n);
double get_f64(const unsigned char *p, bool swap);
int32_t get_i32(const unsigned char *p, bool swap);

// Data files are opened by the host libraries' one rule: a regular file
// only, refused before any read can block (see host_files.h).
using velkar::host::file_kind;
using velkar::host::open_regular;

// Reads exactly n bytes at offset of an open descriptor with pread; a
// short count (the file shrank) or an error is refused naming path.
int pread_exact(int fd, const std::string &path, int64_t offset, void *buf, size_t n,
                std::string &msg);

// Reads exactly n bytes at offset, 0 or a code (short read: truncated).
int read_at(Ephem &e, int64_t offset, void *buf, size_t n, std::string &msg);

// Names of the groups, in JPL's order.
extern const char *const GROUP_NAMES[VELKAR_EPHEM_GROUPS];

// Reads count records from k0 on, in the file's layout, into out (resized
// to count * ncoeff doubles), without checking them.  0 or a code.
int read_records(Ephem &e, int64_t k0, int64_t count, std::vector<double> &out, std::string &msg);

// Readers per format.  open_*: e.path, e.fd and e.file_size are set.
int open_binary(Ephem &e, std::string &msg);
int read_binary_record(Ephem &e, int64_t k, double *out, std::string &msg);
// Records k to k + count - 1 of a DE binary file into out (count * NCOEFF
// doubles), in one read: the records follow one another in the file.
int read_binary_records(Ephem &e, int64_t k, int64_t count, double *out, std::string &msg);
int open_ascii(Ephem &e, std::string &msg);
int read_ascii_records(Ephem &e, int64_t k0, int64_t count, std::vector<double> &out,
                       std::string &msg);
// Reads an SPK's file record (byte order, summary sizes, the title into
// e.title) and walks its summary chain, each record once, handing each
// summary whose span runs forward and whose words lie in the file to take;
// a nonzero return from take stops the walk and is returned.
int walk_spk_summaries(Ephem &e, const SummaryFn &take, std::string &msg);
// Reads count words (doubles) from word first_word (counted from 1) into
// out in the host's byte order.  0 or a code.
int read_words(Ephem &e, int64_t first_word, int64_t count, double *out, std::string &msg);
// Reads the trailer (INIT, INTLEN, RSIZE, N) of a Chebyshev segment (type
// 2 or 3) into s and checks it against the segment's extent; narrows the
// span to what the records cover.  index numbers the segment in messages.
int read_chebyshev_trailer(Ephem &e, SpkSegment &s, int index, std::string &msg);
int open_spk(Ephem &e, std::string &msg);
int read_spk_record(Ephem &e, int64_t k, double *out, std::string &msg);
// Whether record k of an SPK can be assembled with the segments that serve
// record ref (same geometry); used to keep a window inside its segments.
bool spk_record_compatible(const Ephem &e, int64_t k, int64_t ref);

}  // namespace velkar::ephem

struct velkar_ephem {
    velkar::ephem::Ephem e;
};

// A whole number held in a double (already floored, rounded or truncated)
// as a 64-bit integer, or fallback when it does not fit one or is not a
// number: values read from a damaged file must never overflow a
// conversion.
inline int64_t whole_to_int64(double x, int64_t fallback) {
    return (x > -9.0e18 && x < 9.0e18) ? static_cast<int64_t>(x) : fallback;
}

#endif  // VELKAR_HOST_EPHEM_H
