// The batch star places' lanes build for processors with AVX2: four stars at
// once, one 256-bit register a value (the per-star arithmetic already fills
// its sixteen registers; with eight lanes it spills to memory and runs
// slower).  Compiled with that instruction set (CMakeLists.txt).
#include "batch/star_rows.h"

VELKAR_STAR_ROWS_BUILD(star_rows_avx2, 4)
