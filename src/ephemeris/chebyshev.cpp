// The calling thread's Chebyshev term caches.
#include "ephemeris/chebyshev.h"

namespace velkar::ephemeris {

namespace {
thread_local TermCache term_cache_storage;
}

VELKAR_CACHE_ACCESSOR TermCache &term_cache() { return term_cache_storage; }

}  // namespace velkar::ephemeris
