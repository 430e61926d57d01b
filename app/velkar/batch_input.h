// The input side of velkar batch: the bytes of each file (plain, or gzip
// found by its first two bytes), its ECSV or other '#' lines and header
// row, and the cutting of the rows into blocks of whole records that
// threads can parse apart.
#ifndef VELKAR_APP_BATCH_INPUT_H
#define VELKAR_APP_BATCH_INPUT_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch_csv.h"

namespace velkar::cli {

class ByteSource;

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

// Bytes read from an input, held in a buffer that is never cleared: a
// read fills the room it is given directly (std::string's resize would
// write zeros over every block before the read overwrote them, a fifth
// of the reading thread's time).  The bytes may start past the buffer's
// start: the room before them takes the start of a record carried over
// from the chunk before, so that a chunk read ahead becomes a block as it
// is, uncopied.
class Bytes {
   public:
    Bytes() = default;
    Bytes(Bytes &&o) noexcept { swap(o); }
    Bytes &operator=(Bytes &&o) noexcept {
        Bytes t(std::move(o));
        swap(t);
        return *this;
    }
    Bytes(const Bytes &) = delete;
    Bytes &operator=(const Bytes &) = delete;

    const char *data() const { return p_.get() + off_; }
    size_t size() const { return size_; }
    size_t capacity() const { return cap_; }
    bool empty() const { return size_ == 0; }
    char operator[](size_t i) const { return p_[off_ + i]; }
    operator std::string_view() const { return std::string_view(data(), size_); }
    size_t find(char c) const { return std::string_view(*this).find(c); }

    void clear() { size_ = off_ = 0; }
    // Empty, with room for front bytes before where the next ones go.
    void clear_at(size_t front) {
        clear();
        reserve(front);
        off_ = front;
    }
    // Room for n bytes in all from the first held, those held kept.
    void reserve(size_t n) {
        if (off_ + n <= cap_) return;
        std::unique_ptr<char[]> q(new char[off_ + n]);
        if (size_) std::memcpy(q.get() + off_, data(), size_);
        p_ = std::move(q);
        cap_ = off_ + n;
    }
    // Room for n more bytes at the end: where they go.  The caller fills
    // some of them and counts them in with grow.
    char *room(size_t n) {
        if (off_ + size_ + n > cap_) reserve(std::max(size_ + n, 2 * (cap_ - off_)));
        return p_.get() + off_ + size_;
    }
    // The next k bytes of the room written: now held.
    void grow(size_t k) { size_ += k; }
    // Keeps the first n bytes (n at most size()).
    void resize(size_t n) { size_ = n; }
    // Drops the first n bytes, the rest moved to the buffer's start.
    void erase_front(size_t n) {
        if (n == 0 && off_ == 0) return;
        std::memmove(p_.get(), data() + n, size_ - n);
        size_ -= n;
        off_ = 0;
    }
    // Drops the first n bytes where they are.
    void drop_front(size_t n) {
        off_ += n;
        size_ -= n;
    }
    // The n bytes at b put before those held, when the room before them
    // takes them; false (nothing changed) when it does not.
    bool prepend(const char *b, size_t n) {
        if (n > off_) return false;
        off_ -= n;
        size_ += n;
        if (n) std::memcpy(p_.get() + off_, b, n);
        return true;
    }
    void assign(const char *b, size_t n) {
        clear();
        if (n == 0) return;
        std::memcpy(room(n), b, n);
        size_ = n;
    }
    void swap(Bytes &o) noexcept {
        std::swap(p_, o.p_);
        std::swap(off_, o.off_);
        std::swap(size_, o.size_);
        std::swap(cap_, o.cap_);
    }

   private:
    std::unique_ptr<char[]> p_;
    size_t off_ = 0, size_ = 0, cap_ = 0;
};

// The bytes of one input file; read() throws std::runtime_error with a
// message naming the file.
class ByteSource {
   public:
    virtual ~ByteSource() = default;
    // Up to n bytes into buf; 0 at the end of the data.
    virtual size_t read(char *buf, size_t n) = 0;

    // Room a source that hands over whole chunks (take) leaves before
    // each chunk's bytes.
    static constexpr size_t CHUNK_FRONT = 4096;
    // Whether take and give_back serve: the source reads ahead into
    // buffers of its own.
    virtual bool hands_over() const { return false; }
    // The next bytes of the data (what read would give, up to a chunk)
    // into b, with CHUNK_FRONT bytes of room before them; false at the
    // end of the data.
    virtual bool take(Bytes &b) {
        (void)b;
        return false;
    }
    // A buffer the source may read into again.
    virtual void give_back(Bytes &&b) { (void)b; }
};

// A run of whole records of one file, or a marker in their stead.
struct Block {
    enum Kind { ROWS, OVERSIZED, FAILURE } kind = ROWS;
    size_t seq = 0;         // place in the output
    size_t first_line = 0;  // line of the first record in its file
    size_t first_row = 0;   // rows of all files before this block
    bool plain = false;     // one record a line (no quote, no CR)
    Bytes data;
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

    // Where the buffers of blocks done with come back from: spare(b) puts
    // one in b and returns true, or returns false when none is free.  A
    // buffer reused is one the system need not hand out and fault in
    // afresh.
    void reuse_buffers(std::function<bool(Bytes &)> spare) { spare_ = std::move(spare); }

    std::atomic<uint64_t> consumed{0};  // bytes of the files read so far
    bool usage = false;                 // the last failure of open() was the header's

   private:
    bool fill(ByteSource &src, size_t want);
    bool take_chunk(ByteSource &src);
    bool next_record(ByteSource &src, std::string &record, bool skip_comments);
    bool skip_oversized(ByteSource &src);
    void take_block(size_t n, Bytes &data);
    bool send(Block &&b);

    ReaderOptions o_;
    std::function<bool(Block &&)> emit_;
    std::function<bool(Bytes &)> spare_;
    Bytes pending_;   // read, not yet handed on
    size_t pos_ = 0;  // start of the unread part of pending_
    bool eof_ = false;
    bool short_read_ = false;  // the last read brought less than asked
    bool chunks_ = false;      // the source hands over its chunks
    size_t line_ = 1;          // line of pending_[pos_] in its file
    size_t rows_ = 0;          // rows handed on, all files
    size_t seq_ = 0;
    std::string label_;
};

}  // namespace velkar::cli

#endif  // VELKAR_APP_BATCH_INPUT_H
