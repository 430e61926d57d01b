#!/bin/sh
# The units of the wider instruction-set builds (*_avx2, *_avx512) must
# define no function of vague linkage (an inline function or template
# instance of external linkage): the linker keeps one copy of each such
# function for the whole library and may keep the wide one, which the
# baseline build would then run on a processor without those instructions.
# Arguments: the library's object files (the others are skipped).
status=0
checked=0
for obj in "$@"; do
  case "$obj" in
    *_avx2.cpp.o | *_avx512.cpp.o) ;;
    *) continue ;;
  esac
  checked=$((checked + 1))
  # Weak (W, V) and unique (u) definitions, less the exception-handling
  # personality reference and the sanitizers' own.
  shared=$(nm -C --defined-only "$obj" | awk '$2 ~ /^[WVu]$/' |
    grep -v -e 'DW\.ref\.__gxx_personality' -e '__asan' -e '__ubsan' -e '__tsan' -e '__sanitizer')
  if [ -n "$shared" ]; then
    echo "$obj defines functions of vague linkage:"
    echo "$shared"
    status=1
  fi
done
echo "$checked wider-build units checked"
exit $status
