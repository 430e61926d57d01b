// The CSV text of velkar batch, read strictly and from a buffer: where a
// record ends, how it splits into fields, and the header row.  Nothing
// here reads a file or starts a thread, so the whole of it can be fuzzed
// from bytes in memory.
//
// The rules: a record ends at LF, CRLF or CR outside quotes (the last one
// may end without any); a field is quoted as a whole ("" inside for a
// quote), and a quoted field may hold commas and line ends; blanks and
// tabs around a field are not part of it; lines are counted in the input
// whatever ends them, so that a record is named by the line it starts on.
#ifndef VELKAR_APP_BATCH_CSV_H
#define VELKAR_APP_BATCH_CSV_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velkar::cli::csv {

// The default longest record, in bytes without its line end.
constexpr size_t DEFAULT_MAX_LINE_BYTES = size_t{1} << 20;

// The first complete record of data[from, ...).
struct RecordEnd {
    size_t end = 0;           // one past the record's last byte (its line end excluded)
    size_t next = 0;          // where the next record starts
    size_t lines = 0;         // line ends passed, the record's own included
    bool complete = false;    // false: the data ends inside the record
    bool open_quote = false;  // the data ended inside a quoted field
};

// Finds where the record starting at from ends.  at_eof: no more data
// follows, so that a last record without a line end is complete (and a
// final CR is a line end, not perhaps the first half of CRLF).
RecordEnd find_record_end(std::string_view data, size_t from, bool at_eof);

// Where a buffer of whole records may be cut: the end of its last
// complete record, with the line ends and records before it.
struct Cut {
    size_t at = 0;
    size_t lines = 0;
    size_t records = 0;
    bool plain = false;  // no quote and no CR in data[0, at): one record a line
};
Cut last_complete_record(std::string_view data, bool at_eof);

// One record split into fields (views into the record or into scratch).
enum class SplitError { NONE, BAD_QUOTE, OPEN_QUOTE };
SplitError split_record(std::string_view record, std::vector<std::string_view> &fields,
                        std::string &scratch);

// The same for the record at data[at] of a block known to hold no quote
// and no CR (plain lines): the fields are the text between commas, blanks
// and tabs trimmed, up to the next LF.  Returns where the record ends
// (its LF, or the end of data), found in the same pass.
size_t split_plain_line(std::string_view data, size_t at, std::vector<std::string_view> &fields);

// The columns of the header row that velkar batch reads, by position.
struct Columns {
    std::vector<int> of_field;  // per field of a row: the column it holds, or -1
    size_t count = 0;           // fields in the header
    bool has[16] = {};          // which of the known columns it names
};

// Reads the header record against the names of the known columns (a
// name may appear once).  Returns an empty string, or what is wrong.
std::string read_columns(std::string_view record, const char *const *names, int nnames,
                         Columns &out);

// The message of a record whose field count differs from the header's.
std::string column_count_message(bool too_few, size_t line, const std::string &label);

}  // namespace velkar::cli::csv

#endif  // VELKAR_APP_BATCH_CSV_H
