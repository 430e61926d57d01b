// The module's worker threads: helpers that wait on a condition variable
// between calls and take chunks of a call's rows from a shared counter.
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

struct Pool {
    std::mutex submit;  // held by the call that runs on the pool
    std::mutex m;       // guards everything below but `next`
    std::condition_variable wake, done;
    // Never destroyed: helpers still waiting when the process ends without
    // the shutdown (no interpreter exit) end with it.
    std::vector<std::thread> *helpers = new std::vector<std::thread>;
    bool stopping = false;  // the helpers are to end
    bool stopped = false;   // after the shutdown: calls run on the caller
    unsigned long job = 0;  // count of calls posted
    int wanted = 0;         // helpers that take part in the call posted
    int running = 0;        // of those, the ones not yet done
    ChunkWork work = nullptr;
    void *context = nullptr;
    std::size_t n = 0, chunk = 1;
    std::atomic<std::size_t> next{0};  // first row not yet taken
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
// behind, unjoined, and the locks and condition variables, which the
// parent's helpers were waiting on, are made anew).
void before_fork() { pool().submit.lock(); }

void after_fork_in_parent() { pool().submit.unlock(); }

void after_fork_in_child() {
    Pool &p = pool();
    new (&p.submit) std::mutex;
    new (&p.m) std::mutex;
    new (&p.wake) std::condition_variable;
    new (&p.done) std::condition_variable;
    p.helpers = new std::vector<std::thread>;
    p.stopping = false;
    p.job = 0;
    p.wanted = p.running = 0;
}

void take_chunks(Pool &p) {
    for (;;) {
        const std::size_t lo = p.next.fetch_add(p.chunk, std::memory_order_relaxed);
        if (lo >= p.n) return;
        p.work(p.context, lo, std::min(p.n, lo + p.chunk));
    }
}

void helper(Pool *p, int index, unsigned long seen) {
    std::unique_lock<std::mutex> lock(p->m);
    for (;;) {
        p->wake.wait(lock, [&] { return p->stopping || p->job != seen; });
        if (p->stopping) return;
        seen = p->job;
        if (index >= p->wanted) continue;
        lock.unlock();
        take_chunks(*p);
        lock.lock();
        if (--p->running == 0) p->done.notify_one();
    }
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
              void *context) {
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
    int helpers = 0;
    {
        std::lock_guard<std::mutex> lock(p.m);
        // Helpers started now wait for the next call posted, this one
        // (none after the shutdown: the caller then takes every chunk).
        while (!p.stopped && p.helpers->size() + 1 < t) {
            try {
                p.helpers->emplace_back(helper, &p, static_cast<int>(p.helpers->size()), p.job);
            } catch (...) {
                break;  // the others do its share
            }
        }
        helpers = static_cast<int>(std::min(t - 1, p.helpers->size()));
        p.work = work;
        p.context = context;
        p.n = n;
        p.chunk = chunk;
        p.next.store(0, std::memory_order_relaxed);
        p.wanted = p.running = helpers;
        ++p.job;
    }
    if (helpers > 0) p.wake.notify_all();
    take_chunks(p);
    std::unique_lock<std::mutex> lock(p.m);
    p.done.wait(lock, [&] { return p.running == 0; });
}

void pool_shutdown() {
    Pool &p = pool();
    std::lock_guard<std::mutex> one_call(p.submit);
    {
        std::lock_guard<std::mutex> lock(p.m);
        p.stopping = true;
        p.stopped = true;
    }
    p.wake.notify_all();
    for (std::thread &h : *p.helpers) h.join();
    p.helpers->clear();
}

int pool_helpers() {
    Pool &p = pool();
    std::lock_guard<std::mutex> lock(p.m);
    return static_cast<int>(p.helpers->size());
}

}  // namespace velkar_py
