// The module's worker threads: helpers that wait between calls (a short
// spin, then a condition variable) and take chunks of a call's rows from a
// shared counter.
//
// A helper joins a call only while the call is open; the caller, once every
// chunk has been taken, closes it and waits only for the helpers that
// joined.  A helper the system has not yet woken (on a loaded machine that
// can be milliseconds) thus never holds a call up: the threads that are
// running do its share.  Joining and closing are two atomic counters in one
// total order: a helper counts itself in `joined` before it looks at
// `open`, the caller clears `open` before it reads `joined`, so either the
// helper sees the call closed or the caller waits for it.
#include "pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif
#include <pthread.h>

namespace velkar_py {

namespace {

// One call's rows, on the caller's stack while it runs.
struct Call {
    ChunkWork work;
    void *context;
    std::size_t n, chunk, least, threads;
    int wanted;                        // helpers 0 .. wanted - 1 may join
    std::atomic<std::size_t> next{0};  // first row not yet taken
};

struct Pool {
    std::mutex submit;  // held by the call that runs on the pool
    std::mutex m;       // guards the sleep of the helpers and the fields below
    std::condition_variable wake;
    // Never destroyed: helpers still waiting when the process ends without
    // the shutdown (no interpreter exit) end with it.
    std::vector<std::thread> *helpers = new std::vector<std::thread>;
    bool stopped = false;                  // after the shutdown: calls run on the caller
    std::atomic<bool> stopping{false};     // the helpers are to end
    std::atomic<unsigned long> posted{0};  // count of calls posted
    std::atomic<Call *> open{nullptr};     // the call helpers may join, if any
    std::atomic<int> joined{0};            // helpers in or entering a call
};

void before_fork();
void after_fork_in_parent();
void after_fork_in_child();

Pool &pool() {
    // Never destroyed (see helpers above).
    static Pool *p = [] {
        Pool *q = new Pool;
        pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
        return q;
    }();
    return *p;
}

// A fork waits for a call running on the pool to end, so that the child
// starts from a pool at rest.  The child has only the thread that forked:
// it starts a pool of its own (the parent's helper records are left
// behind, unjoined, and the lock and condition variable, which the
// parent's helpers were waiting on, are made anew).
void before_fork() { pool().submit.lock(); }

void after_fork_in_parent() { pool().submit.unlock(); }

void after_fork_in_child() {
    Pool &p = pool();
    new (&p.submit) std::mutex;
    new (&p.m) std::mutex;
    new (&p.wake) std::condition_variable;
    p.helpers = new std::vector<std::thread>;
    p.stopping.store(false);
    p.open.store(nullptr);
    p.joined.store(0);
}

// The rows of the chunk that begins at row lo: `chunk`, or with a least
// size, the rows left over twice the threads in whole groups of 64 (the
// batch kernels' lanes fill), but no more than `chunk` and no fewer than
// `least` (chunks that shrink toward the end).
inline std::size_t chunk_at(const Call &c, std::size_t lo) {
    if (c.least == 0) return c.chunk;
    const std::size_t rows = (c.n - lo) / (2 * c.threads);
    return std::max(c.least, std::min(c.chunk, rows) / 64 * 64);
}

void take_chunks(Call &c) {
    std::size_t lo = c.next.load(std::memory_order_relaxed);
    for (;;) {
        if (lo >= c.n) return;
        const std::size_t rows = chunk_at(c, lo);
        if (!c.next.compare_exchange_weak(lo, lo + rows, std::memory_order_relaxed)) continue;
        c.work(c.context, lo, std::min(c.n, lo + rows));
        lo = c.next.load(std::memory_order_relaxed);
    }
}

// Pause instructions a helper spins before it sleeps (some tens of
// microseconds to a tenth of a millisecond, by processor): the passes of
// one call of the package (a catalog's units, then its places and
// horizon) follow each other within that time and find the helpers awake,
// where a sleeping helper takes the system's time to wake.
constexpr int kSpinsBeforeSleep = 4000;

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits for a call posted after `seen` (or the stop) and returns the count.
unsigned long wait_posted(Pool &p, unsigned long seen) {
    for (int spin = 0; spin < kSpinsBeforeSleep; ++spin) {
        const unsigned long now = p.posted.load(std::memory_order_acquire);
        if (now != seen) return now;
        pause();
    }
    std::unique_lock<std::mutex> lock(p.m);
    p.wake.wait(lock, [&] { return p.posted.load(std::memory_order_acquire) != seen; });
    return p.posted.load(std::memory_order_acquire);
}

void helper(Pool *p, int index, unsigned long seen) {
    for (;;) {
        seen = wait_posted(*p, seen);
        if (p->stopping.load(std::memory_order_acquire)) return;
        p->joined.fetch_add(1, std::memory_order_seq_cst);
        Call *c = p->open.load(std::memory_order_seq_cst);
        if (c != nullptr && index < c->wanted) take_chunks(*c);
        p->joined.fetch_sub(1, std::memory_order_release);
    }
}

// Bumps the count of calls posted and wakes the helpers that sleep.
void post(Pool &p) {
    {
        std::lock_guard<std::mutex> lock(p.m);
        p.posted.fetch_add(1, std::memory_order_acq_rel);
    }
    p.wake.notify_all();
}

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

}  // namespace

int pool_threads(int threads) {
    const int cores = usable_processors();
    return threads <= 0 || threads > cores ? cores : threads;
}

void pool_run(std::size_t n, int threads, std::size_t chunk, std::size_t min_rows, ChunkWork work,
              void *context, std::size_t least_chunk) {
    if (n == 0) return;
    if (chunk == 0) chunk = n;
    std::size_t t = static_cast<std::size_t>(pool_threads(threads));
    if (min_rows > 0) t = std::min(t, std::max<std::size_t>(1, n / min_rows));
    t = std::min(t, (n + chunk - 1) / chunk);
    if (t <= 1) {
        // The calling thread alone: the pool is not touched.
        for (std::size_t lo = 0; lo < n; lo += chunk) work(context, lo, std::min(n, lo + chunk));
        return;
    }
    Pool &p = pool();
    std::lock_guard<std::mutex> one_call(p.submit);
    // Helpers started now wait for the next call posted, this one (none
    // after the shutdown: the caller then takes every chunk).
    while (!p.stopped && p.helpers->size() + 1 < t) {
        try {
            p.helpers->emplace_back(helper, &p, static_cast<int>(p.helpers->size()),
                                    p.posted.load(std::memory_order_acquire));
        } catch (...) {
            break;  // the others do its share
        }
    }
    Call c;
    c.work = work;
    c.context = context;
    c.n = n;
    c.chunk = chunk;
    c.least = std::min(least_chunk, chunk);
    c.threads = t;
    c.wanted = static_cast<int>(std::min(t - 1, p.helpers->size()));
    if (c.wanted > 0) {
        p.open.store(&c, std::memory_order_seq_cst);
        post(p);
    }
    take_chunks(c);
    // Every chunk is taken: close the call and wait for the helpers still
    // in it (each within one chunk of its end).
    p.open.store(nullptr, std::memory_order_seq_cst);
    while (p.joined.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

void pool_shutdown() {
    Pool &p = pool();
    std::lock_guard<std::mutex> one_call(p.submit);
    p.stopped = true;
    p.stopping.store(true, std::memory_order_release);
    post(p);
    for (std::thread &h : *p.helpers) h.join();
    p.helpers->clear();
}

int pool_helpers() {
    Pool &p = pool();
    std::lock_guard<std::mutex> lock(p.submit);
    return static_cast<int>(p.helpers->size());
}

}  // namespace velkar_py
