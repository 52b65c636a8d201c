# Our own code builds warning-free; library headers come in as system includes.
# Warnings are errors only in our own CI build (make test): g++ 12 warns falsely at -O2/-O3
# (-Wrestrict, -Wmaybe-uninitialized), and a plain build must not fail on that.
option(OVIK_WERROR "Treat warnings as errors" OFF)
add_library(ovik_warnings INTERFACE)
target_compile_options(ovik_warnings INTERFACE -Wall -Wextra $<$<BOOL:${OVIK_WERROR}>:-Werror>
  # g++ 12 pairs Asio's coroutine frame allocation with the frame's own operator delete, which
  # frees it correctly, and warns falsely once both are inlined.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>)
