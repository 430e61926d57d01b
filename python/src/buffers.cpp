// The cache of output memory: blocks with a small header that records
// their size, handed to numpy through a capsule that gives the block back
// when the array goes.
#include "buffers.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace velkar_py {

namespace {

// The header before an array's elements: the block's size, and room that
// keeps the elements 64-byte aligned.
constexpr std::size_t kHeader = 64;

struct Cache {
    std::vector<void *> blocks;  // free blocks, the most recently given last
    std::size_t held = 0;
    bool closed = false;  // after release_kept_buffers: blocks are freed on return
};

// Never destroyed: arrays may go after the module's static objects.
Cache &cache() {
    static Cache *c = new Cache;
    return *c;
}

std::size_t &size_of(void *block) { return *static_cast<std::size_t *>(block); }

void *take(std::size_t bytes) {
    Cache &c = cache();
    for (std::size_t i = c.blocks.size(); i-- > 0;) {
        void *b = c.blocks[i];
        if (size_of(b) == bytes) {
            c.blocks.erase(c.blocks.begin() + static_cast<std::ptrdiff_t>(i));
            c.held -= bytes;
            return b;
        }
    }
    void *b = std::aligned_alloc(64, kHeader + (bytes + 63) / 64 * 64);
    if (b == nullptr) throw std::bad_alloc();
    size_of(b) = bytes;
    return b;
}

void give(void *data) {
    void *b = static_cast<char *>(data) - kHeader;
    const std::size_t bytes = size_of(b);
    Cache &c = cache();
    if (c.closed || bytes > kMaxKeptBytes) {
        std::free(b);
        return;
    }
    // The oldest blocks make room.
    while (!c.blocks.empty() && c.held + bytes > kMaxKeptBytes) {
        c.held -= size_of(c.blocks.front());
        std::free(c.blocks.front());
        c.blocks.erase(c.blocks.begin());
    }
    c.blocks.push_back(b);
    c.held += bytes;
}

template <class A, class T>
A kept_array(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMinCachedBytes) return A(static_cast<py::ssize_t>(n));
    void *b = take(bytes);
    T *data = reinterpret_cast<T *>(static_cast<char *>(b) + kHeader);
    py::capsule owner(data, [](void *p) { give(p); });
    return A({static_cast<py::ssize_t>(n)}, {static_cast<py::ssize_t>(sizeof(T))}, data, owner);
}

}  // namespace

DArray kept_doubles(std::size_t n) { return kept_array<DArray, double>(n); }
SArray kept_shorts(std::size_t n) { return kept_array<SArray, short>(n); }

void release_kept_buffers() {
    Cache &c = cache();
    for (void *b : c.blocks) std::free(b);
    c.blocks.clear();
    c.held = 0;
    c.closed = true;
}

std::size_t kept_bytes() { return cache().held; }

}  // namespace velkar_py
