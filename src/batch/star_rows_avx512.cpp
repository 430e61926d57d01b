// The batch star places' lanes build for processors with AVX-512: eight
// stars at once, one 512-bit register a value in its thirty-two registers,
// with masks of their own for the choices per lane.  Compiled with that
// instruction set (CMakeLists.txt).
#include "batch/star_rows.h"

VELKAR_STAR_ROWS_BUILD(star_rows_avx512, 8)
