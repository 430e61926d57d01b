// The input side of velkar batch: the bytes of each file (plain, or gzip
// found by its first two bytes), its ECSV or other '#' lines and header
// row, and the cutting of the rows into blocks of whole records that
// threads can parse apart.
#ifndef VELKAR_APP_BATCH_INPUT_H
#define VELKAR_APP_BATCH_INPUT_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch_csv.h"

namespace velkar::cli {

// The bytes of one input file; read() throws std::runtime_error with a
// message naming the file.
class ByteSource {
   public:
    virtual ~ByteSource() = default;
    // Up to n bytes into buf; 0 at the end of the data.
    virtual size_t read(char *buf, size_t n) = 0;
};

// Opens a file ("-": standard input); gzip data is inflated.  consumed
// counts the bytes read from the file itself (compressed ones for gzip).
// Throws std::runtime_error naming the file.
std::unique_ptr<ByteSource> open_source(const std::string &path, std::atomic<uint64_t> &consumed);

// The size of a file in bytes, 0 for standard input or when unknown.
uint64_t file_size(const std::string &path);

// The header of one input: where its columns are.
struct FileColumns {
    std::string label;  // the file's name, or "standard input"
    csv::Columns columns;
};

// A run of whole records of one file, or a marker in their stead.
struct Block {
    enum Kind { ROWS, OVERSIZED, FAILURE } kind = ROWS;
    size_t seq = 0;         // place in the output
    size_t first_line = 0;  // line of the first record in its file
    size_t first_row = 0;   // rows of all files before this block
    bool plain = false;     // one record a line (no quote, no CR)
    std::string data;
    std::shared_ptr<const FileColumns> file;
    std::string message;  // FAILURE
    int status = 1;       // FAILURE: the exit status
};

// The rules of the reader.
struct ReaderOptions {
    size_t max_line_bytes = csv::DEFAULT_MAX_LINE_BYTES;  // longest record
    size_t block_bytes = size_t{256} << 10;               // a block's size, about
    bool stop_at_oversized = true;       // --on-error stop: reading ends at a record too long
    const char *const *names = nullptr;  // the columns the header may name
    int nnames = 0;
};

// Reads files one after the other into blocks handed to emit, in order
// (seq counts them across files).  emit returns false when the run is
// over, and the reader then stops.  A record over the limit is handed on
// as an OVERSIZED block without being held whole.
class BlockReader {
   public:
    BlockReader(const ReaderOptions &o, std::function<bool(Block &&)> emit)
        : o_(o), emit_(std::move(emit)) {}

    // Opens a file and reads its header; throws std::runtime_error (with
    // usage set when the header is at fault rather than the data).
    std::shared_ptr<const FileColumns> open(const std::string &path,
                                            std::unique_ptr<ByteSource> &src);
    // The same for a source already open, named label in the messages.
    std::shared_ptr<const FileColumns> read_header(const std::string &label, ByteSource &src);
    // Reads the rows of an opened file to its end, block by block.
    // Returns false when emit ended the run.
    bool read_rows(ByteSource &src, const std::shared_ptr<const FileColumns> &file);

    // A failure handed on in its place among the blocks.
    bool emit_failure(Block &&b) { return send(std::move(b)); }

    std::atomic<uint64_t> consumed{0};  // bytes of the files read so far
    bool usage = false;                 // the last failure of open() was the header's

   private:
    bool fill(ByteSource &src, size_t want);
    bool next_record(ByteSource &src, std::string &record, bool skip_comments);
    bool skip_oversized(ByteSource &src);
    void take_block(size_t n, std::string &data);
    bool send(Block &&b);

    ReaderOptions o_;
    std::function<bool(Block &&)> emit_;
    std::string pending_;  // read, not yet handed on
    size_t pos_ = 0;       // start of the unread part of pending_
    bool eof_ = false;
    bool short_read_ = false;  // the last read brought less than asked
    size_t line_ = 1;          // line of pending_[pos_] in its file
    size_t rows_ = 0;          // rows handed on, all files
    size_t seq_ = 0;
    std::string label_;
};

}  // namespace velkar::cli

#endif  // VELKAR_APP_BATCH_INPUT_H
