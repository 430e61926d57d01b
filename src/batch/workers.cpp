// Rows of a batch shared among threads started for the call.
#include "batch/workers.h"

#include <new>
#include <thread>

#if defined(__linux__)
#include <sched.h>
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
    int t = requested == 0 ? usable_processors() : requested;
    if (t > MAX_THREADS) t = MAX_THREADS;
    if (t < 1) t = 1;
    const size_t by_rows = min_rows > 0 ? n / min_rows : n;
    if (by_rows < static_cast<size_t>(t)) t = by_rows < 1 ? 1 : static_cast<int>(by_rows);
    return t;
}

void run_blocks(size_t n, int threads, BlockWork work, void *context, BlockBoundary boundary) {
    if (threads <= 1 || n < 2) {
        if (n > 0) work(context, 0, 0, n);
        return;
    }
    // Block edges: even shares, each end moved forward to a row that may
    // begin a block.
    size_t edge[MAX_THREADS + 1];
    edge[0] = 0;
    for (int k = 1; k < threads; ++k) {
        size_t e = n / threads * k + (n % threads) * k / threads;
        if (e < edge[k - 1]) e = edge[k - 1];
        if (boundary != nullptr)
            while (e < n && e > 0 && !boundary(context, e)) ++e;
        edge[k] = e;
    }
    edge[threads] = n;

    // std::thread objects live in raw storage on the stack: no allocation
    // beyond what starting a thread itself takes.
    alignas(std::thread) unsigned char storage[MAX_THREADS * sizeof(std::thread)];
    std::thread *helpers = reinterpret_cast<std::thread *>(storage);
    bool started[MAX_THREADS] = {};
    for (int k = 1; k < threads; ++k) {
        if (edge[k] == edge[k + 1]) continue;
        try {
            new (&helpers[k]) std::thread(work, context, k, edge[k], edge[k + 1]);
            started[k] = true;
        } catch (...) {
            started[k] = false;
        }
    }
    if (edge[1] > 0) work(context, 0, 0, edge[1]);
    for (int k = 1; k < threads; ++k) {
        if (edge[k] == edge[k + 1]) continue;
        if (started[k]) {
            helpers[k].join();
            helpers[k].~thread();
        } else {
            work(context, k, edge[k], edge[k + 1]);
        }
    }
}

}  // namespace velkar_batch
