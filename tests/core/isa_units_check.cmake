# The units compiled for one instruction set (*_avx2.cpp, *_avx512.cpp)
# must define nothing but their own entry points.  A weak definition there
# (an inline function or template instance that was not inlined) is shared
# with the other units by the linker, which keeps one copy: if it keeps the
# AVX2 one, code for any processor calls AVX2 instructions and stops with
# an illegal instruction on a processor without them.
#   cmake -DNM=nm -DOBJECTS="a.o|b.o|..." -P isa_units_check.cmake
string(REPLACE "|" ";" OBJECTS "${OBJECTS}")
set(checked 0)
foreach(obj ${OBJECTS})
  if(NOT obj MATCHES "_avx(2|512)\\.cpp\\.o(bj)?$")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  execute_process(COMMAND ${NM} --defined-only -C ${obj}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${obj}")
  endif()
  # (DW.ref.__gxx_personality_v0, the pointer to the C++ unwinder's
  # routine, is the same data in every unit.)
  string(REGEX REPLACE "[^\n]* DW\\.ref\\.[^\n]*" "" symbols "${symbols}")
  string(REGEX MATCHALL "(^|\n)[0-9a-fA-F]* *[WVu] [^\n]*" shared "${symbols}")
  if(shared)
    message(SEND_ERROR "${obj} defines symbols the linker shares with other units:${shared}")
  endif()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no *_avx2 or *_avx512 unit among the library's objects")
endif()
message(STATUS "${checked} instruction-set units define only their entry points")
