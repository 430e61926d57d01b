// Rows of a batch shared among the calling thread and the pool's helpers.
// Every block other than the first begins where the caller's boundary
// allows, so it does not matter which thread takes it.
//
// The pool: helpers wait for a call to be posted (a count of calls that
// they watch), then take blocks from the call's counter.  A helper joins a
// call only while the call is open; the caller, once every block has been
// taken, closes it and waits only for the helpers that joined, so a helper
// the system has not yet woken never holds the call up.  Joining and
// closing are two atomic counters and no lock: a call's helpers wake and
// start at once instead of in turn, each taking a lock the one before it
// has to give back first, which on a loaded machine costs more than the
// call's work.
#include "batch/workers.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

#if defined(__linux__)
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace velkar_batch {

int usable_processors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

int threads_for(size_t n, int requested, size_t min_rows) {
    // Too few rows for a second thread: no need to ask the system.
    if (requested == 1 || (min_rows > 0 && n / min_rows < 2)) return 1;
    int t = requested == 0 ? usable_processors() : requested;
    if (t > MAX_THREADS) t = MAX_THREADS;
    if (t < 1) t = 1;
    const size_t by_rows = min_rows > 0 ? n / min_rows : n;
    if (by_rows < static_cast<size_t>(t)) t = by_rows < 1 ? 1 : static_cast<int>(by_rows);
    return t;
}

namespace {

// Blocks per thread: enough that a delayed thread costs little, few
// enough that each block is long against taking it.
constexpr int BLOCKS_PER_THREAD = 8;

struct Shared {
    size_t edge[MAX_BLOCKS + 1];
    int blocks;
    int wanted;                // helpers 0 .. wanted - 1 may join
    std::atomic<int> next{1};  // block 0 is the calling thread's
    BlockWork work;
    void *context;
};

void take_blocks(Shared *s) {
    for (;;) {
        const int b = s->next.fetch_add(1, std::memory_order_relaxed);
        if (b >= s->blocks) return;
        if (s->edge[b] < s->edge[b + 1]) s->work(s->context, b, s->edge[b], s->edge[b + 1]);
    }
}

// A count that threads sleep on until it changes: the kernel's futex on
// Linux, a condition variable elsewhere.
class Signal {
   public:
    uint32_t value() const { return count_.load(std::memory_order_acquire); }
    // Sleeps while the count is `seen` (may return early).
    void wait(uint32_t seen) {
#if defined(__linux__)
        syscall(SYS_futex, reinterpret_cast<uint32_t *>(&count_), FUTEX_WAIT_PRIVATE, seen, nullptr,
                nullptr, 0);
#else
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return value() != seen; });
#endif
    }
    void bump() {
#if defined(__linux__)
        count_.fetch_add(1, std::memory_order_acq_rel);
        syscall(SYS_futex, reinterpret_cast<uint32_t *>(&count_), FUTEX_WAKE_PRIVATE, INT32_MAX,
                nullptr, nullptr, 0);
#else
        {
            std::lock_guard<std::mutex> lock(m_);
            count_.fetch_add(1, std::memory_order_acq_rel);
        }
        cv_.notify_all();
#endif
    }

   private:
    std::atomic<uint32_t> count_{0};
#if !defined(__linux__)
    std::mutex m_;
    std::condition_variable cv_;
#endif
};

struct Pool {
    std::mutex submit;                   // held by the call that runs on the pool, and
                                         // by whoever starts or stops helpers
    Signal posted;                       // bumped for each call posted and at the stop
    std::atomic<Shared *> job{nullptr};  // the open call, if any
    std::atomic<int> joined{0};          // helpers in or entering a call
    std::atomic<bool> stopping{false};
    bool stopped = false;  // after the shutdown: calls run on the caller
    pthread_t helper[MAX_THREADS];
    int started = 0;
};

// Never destroyed (a call made by another static destructor after the
// shutdown still finds its lock); the helpers are stopped by PoolEnd.
alignas(Pool) unsigned char pool_storage[sizeof(Pool)];
std::once_flag pool_made;
Pool *pool_pointer = nullptr;

// Spins before a helper sleeps (2000 pause instructions: a few to some
// tens of microseconds by processor): a call that follows another within
// that time finds the helpers awake.
constexpr int SPINS_BEFORE_SLEEP = 2000;

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Joins the open call, if there is one that wants helper `index`, and does
// blocks of it.  The caller closes a call by clearing `job` and then
// waiting for `joined` to fall to 0; a helper counts itself in `joined`
// before it looks at `job`, so (both in one total order) either it sees
// the call closed or the caller waits for it.
void join_call(Pool &p, int index) {
    p.joined.fetch_add(1, std::memory_order_seq_cst);
    Shared *s = p.job.load(std::memory_order_seq_cst);
    if (s != nullptr && index < s->wanted) take_blocks(s);
    p.joined.fetch_sub(1, std::memory_order_release);
}

struct HelperStart {
    Pool *pool;
    int index;
    uint32_t seen;
};

void *helper_main(void *arg) {
    const HelperStart start = *static_cast<HelperStart *>(arg);
    delete static_cast<HelperStart *>(arg);
    Pool &p = *start.pool;
    uint32_t seen = start.seen;
    for (;;) {
        uint32_t now = p.posted.value();
        for (int spin = 0; now == seen && spin < SPINS_BEFORE_SLEEP; ++spin) {
            pause();
            now = p.posted.value();
        }
        while (now == seen) {
            p.posted.wait(seen);
            now = p.posted.value();
        }
        seen = now;
        if (p.stopping.load(std::memory_order_acquire)) return nullptr;
        join_call(p, start.index);
    }
}

void before_fork();
void after_fork_in_parent();
void after_fork_in_child();

Pool &pool() {
    std::call_once(pool_made, [] {
        pool_pointer = new (pool_storage) Pool;
        pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
    });
    return *pool_pointer;
}

// A fork waits for a call running on the pool to end, so that the child
// starts from a pool at rest.  The child has only the thread that forked:
// its pool is made anew (the parent's helpers, and the lock the parent
// held, are not the child's).
void before_fork() { pool_pointer->submit.lock(); }

void after_fork_in_parent() { pool_pointer->submit.unlock(); }

void after_fork_in_child() {
    const bool stopped = pool_pointer->stopped;
    pool_pointer = new (pool_storage) Pool;
    pool_pointer->stopped = stopped;
}

// Starts helpers until `count` exist (fewer if the system refuses one);
// with p.submit held.  They run with every signal blocked, so that signals
// go to the host's own threads.
void start_helpers(Pool &p, int count) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    while (p.started < count) {
        HelperStart *h = new (std::nothrow) HelperStart{&p, p.started, p.posted.value()};
        if (h == nullptr) break;
        if (pthread_create(&p.helper[p.started], nullptr, helper_main, h) != 0) {
            delete h;
            break;
        }
        ++p.started;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void stop_pool() {
    if (pool_pointer == nullptr) return;
    Pool &p = *pool_pointer;
    std::lock_guard<std::mutex> one_call(p.submit);
    p.stopped = true;
    p.stopping.store(true, std::memory_order_release);
    p.posted.bump();
    for (int k = 0; k < p.started; ++k) pthread_join(p.helper[k], nullptr);
    p.started = 0;
}

// Stops the helpers when the library is unloaded or the process exits,
// before the code they run goes away.
struct PoolEnd {
    PoolEnd() = default;
    PoolEnd(const PoolEnd &) = delete;
    PoolEnd &operator=(const PoolEnd &) = delete;
    ~PoolEnd() { stop_pool(); }
} pool_end;

// Moves a block's end e forward to a row that may begin a block (n for
// none).
size_t at_boundary(size_t e, size_t n, BlockBoundary boundary, const void *context) {
    if (boundary != nullptr)
        while (e < n && e > 0 && !boundary(context, e)) ++e;
    return e;
}

// Cuts [0, n) into even blocks, BLOCKS_PER_THREAD a thread (each at least
// min_rows long where n allows), each end moved forward to a row that may
// begin a block.
void cut_even(Shared &s, size_t n, int threads, size_t min_rows, BlockBoundary boundary,
              const void *context) {
    size_t blocks = static_cast<size_t>(threads) * BLOCKS_PER_THREAD;
    if (min_rows > 0 && n / min_rows < blocks) blocks = n / min_rows;
    if (blocks > static_cast<size_t>(MAX_BLOCKS)) blocks = MAX_BLOCKS;
    if (blocks < static_cast<size_t>(threads)) blocks = static_cast<size_t>(threads);
    if (blocks > n) blocks = n;
    s.blocks = static_cast<int>(blocks);
    s.edge[0] = 0;
    for (size_t k = 1; k < blocks; ++k) {
        size_t e = n / blocks * k + (n % blocks) * k / blocks;
        if (e < s.edge[k - 1]) e = s.edge[k - 1];
        s.edge[k] = at_boundary(e, n, boundary, context);
    }
    s.edge[blocks] = n;
}

// Cuts [0, n) into blocks, each end moved forward to a row that may begin
// a block: even ones (BLOCKS_PER_THREAD a thread) for most of the rows,
// then blocks that shrink toward min_rows, each about the rows left over
// twice the threads.  The blocks taken last are thus short, so that a
// thread the system slows near the end (one sharing its processor with
// another program) holds the call up for little, while most blocks stay
// long against taking one.  Returns false, the cut unfinished, when that
// would take more than MAX_BLOCKS blocks (hundreds of threads).
bool cut_shrinking(Shared &s, size_t n, int threads, size_t min_rows, BlockBoundary boundary,
                   const void *context) {
    const size_t t = static_cast<size_t>(threads);
    const size_t even_count = t * BLOCKS_PER_THREAD;
    const size_t even = (n + even_count - 1) / even_count;
    const size_t least = min_rows > 0 ? min_rows : 1;
    size_t k = 0, at = 0;
    s.edge[0] = 0;
    for (;;) {
        const size_t left = n - at;
        size_t rows = left / (2 * t);
        if (rows > even) rows = even;
        if (rows < least) rows = least;
        // A last block shorter than the least goes with the one before.
        if (rows >= left || left - rows < least) break;
        const size_t e = at_boundary(at + rows, n, boundary, context);
        if (e >= n) break;
        if (k + 2 > static_cast<size_t>(MAX_BLOCKS)) return false;
        s.edge[++k] = e;
        at = e;
    }
    s.edge[++k] = n;
    s.blocks = static_cast<int>(k);
    return true;
}

}  // namespace

void run_blocks(size_t n, int threads, size_t min_rows, BlockWork work, void *context,
                BlockBoundary boundary) {
    if (threads <= 1 || n < 2) {
        if (n > 0) work(context, 0, 0, n);
        return;
    }
    Shared s;
    s.work = work;
    s.context = context;
    if (!cut_shrinking(s, n, threads, min_rows, boundary, context))
        cut_even(s, n, threads, min_rows, boundary, context);

    Pool &p = pool();
    std::lock_guard<std::mutex> one_call(p.submit);
    if (!p.stopped && p.started < threads - 1) start_helpers(p, threads - 1);
    s.wanted = p.stopped ? 0 : threads - 1;
    if (s.wanted > 0) {
        p.job.store(&s, std::memory_order_seq_cst);
        p.posted.bump();
    }
    // The first block is the calling thread's: it goes on from the caller's
    // own caches, as the one-at-a-time functions would.
    if (s.edge[1] > 0) work(context, 0, 0, s.edge[1]);
    take_blocks(&s);
    // Every block is taken: close the call and wait for the helpers still
    // in it (each within one block of its end).
    p.job.store(nullptr, std::memory_order_seq_cst);
    while (p.joined.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

int pool_helpers() {
    Pool &p = pool();
    std::lock_guard<std::mutex> lock(p.submit);
    return p.started;
}

}  // namespace velkar_batch
