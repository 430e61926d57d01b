// The module's own worker threads, kept between calls.
//
// Starting a dozen threads costs about as much as placing tens of thousands
// of stars, and a call of the module places a million stars in a few
// milliseconds; so the module keeps its helpers, started on first need and
// waiting between calls.  A call hands the pool its rows: the calling
// thread and the helpers take contiguous chunks of them in turn, each as
// it finishes its last, until none is left, and the call returns when every
// chunk is done.  The library itself keeps no threads: each chunk is one
// call of a batch entry point on one thread, and rows placed at one date
// are independent of each other, so the results are the same to the bit
// however the rows are shared.
//
// One call runs on the pool at a time; another caller waits for it (the
// chunks never call the pool themselves).  The helpers end at interpreter
// exit (the module registers the shutdown with atexit), and a child process
// made by fork starts with no helpers and its own pool.
#pragma once

#include <cstddef>

namespace velkar_py {

// The function a chunk runs: rows lo to hi - 1.  Must not throw.
typedef void (*ChunkWork)(void *context, std::size_t lo, std::size_t hi);

// The number of threads a call with `threads` asks for (0: one per usable
// processor; k > 0: k, but never more than the usable processors).
int pool_threads(int threads);

// Runs work over rows 0 .. n - 1 in contiguous chunks of `chunk` rows (the
// last one shorter) on at most `threads` threads (as pool_threads), the
// calling thread included; no thread gets fewer than min_rows rows, so
// that small calls stay on the calling thread.  With least_chunk > 0 the
// chunks shrink toward the end, down to least_chunk rows (each about the
// rows left over twice the threads), so that a thread the system slows
// near the end holds the call up for little.  Returns when every chunk is
// done.  Call without the GIL.
void pool_run(std::size_t n, int threads, std::size_t chunk, std::size_t min_rows, ChunkWork work,
              void *context, std::size_t least_chunk = 0);

// Stops and joins the helpers (registered with atexit at import); a later
// pool_run runs on the calling thread alone.
void pool_shutdown();

// The number of helper threads alive now (for the tests).
int pool_helpers();

}  // namespace velkar_py
