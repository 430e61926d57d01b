// The strict CSV reader of velkar batch (see batch_csv.h).
#include "batch_csv.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velkar::cli::csv {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// One quoted field starting at record[at] == '"': its value, and where
// the field ends (at a comma or the record's end).
SplitError quoted_field(std::string_view record, size_t &at, std::string_view &value,
                        std::string &scratch) {
    const size_t open = at;
    size_t i = at + 1;
    bool escaped = false;
    for (;; ++i) {
        const void *q =
            i < record.size() ? std::memchr(record.data() + i, '"', record.size() - i) : nullptr;
        if (!q) return SplitError::OPEN_QUOTE;
        i = static_cast<size_t>(static_cast<const char *>(q) - record.data());
        if (i + 1 < record.size() && record[i + 1] == '"') {
            escaped = true;
            ++i;
            continue;
        }
        break;
    }
    std::string_view inner = record.substr(open + 1, i - open - 1);
    size_t j = i + 1;
    while (j < record.size() && blank(record[j])) ++j;
    if (j < record.size() && record[j] != ',') return SplitError::BAD_QUOTE;
    at = j;
    if (!escaped) {
        value = inner;
        return SplitError::NONE;
    }
    // Doubled quotes made single, in scratch (reserved by the caller so
    // that the views into it stay valid).
    const size_t start = scratch.size();
    for (size_t k = 0; k < inner.size(); ++k) {
        scratch += inner[k];
        if (inner[k] == '"') ++k;
    }
    value = std::string_view(scratch).substr(start);
    return SplitError::NONE;
}

// Whether data holds no quote and no CR (each LF then ends a record), and
// its LFs counted, in one pass: this runs on the reading thread over every
// byte of the input, so it takes sixteen bytes a step where it can.
bool plain_lines(std::string_view data, size_t &lines) {
    const char *p = data.data();
    const size_t n = data.size();
    size_t i = 0, count = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), quote = _mm_set1_epi8('"'), cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    // LFs counted in byte lanes (each step subtracts the -1 of a match),
    // summed before a lane can pass 255.
    while (i + 16 <= n) {
        __m128i lanes = zero, odd = zero;
        for (int step = 0; step < 255 && i + 16 <= n; ++step, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            odd = _mm_or_si128(odd, _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, cr)));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, lf));
        }
        if (_mm_movemask_epi8(odd)) return false;
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        count += static_cast<size_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < n; ++i) {
        if (p[i] == '"' || p[i] == '\r') return false;
        count += p[i] == '\n';
    }
    lines = count;
    return true;
}

}  // namespace

RecordEnd find_record_end(std::string_view data, size_t from, bool at_eof) {
    RecordEnd r;
    bool quoted = false;
    const size_t n = data.size();
    for (size_t i = from; i < n; ++i) {
        const char c = data[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 == n && !at_eof) return r;  // perhaps the CR of a CRLF
            const size_t next = c == '\r' && i + 1 < n && data[i + 1] == '\n' ? i + 2 : i + 1;
            ++r.lines;
            if (!quoted) {
                r.end = i;
                r.next = next;
                r.complete = true;
                return r;
            }
            i = next - 1;
        }
    }
    if (at_eof && from < n) {
        r.end = r.next = n;
        r.complete = true;
        r.open_quote = quoted;
    }
    return r;
}

Cut last_complete_record(std::string_view data, bool at_eof) {
    Cut c;
    const size_t n = data.size();
    size_t lines = 0;
    if (plain_lines(data, lines)) {
        // One record a line: the cut is after the last LF, and every LF
        // of the data lies before it.
        c.plain = true;
        size_t at = n;
        if (!at_eof) {
            const void *last = n ? ::memrchr(data.data(), '\n', n) : nullptr;
            at = last ? static_cast<size_t>(static_cast<const char *>(last) - data.data()) + 1 : 0;
        }
        c.at = at;
        c.lines = lines;
        c.records = c.lines + (at > 0 && data[at - 1] != '\n' ? 1 : 0);
        return c;
    }
    for (size_t from = 0;;) {
        const RecordEnd e = find_record_end(data, from, at_eof);
        if (!e.complete) break;
        c.lines += e.lines;
        ++c.records;
        c.at = from = e.next;
        if (from >= n) break;
    }
    return c;
}

SplitError split_record(std::string_view record, std::vector<std::string_view> &fields,
                        std::string &scratch) {
    fields.clear();
    scratch.clear();
    scratch.reserve(record.size());
    size_t at = 0;
    for (;;) {
        size_t b = at;
        while (b < record.size() && blank(record[b])) ++b;
        std::string_view value;
        if (b < record.size() && record[b] == '"') {
            at = b;
            const SplitError e = quoted_field(record, at, value, scratch);
            if (e != SplitError::NONE) return e;
        } else {
            const void *comma = std::memchr(record.data() + at, ',', record.size() - at);
            const size_t end =
                comma ? static_cast<size_t>(static_cast<const char *>(comma) - record.data())
                      : record.size();
            value = trim(record.substr(at, end - at));
            if (value.find('"') != std::string_view::npos) return SplitError::BAD_QUOTE;
            at = end;
        }
        fields.push_back(value);
        if (at >= record.size()) return SplitError::NONE;
        ++at;  // the comma
    }
}

size_t split_plain_line(std::string_view data, size_t at, std::vector<std::string_view> &fields) {
    fields.clear();
    const char *const base = data.data();
    const char *const end = base + data.size();
    const char *q = base + at;
    for (;;) {
        const char *b = q;
        const char *hit = nullptr;
#if defined(__SSE2__)
        // The next comma or LF sixteen bytes a step: a catalog's fields are
        // short, so most are found in the first.
        const __m128i comma = _mm_set1_epi8(','), lf = _mm_set1_epi8('\n');
        for (; end - q >= 16; q += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
            const int m =
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, lf)));
            if (m) {
                hit = q + __builtin_ctz(static_cast<unsigned>(m));
                break;
            }
        }
#endif
        if (!hit) {
            while (q < end && *q != ',' && *q != '\n') ++q;
            hit = q;
        }
        const char *e = hit;
        while (b < e && blank(*b)) ++b;
        while (e > b && blank(e[-1])) --e;
        fields.emplace_back(b, static_cast<size_t>(e - b));
        if (hit == end || *hit == '\n') return static_cast<size_t>(hit - base);
        q = hit + 1;
    }
}

std::string read_columns(std::string_view record, const char *const *names, int nnames,
                         Columns &out) {
    std::vector<std::string_view> fields;
    std::string scratch;
    if (split_record(record, fields, scratch) != SplitError::NONE)
        return "the header row has a badly quoted name";
    out = Columns();
    out.count = fields.size();
    for (std::string_view f : fields) {
        int col = -1;
        for (int k = 0; k < nnames; ++k)
            if (f == names[k]) col = k;
        if (col >= 0) {
            if (out.has[col])
                return std::string("the header row names the column '") + names[col] + "' twice";
            out.has[col] = true;
        }
        out.of_field.push_back(col);
    }
    return {};
}

std::string column_count_message(bool too_few, size_t line, const std::string &label) {
    // Worded as the catalogs' error columns have always read.
    return std::string(too_few ? "Too few" : "Too many") + " columns in line " +
           std::to_string(line) + " in file \"" + label + "\".";
}

}  // namespace velkar::cli::csv
