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
#include <cstdint>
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

// Files of text at least this large are read on several threads.
constexpr uint64_t PARALLEL_BYTES = uint64_t{4} << 20;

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

// A regular file of plain text read ahead by FETCHERS threads at once,
// each reading whole chunks at their offsets with pread, handed on in
// order, each chunk's buffer whole (take) or copied out (read).  The
// kernel's copy out of the page cache is most of what reading a cached
// file costs; done on several threads, into buffers that become the
// blocks, it no longer bounds the one thread that cuts the text into
// blocks.  At most AHEAD chunks are held.  The data ends at the first
// chunk that comes back short (a file truncated during the run ends
// there, as a read would find it); a failure is thrown after the bytes of
// the chunks before it.
class ParallelFileSource : public ByteSource {
   public:
    ParallelFileSource(std::unique_ptr<FdSource> fd, int raw_fd, std::atomic<uint64_t> &consumed)
        : fd_(std::move(fd)), raw_fd_(raw_fd), consumed_(consumed), slots_(AHEAD) {
        try {
            for (auto &t : threads_) t = std::thread([this] { fetch(); });
        } catch (...) {
            stop();
            throw;
        }
    }
    ~ParallelFileSource() override { stop(); }
    ParallelFileSource(const ParallelFileSource &) = delete;
    ParallelFileSource &operator=(const ParallelFileSource &) = delete;

    size_t read(char *buf, size_t n) override {
        size_t got = 0;
        std::unique_lock<std::mutex> l(m_);
        while (got < n) {
            Slot *s = current(l);
            if (!s) break;
            const size_t k = std::min(n - got, s->data.size());
            // The chunk is this thread's until it is handed back.
            l.unlock();
            std::memcpy(buf + got, s->data.data(), k);
            l.lock();
            s->data.drop_front(k);
            got += k;
            if (!s->data.empty()) break;
            release(*s);
        }
        return got;
    }

    bool hands_over() const override { return true; }

    bool take(Bytes &b) override {
        std::unique_lock<std::mutex> l(m_);
        Slot *s = current(l);
        if (!s) return false;
        b = std::move(s->data);
        release(*s);
        return true;
    }

    void give_back(Bytes &&b) override {
        if (b.capacity() < CHUNK_FRONT + CHUNK) return;  // a chunk would not fit
        std::lock_guard<std::mutex> l(m_);
        if (pool_.size() < AHEAD) pool_.push_back(std::move(b));
    }

   private:
    static constexpr size_t CHUNK = size_t{1} << 18;
    static constexpr size_t AHEAD = 32;
    static constexpr int FETCHERS = 2;

    struct Slot {
        Bytes data;
        size_t index = 0;
        bool filled = false, short_ = false;
        std::exception_ptr failure;
    };

    // The chunk being read out, with bytes left in it; null at the end
    // of the data.  Throws the failure of a chunk once its bytes are out.
    Slot *current(std::unique_lock<std::mutex> &l) {
        for (;;) {
            if (ended_) return nullptr;
            Slot &s = slots_[next_ % AHEAD];
            ready_.wait(l, [&] { return s.filled && s.index == next_; });
            if (!s.data.empty()) return &s;
            if (s.failure) std::rethrow_exception(s.failure);
            if (s.short_) {
                ended_ = true;
                return nullptr;
            }
            release(s);
        }
    }

    // A chunk read out: its slot free for the chunk AHEAD after it.
    void release(Slot &s) {
        if (s.failure || s.short_) return;  // kept: the end, or the failure, is still to come
        s.filled = false;
        ++next_;
        room_.notify_all();
    }

    void stop() {
        {
            std::lock_guard<std::mutex> l(m_);
            stop_ = true;
        }
        room_.notify_all();
        for (auto &t : threads_)
            if (t.joinable()) t.join();
    }

    // Chunk after chunk, each taken in turn (claimed) and read into its
    // slot once the reader has freed it.
    void fetch() {
        for (;;) {
            std::unique_lock<std::mutex> l(m_);
            const size_t k = claimed_++;
            Slot &s = slots_[k % AHEAD];
            room_.wait(l, [&] { return stop_ || k > last_ || (k < next_ + AHEAD && !s.filled); });
            if (stop_ || k > last_) return;
            Bytes data;
            if (!pool_.empty()) {
                data = std::move(pool_.back());
                pool_.pop_back();
            }
            l.unlock();
            data.clear_at(CHUNK_FRONT);
            std::exception_ptr failure;
            try {
                read_chunk(k, data);
            } catch (...) {
                failure = std::current_exception();
            }
            l.lock();
            s.short_ = data.size() < CHUNK;
            if (failure || s.short_) last_ = std::min(last_, k);
            s.data = std::move(data);
            s.index = k;
            s.failure = failure;
            s.filled = true;
            ready_.notify_one();
        }
    }

    void read_chunk(size_t k, Bytes &data) {
        char *const p = data.room(CHUNK);
        const off_t base = static_cast<off_t>(k * CHUNK);
        size_t have = 0;
        while (have < CHUNK) {
            const ssize_t r =
                ::pread(raw_fd_, p + have, CHUNK - have, base + static_cast<off_t>(have));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                data.grow(have);
                fail(fd_->label() + ": " + host::system_error(errno));
            }
            if (r == 0) break;
            have += static_cast<size_t>(r);
            consumed_ += static_cast<uint64_t>(r);
        }
        data.grow(have);
    }

    std::unique_ptr<FdSource> fd_;  // owns the descriptor, names the file
    int raw_fd_;
    std::atomic<uint64_t> &consumed_;
    std::mutex m_;
    std::condition_variable ready_, room_;
    std::vector<Slot> slots_;
    std::vector<Bytes> pool_;  // buffers to read into again
    size_t next_ = 0;          // the chunk being read out
    size_t claimed_ = 0;       // chunks taken by the fetchers
    size_t last_ = SIZE_MAX;   // the short (or failed) chunk: none after it
    bool ended_ = false, stop_ = false;
    std::thread threads_[FETCHERS];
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
        // A large file of text is read from its start on threads of its
        // own; gzip goes through the inflating source below.
        char magic[2] = {0, 0};
        if (static_cast<uint64_t>(st.st_size) >= PARALLEL_BYTES && ::pread(f, magic, 2, 0) == 2 &&
            !(magic[0] == '\x1f' && magic[1] == '\x8b'))
            return std::make_unique<ParallelFileSource>(std::move(fd), f, consumed);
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

// The next chunk of a source that hands them over, as pending_ itself,
// with the unread bytes (the start of a record) put before it; false when
// the unread bytes do not fit the room before it (read then).
bool BlockReader::take_chunk(ByteSource &src) {
    const size_t rest = pending_.size() - pos_;
    if (rest > ByteSource::CHUNK_FRONT) return false;
    Bytes chunk;
    if (!src.take(chunk)) {
        eof_ = true;
        return true;
    }
    chunk.prepend(pending_.data() + pos_, rest);
    pending_.swap(chunk);
    pos_ = 0;
    short_read_ = false;
    src.give_back(std::move(chunk));
    // Buffers of blocks done with go back to be read into.
    Bytes spare;
    if (spare_ && spare_(spare)) src.give_back(std::move(spare));
    return true;
}

bool BlockReader::fill(ByteSource &src, size_t want) {
    while (!eof_ && pending_.size() - pos_ < want) {
        // From a source that hands over its chunks a chunk is a block's
        // worth: cut before reading on.
        if (src.hands_over() && take_chunk(src)) break;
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
    if (rest > n / 4) {
        if (spare_) spare_(data);
        data.assign(pending_.data() + pos_, n);
        pos_ += n;
        return;
    }
    Bytes next;
    if (!chunks_) {
        if (spare_) spare_(next);
        next.reserve(o_.block_bytes + rest);
    }  // else the next chunk comes with a buffer of its own
    next.assign(pending_.data() + pos_ + n, rest);
    pending_.drop_front(pos_);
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
    chunks_ = src.hands_over();
    for (;;) {
        // After a short read what is there is cut first: another read
        // could wait on a pipe with whole rows at hand.
        // From chunks, what is held is cut first (the rest of the first
        // chunk after the header, say): a block's worth comes with the
        // next chunk whole.
        if (!short_read_ || pending_.size() == pos_) fill(src, chunks_ ? 1 : o_.block_bytes);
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
