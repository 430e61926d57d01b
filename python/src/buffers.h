// Output arrays whose memory is kept for the next call.
//
// A call that places a million stars on every core writes its 18 MB of
// results in a few milliseconds; on fresh memory the system's page faults
// (taken by all the threads at once, and serialised in the kernel) cost
// more than the places themselves.  So the large output arrays of the star
// places come from a small cache: when numpy frees such an array, its
// memory (already mapped) is kept for a later array of the same size,
// instead of being given back to the system.  The cache holds at most
// kMaxKeptBytes; arrays smaller than kMinCachedBytes are numpy's own.
// Every element of such an array is written by the call that returns it.
//
// Taken and given back with the GIL held (numpy frees an array's memory
// under the GIL), which is the cache's only lock.
#pragma once

#include <cstddef>

#include "common.h"

namespace velkar_py {

constexpr std::size_t kMinCachedBytes = std::size_t{128} << 10;
constexpr std::size_t kMaxKeptBytes = std::size_t{256} << 20;

// A one-dimensional array of n elements (uninitialised), from the cache
// when n * sizeof(T) is at least kMinCachedBytes.  With the GIL held.
DArray kept_doubles(std::size_t n);
SArray kept_shorts(std::size_t n);

// Gives the kept memory back to the system (at interpreter exit); arrays
// alive then free their memory when they go.  With the GIL held.
void release_kept_buffers();

// Bytes kept now (for the tests).
std::size_t kept_bytes();

}  // namespace velkar_py
