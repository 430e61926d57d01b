// Storage of the library's caches: one copy per thread.  Internal.
//
// Every cache of the library (the Chebyshev terms, the Earth state, the
// nutation series, the places' rotations and observer pieces, the modern
// models' angles of the last date) is kept per thread, so that threads
// computing at once never share a mutable variable and each gets exactly
// the numbers it would get alone.  Only the registered image, the model
// choice and the two sets of celestial-pole offsets are process-wide (and
// atomic, read at every call).
//
// Access cost: in a shared library a thread-local variable is reached
// through the dynamic linker's TLS lookup.  The library is built with TLS
// descriptors where the compiler offers them (see CMakeLists.txt), so that
// when the library's block sits in the static TLS area, as it does for a
// library linked at start-up, the lookup is a load and an addition.
//
// The compiler treats a descriptor lookup as a call that keeps every
// register.  When the library was loaded with dlopen, a thread's first
// lookup takes the dynamic linker's slow path, which some C libraries
// (glibc before 2.40 on x86-64) run without keeping the vector registers:
// floating-point values live across the lookup would be lost (the first
// call of a thread would compute with a wrong date).  Each cache is
// therefore reached only through an accessor of its own that is never
// inlined and never analysed across calls: its callers assume an ordinary
// call, which keeps nothing in the vector registers, and inside it no
// floating-point value is live.
#ifndef VELKAR_SUPPORT_THREAD_CACHE_H
#define VELKAR_SUPPORT_THREAD_CACHE_H

#if defined(__clang__)
#define VELKAR_CACHE_ACCESSOR __attribute__((noinline))
#elif defined(__GNUC__)
#define VELKAR_CACHE_ACCESSOR __attribute__((noinline, noipa))
#else
#define VELKAR_CACHE_ACCESSOR
#endif

// Defines the calling thread's copy of a cache of type TYPE and the
// accessor ACCESSOR() that returns it (at namespace scope, inside an
// unnamed namespace).
#define VELKAR_THREAD_CACHE(TYPE, ACCESSOR) \
    thread_local TYPE ACCESSOR##_storage;   \
    VELKAR_CACHE_ACCESSOR TYPE &ACCESSOR() { return ACCESSOR##_storage; }

#endif
