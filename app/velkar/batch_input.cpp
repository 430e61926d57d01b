// The input side of velkar batch (see batch_input.h).  gzip is inflated,
// member after member as gzip allows, by ISA-L's igzip where the build
// found it (some 2-3 times zlib's speed on catalogs, the same streaming
// and memory bound) and by zlib otherwise.
#include "batch_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#ifdef VELKAR_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "host_files.h"

namespace velkar::cli {
namespace {

[[noreturn]] void fail(const std::string &m) { throw std::runtime_error(m); }

// A file descriptor's bytes, with the first few read ahead to tell gzip
// from text.
class FdSource : public ByteSource {
   public:
    FdSource(int fd, bool own, std::string label, std::atomic<uint64_t> &consumed)
        : fd_(fd), own_(own), label_(std::move(label)), consumed_(consumed) {}
    ~FdSource() override {
        if (own_) ::close(fd_);
    }
    FdSource(const FdSource &) = delete;
    FdSource &operator=(const FdSource &) = delete;

    // The first n bytes (fewer at the end of the data), kept to be read
    // again.
    const std::string &peek(size_t n) {
        while (ahead_.size() < n) {
            char c[16];
            const size_t k = raw(c, std::min(sizeof c, n - ahead_.size()));
            if (!k) break;
            ahead_.append(c, k);
        }
        return ahead_;
    }

    size_t read(char *buf, size_t n) override {
        if (!ahead_.empty()) {
            const size_t k = std::min(n, ahead_.size());
            std::memcpy(buf, ahead_.data(), k);
            ahead_.erase(0, k);
            return k;
        }
        return raw(buf, n);
    }
    const std::string &label() const { return label_; }

   private:
    size_t raw(char *buf, size_t n) {
        for (;;) {
            const ssize_t k = ::read(fd_, buf, n);
            if (k >= 0) {
                consumed_ += static_cast<uint64_t>(k);
                return static_cast<size_t>(k);
            }
            if (errno != EINTR) fail(label_ + ": " + host::system_error(errno));
        }
    }

    int fd_;
    bool own_;
    std::string label_;
    std::atomic<uint64_t> &consumed_;
    std::string ahead_;
};

// gzip data inflated, member after member; a file that ends inside a
// member is refused.  The loop is the same whichever library inflates:
// an engine below supplies its streams' buffers and steps.
class GzipSource : public ByteSource {
   public:
    explicit GzipSource(std::unique_ptr<FdSource> raw) : raw_(std::move(raw)), in_(1 << 18) {}

    size_t read(char *buf, size_t n) override {
        const size_t room = std::min<size_t>(n, 1u << 30);
        set_output(buf, room);
        while (output_left() == room) {
            if (input_left() == 0 && !raw_eof_) {
                const size_t k = raw_->read(in_.data(), in_.size());
                raw_eof_ = k == 0;
                set_input(in_.data(), k);
            }
            if (input_left() == 0 && raw_eof_) {
                if (in_member_)
                    fail(label() +
                         ": the gzip data is truncated (the file ends inside its compressed "
                         "stream)");
                break;
            }
            if (!in_member_) {  // another member follows the last
                next_member();
                in_member_ = true;
            }
            if (step()) in_member_ = false;
        }
        return room - output_left();
    }

   protected:
    const std::string &label() const { return raw_->label(); }
    [[noreturn]] void bad(const char *why) const {
        fail(label() + ": bad gzip data (" + (why ? why : "invalid compressed data") + ")");
    }

   private:
    virtual void set_output(char *buf, size_t n) = 0;
    virtual size_t output_left() const = 0;
    virtual void set_input(char *data, size_t n) = 0;
    virtual size_t input_left() const = 0;
    // Ready for another member, whose first bytes are in the input.
    virtual void next_member() = 0;
    // Inflates what it can; true at the end of a member.  Throws (bad)
    // on damaged data.
    virtual bool step() = 0;

    std::unique_ptr<FdSource> raw_;
    std::vector<char> in_;
    bool raw_eof_ = false;
    bool in_member_ = true;
};

// zlib's inflate, told to read the gzip wrapper (15 + 16).
class ZlibSource : public GzipSource {
   public:
    explicit ZlibSource(std::unique_ptr<FdSource> raw) : GzipSource(std::move(raw)) {
        std::memset(&z_, 0, sizeof z_);
        if (inflateInit2(&z_, 15 + 16) != Z_OK) fail(label() + ": zlib could not start");
    }
    ~ZlibSource() override { inflateEnd(&z_); }
    ZlibSource(const ZlibSource &) = delete;
    ZlibSource &operator=(const ZlibSource &) = delete;

   private:
    void set_output(char *buf, size_t n) override {
        z_.next_out = reinterpret_cast<Bytef *>(buf);
        z_.avail_out = static_cast<uInt>(n);
    }
    size_t output_left() const override { return z_.avail_out; }
    void set_input(char *data, size_t n) override {
        z_.next_in = reinterpret_cast<Bytef *>(data);
        z_.avail_in = static_cast<uInt>(n);
    }
    size_t input_left() const override { return z_.avail_in; }
    void next_member() override { inflateReset(&z_); }
    bool step() override {
        const int r = inflate(&z_, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_BUF_ERROR && r != Z_STREAM_END) bad(z_.msg ? z_.msg : "zlib error");
        return r == Z_STREAM_END;
    }

    z_stream z_;
};

#ifdef VELKAR_HAVE_ISAL
// ISA-L's igzip: the gzip header, the deflate data and each member's CRC
// and length checked.
class IgzipSource : public GzipSource {
   public:
    explicit IgzipSource(std::unique_ptr<FdSource> raw)
        : GzipSource(std::move(raw)), z_(new inflate_state) {
        isal_inflate_init(z_.get());
        z_->crc_flag = ISAL_GZIP;
    }

   private:
    void set_output(char *buf, size_t n) override {
        z_->next_out = reinterpret_cast<uint8_t *>(buf);
        z_->avail_out = static_cast<uint32_t>(n);
    }
    size_t output_left() const override { return z_->avail_out; }
    void set_input(char *data, size_t n) override {
        z_->next_in = reinterpret_cast<uint8_t *>(data);
        z_->avail_in = static_cast<uint32_t>(n);
    }
    size_t input_left() const override { return z_->avail_in; }
    void next_member() override {
        // Bytes that cannot start one are refused at once, as zlib
        // refuses them (igzip would wait for a whole header).
        if (z_->next_in[0] != 0x1f || (z_->avail_in > 1 && z_->next_in[1] != 0x8b))
            bad("incorrect header check");
        isal_inflate_reset(z_.get());
        z_->crc_flag = ISAL_GZIP;
    }
    bool step() override {
        inflate_state &z = *z_;
        const int r = isal_inflate(&z);
        if (r != ISAL_DECOMP_OK && r != ISAL_END_INPUT) bad(why(r));
        if (z.block_state != ISAL_BLOCK_FINISH) return false;
        // The bytes of the next member already taken into the bit buffer
        // go back to the input.
        const uint32_t held = static_cast<uint32_t>(z.read_in_length / 8);
        z.next_in -= held;
        z.avail_in += held;
        z.read_in = 0;
        z.read_in_length = 0;
        return true;
    }
    static const char *why(int r) {
        switch (r) {
            case ISAL_INVALID_WRAPPER:
                return "incorrect header check";
            case ISAL_UNSUPPORTED_METHOD:
                return "unknown compression method";
            case ISAL_INCORRECT_CHECKSUM:
                return "incorrect data check";
            case ISAL_INVALID_LOOKBACK:
                return "invalid distance too far back";
            default:
                return "invalid compressed data";
        }
    }

    std::unique_ptr<inflate_state> z_;  // 40 kB: not on the stack
};
using InflateSource = IgzipSource;
#else
using InflateSource = ZlibSource;
#endif

// Another source read ahead on a thread of its own, so that inflating
// gzip runs beside the cutting of its text into blocks rather than before
// it on the same thread.  At most AHEAD chunks wait; a failure of the
// source is thrown to the reader after the bytes that came before it.
class ReadAheadSource : public ByteSource {
   public:
    explicit ReadAheadSource(std::unique_ptr<ByteSource> inner)
        : inner_(std::move(inner)), thread_([this] { produce(); }) {}
    ~ReadAheadSource() override {
        {
            std::lock_guard<std::mutex> l(m_);
            stop_ = true;
        }
        room_.notify_all();
        thread_.join();
    }
    ReadAheadSource(const ReadAheadSource &) = delete;
    ReadAheadSource &operator=(const ReadAheadSource &) = delete;

    size_t read(char *buf, size_t n) override {
        std::unique_lock<std::mutex> l(m_);
        ready_.wait(l, [this] { return !full_.empty() || done_; });
        size_t got = 0;
        while (got < n && !full_.empty()) {
            std::string &front = full_.front();
            const size_t k = std::min(n - got, front.size() - front_at_);
            std::memcpy(buf + got, front.data() + front_at_, k);
            got += k;
            front_at_ += k;
            if (front_at_ == front.size()) {
                spare_.push_back(std::move(front));
                full_.pop_front();
                front_at_ = 0;
                room_.notify_one();
            }
        }
        if (got == 0 && failure_) std::rethrow_exception(failure_);
        return got;
    }

   private:
    static constexpr size_t CHUNK = size_t{1} << 20;
    static constexpr size_t AHEAD = 4;
    static constexpr size_t PIECE = size_t{1} << 16;

    // The source's bytes in chunks, asked for a piece at a time so that
    // what came before a failure is handed on with little held back.
    void produce() {
        for (;;) {
            std::string chunk;
            {
                std::unique_lock<std::mutex> l(m_);
                room_.wait(l, [this] { return stop_ || full_.size() < AHEAD; });
                if (stop_) return;
                if (!spare_.empty()) {
                    chunk = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            chunk.resize(CHUNK);
            size_t have = 0;
            std::exception_ptr failure;
            try {
                while (have < CHUNK) {
                    const size_t k = inner_->read(&chunk[have], std::min(CHUNK - have, PIECE));
                    if (!k) break;
                    have += k;
                }
            } catch (...) {
                failure = std::current_exception();
            }
            chunk.resize(have);
            std::lock_guard<std::mutex> l(m_);
            if (have) full_.push_back(std::move(chunk));
            failure_ = failure;
            done_ = failure || have < CHUNK;
            ready_.notify_one();
            if (done_) return;
        }
    }

    std::unique_ptr<ByteSource> inner_;
    std::mutex m_;
    std::condition_variable ready_, room_;
    std::deque<std::string> full_;
    std::vector<std::string> spare_;
    size_t front_at_ = 0;
    bool done_ = false, stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;  // last: started once the rest is made
};

// The end of a '#' line, quotes not counted (ECSV's YAML may hold any).
csv::RecordEnd comment_end(std::string_view data, size_t from, bool at_eof) {
    csv::RecordEnd r;
    const size_t n = data.size();
    for (size_t i = from; i < n; ++i) {
        if (data[i] != '\n' && data[i] != '\r') continue;
        if (data[i] == '\r' && i + 1 == n && !at_eof) return r;
        r.end = i;
        r.next = data[i] == '\r' && i + 1 < n && data[i + 1] == '\n' ? i + 2 : i + 1;
        r.lines = 1;
        r.complete = true;
        return r;
    }
    if (at_eof && from < n) {
        r.end = r.next = n;
        r.complete = true;
    }
    return r;
}

std::string too_long(size_t line, size_t limit) {
    return "line " + std::to_string(line) + ": longer than " + std::to_string(limit) +
           " bytes (--max-line-bytes)";
}

}  // namespace

std::unique_ptr<ByteSource> open_source(const std::string &path, std::atomic<uint64_t> &consumed) {
    std::unique_ptr<FdSource> fd;
    if (path == "-") {
        fd.reset(new FdSource(0, false, "standard input", consumed));
    } else {
        // Non-blocking, so that a FIFO cannot hold the open; refused below.
        const int f = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (f < 0) fail(path + ": " + host::system_error(errno));
        fd.reset(new FdSource(f, true, path, consumed));
        struct stat st;
        if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) fail(path + ": not a regular file");
        ::fcntl(f, F_SETFL, ::fcntl(f, F_GETFL) & ~O_NONBLOCK);
    }
    if (fd->peek(2) == "\x1f\x8b")
        return std::make_unique<ReadAheadSource>(std::make_unique<InflateSource>(std::move(fd)));
    return fd;
}

uint64_t file_size(const std::string &path) {
    struct stat st;
    if (path == "-" || ::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool BlockReader::fill(ByteSource &src, size_t want) {
    while (!eof_ && pending_.size() - pos_ < want) {
        if (pos_ > 0 && pos_ * 2 >= pending_.size()) {
            pending_.erase_front(pos_);
            pos_ = 0;
        }
        const size_t chunk = std::max<size_t>(want - (pending_.size() - pos_), 1 << 16);
        const size_t k = src.read(pending_.room(chunk), chunk);
        pending_.grow(k);
        eof_ = k == 0;
        // A pipe that has no more for now: what came is handed on, so that
        // rows fed slowly are placed as they come.
        short_read_ = k > 0 && k < chunk;
        if (short_read_) break;
    }
    return pending_.size() > pos_;
}

// The next record of the header part (skip_comments: '#' lines passed).
bool BlockReader::next_record(ByteSource &src, std::string &record, bool skip_comments) {
    fill(src, 1 << 16);
    for (;;) {
        const std::string_view view(pending_.data(), pending_.size());
        if (pos_ >= view.size() && eof_) return false;
        const bool comment = skip_comments && pos_ < view.size() && view[pos_] == '#';
        const csv::RecordEnd e =
            comment ? comment_end(view, pos_, eof_) : csv::find_record_end(view, pos_, eof_);
        if (!e.complete) {
            if (view.size() - pos_ > o_.max_line_bytes + 1)
                fail(label_ + ": " + too_long(line_, o_.max_line_bytes));
            fill(src, 2 * (view.size() - pos_) + 1);
            continue;
        }
        if (e.end - pos_ > o_.max_line_bytes)
            fail(label_ + ": " + too_long(line_, o_.max_line_bytes));
        line_ += e.lines;
        const size_t start = pos_;
        pos_ = e.next;
        if (comment) continue;
        record.assign(view.substr(start, e.end - start));
        return true;
    }
}

std::shared_ptr<const FileColumns> BlockReader::open(const std::string &path,
                                                     std::unique_ptr<ByteSource> &src) {
    usage = false;
    src = open_source(path, consumed);
    return read_header(path == "-" ? "standard input" : path, *src);
}

std::shared_ptr<const FileColumns> BlockReader::read_header(const std::string &label,
                                                            ByteSource &src) {
    usage = false;
    label_ = label;
    pending_.clear();
    pos_ = 0;
    eof_ = false;
    line_ = 1;
    fill(src, 3);
    if (std::string_view(pending_).substr(0, 3) == "\xEF\xBB\xBF")
        pos_ = 3;  // a UTF-8 byte-order mark
    std::string header;
    if (!next_record(src, header, true)) fail(label_ + ": no header row (the input is empty)");
    auto file = std::make_shared<FileColumns>();
    file->label = label_;
    const std::string bad = csv::read_columns(header, o_.names, o_.nnames, file->columns);
    if (!bad.empty()) fail(label_ + ": " + bad);
    if (!file->columns.has[0] || !file->columns.has[1]) {
        usage = true;
        fail(label_ +
             ": the header row must name the columns 'ra' and 'dec' (and may name pmra, pmdec, "
             "parallax, radial_velocity, ref_epoch, source_id or name)");
    }
    return file;
}

// The n bytes at pos_ handed over as a block's data.  When they are most
// of what is held, the buffer itself goes with the block and the few bytes
// after them (the start of the next record) stay: the input's bytes are
// then copied once, by the read that brought them.
void BlockReader::take_block(size_t n, Bytes &data) {
    const size_t rest = pending_.size() - pos_ - n;
    if (pos_ > 0 || rest > n / 4) {
        if (spare_) spare_(data);
        data.assign(pending_.data() + pos_, n);
        pos_ += n;
        return;
    }
    Bytes next;
    if (spare_) spare_(next);
    next.reserve(o_.block_bytes + rest);
    next.assign(pending_.data() + n, rest);
    pending_.resize(n);
    data.swap(pending_);
    pending_.swap(next);
    pos_ = 0;
}

bool BlockReader::send(Block &&b) {
    b.seq = seq_++;
    return emit_(std::move(b));
}

// Passes the rest of a record too long to hold; false when the input ends
// inside it.
bool BlockReader::skip_oversized(ByteSource &src) {
    bool quoted = false;
    for (;;) {
        for (; pos_ < pending_.size(); ++pos_) {
            const char c = pending_[pos_];
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            if (c != '\n' && c != '\r') continue;
            if (c == '\r' && pos_ + 1 == pending_.size() && !eof_) break;
            ++line_;
            if (c == '\r' && pos_ + 1 < pending_.size() && pending_[pos_ + 1] == '\n') ++pos_;
            if (!quoted) {
                ++pos_;
                return true;
            }
        }
        if (eof_) return false;
        pending_.erase_front(pos_);
        pos_ = 0;
        fill(src, pending_.size() + (1 << 20));
    }
}

bool BlockReader::read_rows(ByteSource &src, const std::shared_ptr<const FileColumns> &file) {
    for (;;) {
        // After a short read what is there is cut first: another read
        // could wait on a pipe with whole rows at hand.
        if (!short_read_ || pending_.size() == pos_) fill(src, o_.block_bytes);
        short_read_ = false;
        const std::string_view view(pending_.data() + pos_, pending_.size() - pos_);
        if (view.empty() && eof_) return true;
        const csv::Cut cut = csv::last_complete_record(view, eof_);
        Block b;
        b.file = file;
        b.first_line = line_;
        b.first_row = rows_;
        if (cut.at > 0) {
            b.plain = cut.plain;
            take_block(cut.at, b.data);
            line_ += cut.lines;
            rows_ += cut.records;
            if (!send(std::move(b))) return false;
            continue;
        }
        if (view.size() <= o_.max_line_bytes + 1) {  // the record goes on: read more of it
            fill(src, 2 * view.size() + 1);
            continue;
        }
        // A record over the limit: named by its line, and passed over
        // unless it ends the run.
        b.kind = Block::OVERSIZED;
        b.message = too_long(line_, o_.max_line_bytes);
        ++rows_;
        if (!send(std::move(b)) || o_.stop_at_oversized) return false;
        if (!skip_oversized(src)) return true;
    }
}

}  // namespace velkar::cli
