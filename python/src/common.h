// Shared pieces of the velkar Python module: the lock that serialises every
// call into the library, array helpers and the ephemeris holder.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "pool.h"
#include "velkar.h"
#include "velkar_almanac.h"
#include "velkar_ephem.h"

namespace py = pybind11;

namespace velkar_py {

// The registered ephemeris image is process-wide, and each Ephemeris moves
// its window as the dates require, so every call into the library from
// this module holds this lock (the library's caches are per thread; the
// batch entry points run their own threads inside one call).  Calls that
// compute many places release the GIL first and take the lock inside, so
// other Python threads keep running.
std::mutex &library_lock();

// The model choice and the celestial-pole offsets of one call of this
// module.  The library's choice is process-wide; the module keeps a
// low-level choice (velkar.lib.set_model and velkar.lib.cel_pole_2006,
// initially the library's IAU 1980 and zero offsets) that the one-by-one
// functions of velkar.lib run under.  A place call sets its own model
// right before it calls the library, with the lock held, and gives the
// low-level choice back when it ends, so that calls with different models
// in one process each get their own model's result.
class ModelScope {
   public:
    // With library_lock() held.  model: VELKAR_MODEL_IAU1980 or
    // VELKAR_MODEL_IAU2006 (checked by the caller).
    explicit ModelScope(int model);
    ~ModelScope();
    ModelScope(const ModelScope &) = delete;
    ModelScope &operator=(const ModelScope &) = delete;

    // Under IAU 2006: sets the offsets dX, dY (arcseconds) of the instant
    // about to be placed; under IAU 1980 leaves every offset as it is.
    void pole(double dx, double dy);
    // A host-library call under IAU 2006 set the offsets itself.
    void offsets_touched() { touched_ = model_ == VELKAR_MODEL_IAU2006; }
    int model() const { return model_; }

   private:
    int model_;
    bool touched_ = false;
    double dx_ = 0.0, dy_ = 0.0;
};

// Checks a model code passed from Python (0 or 1).
void check_model(int model);

// The low-level choice (with library_lock() held).
void set_low_level_model(int model);
int low_level_model();
void set_low_level_pole(double dx, double dy);

using DArray = py::array_t<double, py::array::c_style | py::array::forcecast>;
using SArray = py::array_t<short, py::array::c_style | py::array::forcecast>;

// The threads in_blocks runs n rows on: those the pool gives a call asking
// for `threads` (pool_threads: 0 one per usable processor, never more than
// those), never fewer than min_rows rows a thread.
inline std::size_t block_threads(std::size_t n, int threads, std::size_t min_rows) {
    const std::size_t nt = static_cast<std::size_t>(pool_threads(threads));
    return std::max<std::size_t>(1, std::min(nt, n / std::max<std::size_t>(1, min_rows)));
}

// Blocks per thread of in_blocks on more than one thread: the threads take
// them in turn, so that a thread the system delays (on a loaded machine)
// holds up one short block, not a whole share of the rows.
constexpr std::size_t kBlocksPerThread = 8;

// The rows of a block of in_blocks: all n on one thread; else about
// kBlocksPerThread blocks a thread, none of fewer than min_rows rows.
inline std::size_t block_rows(std::size_t n, int threads, std::size_t min_rows) {
    const std::size_t nt = block_threads(n, threads, min_rows);
    if (nt == 1) return std::max<std::size_t>(1, n);
    const std::size_t rows = (n + nt * kBlocksPerThread - 1) / (nt * kBlocksPerThread);
    return std::max<std::size_t>(std::max<std::size_t>(1, min_rows), rows);
}

// The number of blocks in_blocks cuts n rows into (at least 1), for sizing
// what its blocks report.
inline std::size_t block_count(std::size_t n, int threads, std::size_t min_rows) {
    const std::size_t block = block_rows(n, threads, min_rows);
    return std::max<std::size_t>(1, (n + block - 1) / block);
}

// Runs fn(block, lo, hi) over rows 0 .. n - 1 split in contiguous blocks
// of block_rows rows, numbered in row order, the calling thread and the
// module's kept helper threads (pool.h) taking the blocks in turn; every
// block is done on return.  fn must not throw.  Returns the number of
// blocks.  Call without the GIL.
template <class F>
std::size_t in_blocks(std::size_t n, int threads, std::size_t min_rows, F fn) {
    const std::size_t block = block_rows(n, threads, min_rows);
    const int nt = static_cast<int>(block_threads(n, threads, min_rows));
    struct Blocks {
        F *fn;
        std::size_t block;
        static void run(void *context, std::size_t lo, std::size_t hi) {
            Blocks &b = *static_cast<Blocks *>(context);
            (*b.fn)(lo / b.block, lo, hi);
        }
    } blocks{&fn, block};
    pool_run(n, nt, block, 0, &Blocks::run, &blocks);
    return (n + block - 1) / block;
}

// A one-dimensional array of n doubles (numpy owns it).
inline DArray new_doubles(std::size_t n) { return DArray(static_cast<py::ssize_t>(n)); }
inline SArray new_shorts(std::size_t n) { return SArray(static_cast<py::ssize_t>(n)); }

// Checks that a is one-dimensional with n elements (n == 0: any length) and
// returns its data; name is used in the message.
const double *column(const DArray &a, std::size_t n, const char *name);
// The low parts of two-part TT dates given from Python (None: one double
// a date, null returned), one a row; keep holds the array.
const double *low_parts(const py::object &o, DArray &keep, std::size_t n);

// An opened ephemeris file and the image window the library evaluates.
class Ephemeris {
   public:
    explicit Ephemeris(const std::string &path);
    ~Ephemeris();
    Ephemeris(const Ephemeris &) = delete;
    Ephemeris &operator=(const Ephemeris &) = delete;

    const velkar_ephem_info &info() const { return info_; }
    const std::string &path() const { return path_; }

    // With the library lock held: registers an image window that holds the
    // TDB dates jd - 1 to jd + 1 (cut to the file's span), building a new
    // window when the current one does not.  Returns false (nothing
    // registered) when jd is outside the file's span or the file cannot
    // deliver; msg then says why.
    bool use_date(double jd, std::string *msg = nullptr);

    // True when the registered window holds jd - 1 to jd + 1 (cut to the
    // span), so that use_date(jd) would not rebuild it.
    bool serves(double jd) const;

    // True when jd lies inside the file's span.
    bool covers(double jd) const { return jd >= info_.start_jd && jd <= info_.end_jd; }

    // For a host-library call that registers windows itself through the
    // loader (with the library lock held): claim() before it, and
    // after_external_use(ok) after it (a failed call may leave the image
    // half rebuilt, so it is rebuilt on next use).
    void claim();
    void after_external_use(bool ok);
    velkar_ephem *handle() { return eph_; }
    JPLEphemType *image() { return image_; }

   private:
    bool window_holds(double jd) const;
    velkar_ephem *eph_ = nullptr;
    JPLEphemType *image_ = nullptr;
    velkar_ephem_info info_{};
    std::string path_;
    bool built_ = false;
};

// Registers bindings (one function per source file).
void bind_places(py::module_ &m);
void bind_lib(py::module_ &m);
void bind_almanac(py::module_ &m);
void bind_names(py::module_ &m);
void bind_minor(py::module_ &m);

// A site tuple (latitude, longitude, height, temperature, pressure) as the
// library's record; ValueError for another length.
site_info site_from(const py::object &s);
// The instant the almanac's places need at TT date tt (TT - UT1 dt, 0 when
// not finite; celestial-pole offsets dx, dy; low what the double tt drops
// of a two-part date): TT and TDB taken alike.
velkar_instant almanac_instant(double tt, double dt, double dx, double dy, double low = 0.0);

}  // namespace velkar_py
