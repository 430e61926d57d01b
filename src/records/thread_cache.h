// Storage of the library's caches: one copy per thread.  Internal.
//
// Every cache of the library (the Chebyshev terms, the Earth state, the
// nutation series, the places' rotations and observer pieces) is kept per
// thread, so that threads computing at once never share a mutable
// variable and each gets exactly the numbers it would get alone.  Only the
// registered image and the celestial-pole offsets are process-wide.
//
// Access cost: in a shared library a thread-local variable is reached
// through the dynamic linker's TLS lookup.  The library is built with TLS
// descriptors where the compiler offers them (see CMakeLists.txt), so that
// when the library's block sits in the static TLS area, as it does for a
// library linked at start-up, the lookup is a load and an addition.
#ifndef VELKAR_RECORDS_THREAD_CACHE_H
#define VELKAR_RECORDS_THREAD_CACHE_H

#define VELKAR_THREAD_CACHE thread_local

#endif
