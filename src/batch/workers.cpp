// Rows of a batch shared among threads started for the call.  Every block
// other than the first begins where the caller's boundary allows, so it
// does not matter which thread takes it.
#include "batch/workers.h"

#include <atomic>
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
    size_t blocks = static_cast<size_t>(threads) * BLOCKS_PER_THREAD;
    if (min_rows > 0 && n / min_rows < blocks) blocks = n / min_rows;
    if (blocks > static_cast<size_t>(MAX_BLOCKS)) blocks = MAX_BLOCKS;
    if (blocks < static_cast<size_t>(threads)) blocks = static_cast<size_t>(threads);
    if (blocks > n) blocks = n;
    s.blocks = static_cast<int>(blocks);
    // Even shares, each end moved forward to a row that may begin a block.
    s.edge[0] = 0;
    for (size_t k = 1; k < blocks; ++k) {
        size_t e = n / blocks * k + (n % blocks) * k / blocks;
        if (e < s.edge[k - 1]) e = s.edge[k - 1];
        if (boundary != nullptr)
            while (e < n && e > 0 && !boundary(context, e)) ++e;
        s.edge[k] = e;
    }
    s.edge[blocks] = n;

    // std::thread objects live in raw storage on the stack: no allocation
    // beyond what starting a thread itself takes.
    alignas(std::thread) unsigned char storage[MAX_THREADS * sizeof(std::thread)];
    std::thread *helpers = reinterpret_cast<std::thread *>(storage);
    bool started[MAX_THREADS] = {};
    for (int k = 1; k < threads; ++k) {
        try {
            new (&helpers[k]) std::thread(take_blocks, &s);
            started[k] = true;
        } catch (...) {
            started[k] = false;
        }
    }
    // The first block is the calling thread's: it goes on from the caller's
    // own caches, as the one-at-a-time functions would.
    if (s.edge[1] > 0) work(context, 0, 0, s.edge[1]);
    take_blocks(&s);
    for (int k = 1; k < threads; ++k)
        if (started[k]) {
            helpers[k].join();
            helpers[k].~thread();
        }
}

}  // namespace velkar_batch
