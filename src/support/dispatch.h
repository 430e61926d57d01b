// The choice among the builds of a kernel, made once per kernel.  Internal.
//
// A kernel with builds for several instruction sets (support/isa.h) has
// one entry point per build, each in a translation unit compiled for its
// instruction set (the files named *_avx2.cpp and *_avx512.cpp).  Its
// dispatching function keeps the one this processor runs best in a
// static, chosen on the first call:
//
//     static const Fn rows = velkar::support::choose_build(rows_base, rows_avx2, rows_avx512);
//
// Elsewhere than on x86-64 with GCC or Clang there is no choice: the base
// build is taken, and the other entry points are that same build again.
#ifndef VELKAR_SUPPORT_DISPATCH_H
#define VELKAR_SUPPORT_DISPATCH_H

#include "support/isa.h"

namespace velkar {
namespace support {

// The builds, in the order of their instruction sets.
enum class Build { BASE, AVX2, AVX512 };

// The widest build this processor (and its system) runs; asked once.
inline Build best_build() {
#ifdef VELKAR_ISA_DISPATCH
    static const Build best = velkar_detail::cpu_has_avx512() ? Build::AVX512
                              : velkar_detail::cpu_has_avx2() ? Build::AVX2
                                                              : Build::BASE;
    return best;
#else
    return Build::BASE;
#endif
}

// Of a kernel's builds, the one for best_build(); a kernel without an
// AVX-512 build passes none (null) and runs its AVX2 build there.
template <typename Fn>
Fn choose_build(Fn base, Fn avx2, Fn avx512 = nullptr) {
    switch (best_build()) {
        case Build::AVX512:
            return avx512 != nullptr ? avx512 : avx2;
        case Build::AVX2:
            return avx2;
        case Build::BASE:
            break;
    }
    return base;
}

}  // namespace support
}  // namespace velkar

#endif
