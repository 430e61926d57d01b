// Two builds of the hottest kernels: one for any x86-64 processor and one
// for processors with AVX2, chosen at run time (and for the batch star
// places and the four-date nutation series a third, for processors with
// AVX-512).  Internal.
//
// The AVX2 build is the same source compiled with the wider instruction
// set (three-operand forms, broadcasts from memory, 256-bit registers
// where the compiler finds them).  It gives the same numbers to the last
// bit: the library is compiled without fused multiply-add contraction and
// without reassociation, so every operation rounds as in the baseline
// build; the tests compare the two builds.
//
// A kernel is written once as an always-inlined body, with everything it
// calls always inlined too, so that each build compiles all of it; a thin
// entry point picks the build (support/dispatch.h).  Where a kernel's
// builds live in units of their own (NAME.cpp for the baseline,
// NAME_avx2.cpp and NAME_avx512.cpp compiled with their instruction sets,
// see CMakeLists.txt), the body sits in a header with internal linkage, and
// a wider unit defines no function of vague linkage (an inline function or
// template instance of external linkage): the linker keeps one copy of
// each for the whole library and could keep the wide one, which the
// baseline build would then run on any processor (isa_units_check
// checks the objects).  Elsewhere (other processors, other compilers) there is one
// build and no choice.
#ifndef VELKAR_SUPPORT_ISA_H
#define VELKAR_SUPPORT_ISA_H

#define VELKAR_ALWAYS_INLINE __attribute__((always_inline)) inline

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELKAR_ISA_DISPATCH 1
// AVX-512 with the 64-bit lane masks (DQ) and the 256-bit forms of its
// instructions (VL), as every processor that has AVX-512 at all has them.
// The list is written only here: CMakeLists.txt reads it from this line
// for the flags of the *_avx512.cpp units.
#define VELKAR_AVX512_FEATURES "avx2,avx512f,avx512dq,avx512vl"

namespace velkar_detail {

// Whether this processor runs AVX2 instructions; asked once.
inline bool cpu_has_avx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// Whether this processor (and the system, which must save the wider
// registers) runs the AVX-512 instructions above; asked once.
inline bool cpu_has_avx512() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    }();
    return has;
}

}  // namespace velkar_detail
#endif

#endif
