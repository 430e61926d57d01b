// A counting malloc family for the benchmarks that check that the library
// allocates nothing while it computes.  The executable's definitions take
// the place of the C library's for every object of the process, libvelkar
// included, and hand on to glibc.  Link it into a program once, and only
// into programs that count.
#include <atomic>
#include <cstddef>

#include "bench_support.h"

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}

static std::atomic<long> ALLOCATIONS{0};

extern "C" {
void *malloc(size_t n) {
    ALLOCATIONS.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void *calloc(size_t n, size_t m) {
    ALLOCATIONS.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, m);
}
void *realloc(void *p, size_t n) {
    ALLOCATIONS.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void free(void *p) { __libc_free(p); }
}

long velkar_bench::allocations() { return ALLOCATIONS.load(); }
