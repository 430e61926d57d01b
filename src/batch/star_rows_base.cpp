// The batch star places' lanes build for any processor: four stars at once
// (on x86-64 the compiler splits each 256-bit operation in two).
#include "batch/star_rows.h"

VELKAR_STAR_ROWS_BUILD(star_rows_base, 4)
