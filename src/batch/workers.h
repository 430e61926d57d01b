// Rows of a batch shared among threads.  Internal to the library.
//
// The rows are cut into contiguous blocks, a few per thread and shorter
// toward the end; the calling thread and the pool's helper threads take
// the blocks in turn as each finishes its last (so that a thread the
// system delays holds up no more than one block, and near the end a short
// one).  The calling thread always takes the first block,
// before any other.
//
// The helpers are kept between calls: starting a dozen threads costs
// about as much as placing tens of thousands of stars, and on a loaded
// machine a thread just started may wait long for a processor.  They are
// started on a call's first need of them (the only time the pool
// allocates), wait on a condition variable between calls, and are stopped
// and joined when the library is unloaded or the process exits.  A child
// made by fork has only the thread that forked: its pool starts empty.
// One call runs on the pool at a time; a call from another thread in the
// meantime waits for it.  A helper comes to a block with whatever its
// caches hold from earlier calls: work that depends on them empties them
// first (the planet blocks do).  Should a helper fail to start, the others
// do its share.
#ifndef VELKAR_BATCH_WORKERS_H
#define VELKAR_BATCH_WORKERS_H

#include <cstddef>

namespace velkar_batch {

// The most threads a batch call runs on, the calling thread included, and
// the most blocks it cuts the rows into.
constexpr int MAX_THREADS = 256;
constexpr int MAX_BLOCKS = 1024;

// The number of processors this process may run on (at least 1).
int usable_processors();

// The number of threads for n rows with the caller's request (0: every
// usable processor; k > 0: at most k), with no thread given fewer than
// min_rows rows.
int threads_for(size_t n, int requested, size_t min_rows);

// Calls work(context, block, begin, end) for contiguous blocks covering
// [0, n), numbered from 0 in row order (block < MAX_BLOCKS), on `threads`
// threads; blocks of at least min_rows rows where n allows.  boundary(i),
// when given, says whether a block may begin at row i (i > 0); a block's
// end moves forward to the next row that may begin one.  Returns when
// every block is done.
typedef void (*BlockWork)(void *context, int block, size_t begin, size_t end);
typedef bool (*BlockBoundary)(const void *context, size_t row);
void run_blocks(size_t n, int threads, size_t min_rows, BlockWork work, void *context,
                BlockBoundary boundary = nullptr);

// The number of helper threads the pool holds now (for the tests).
int pool_helpers();

// Rows that each end with a status, on the pool: row(k) computes row k
// and returns its status, which goes to status[k] (status may be null).
// The threads from the caller's request with no thread given fewer than
// min_rows_per_thread rows, blocks of at least min_rows_per_block.
// Returns 0, or the status of the first row that failed.
template <class Row>
struct StatusRows {
    const Row *row;
    short *status;
    short first_failure[MAX_BLOCKS];  // per block, 0 when none

    static void block(void *context, int block, size_t begin, size_t end) {
        StatusRows &j = *static_cast<StatusRows *>(context);
        short first = 0;
        for (size_t k = begin; k < end; ++k) {
            const short s = (*j.row)(k);
            if (j.status != nullptr) j.status[k] = s;
            if (first == 0) first = s;
        }
        j.first_failure[block] = first;
    }
};

template <class Row>
short run_status_rows(size_t n, int threads, size_t min_rows_per_thread, size_t min_rows_per_block,
                      short *status, const Row &row) {
    StatusRows<Row> job{&row, status, {}};
    run_blocks(n, threads_for(n, threads, min_rows_per_thread), min_rows_per_block,
               StatusRows<Row>::block, &job);
    for (short f : job.first_failure)
        if (f != 0) return f;
    return 0;
}

}  // namespace velkar_batch

#endif
