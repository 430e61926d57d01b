// The AVX2 build of the ephemeris fast paths: this unit alone is compiled
// with the AVX2 instruction set (see CMakeLists.txt); elsewhere than on
// x86-64 it compiles as the base build.
#include "ephemeris/fast_path_builds.h"
#include "ephemeris/fast_path_kernels.h"

VELKAR_FAST_PATH_BUILDS(avx2)
