// The choice among a kernel's instruction-set builds, made once.  Internal.
//
// A kernel with several builds (see isa.h) has one entry point per build,
// NAME_base, NAME_avx2 and, for some, NAME_avx512, each in a translation
// unit compiled for its instruction set.  Its public entry point keeps one
// function pointer, set at its first call to the widest build this
// processor runs, and calls through it:
//
//     short body_position(double tdb, ...) {
//         static const auto build = VELKAR_PICK_BUILD(isa::body_position);
//         return build(tdb, ...);
//     }
//
// Where there is no choice (other processors, other compilers, or a build
// that does not compile the wider units with their instruction sets: see
// VELKAR_ISA_UNITS in isa.h) the macros name the baseline build alone, and
// the wider builds are not compiled.
#ifndef VELKAR_SUPPORT_DISPATCH_H
#define VELKAR_SUPPORT_DISPATCH_H

#include "support/isa.h"

namespace velkar::dispatch {

// The widest of the builds given that this processor runs; a null build
// stands for one the kernel does not have.
template <class Fn>
Fn pick(Fn base, Fn avx2, Fn avx512 = nullptr) {
#ifdef VELKAR_ISA_DISPATCH
    if (avx512 != nullptr && velkar_detail::cpu_has_avx512()) return avx512;
    if (avx2 != nullptr && velkar_detail::cpu_has_avx2()) return avx2;
#else
    (void)avx2;
    (void)avx512;
#endif
    return base;
}

}  // namespace velkar::dispatch

#ifdef VELKAR_ISA_UNITS
// The build of kernel NAME (NAME_base or NAME_avx2) for this processor.
#define VELKAR_PICK_BUILD(NAME) ::velkar::dispatch::pick(NAME##_base, NAME##_avx2)
// The same among NAME_base, NAME_avx2 and NAME_avx512.
#define VELKAR_PICK_BUILD3(NAME) ::velkar::dispatch::pick(NAME##_base, NAME##_avx2, NAME##_avx512)
#else
#define VELKAR_PICK_BUILD(NAME) (NAME##_base)
#define VELKAR_PICK_BUILD3(NAME) (NAME##_base)
#endif

#endif
