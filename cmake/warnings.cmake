# Our own code builds warning-free; library headers come in as system includes.
add_library(ovik_warnings INTERFACE)
target_compile_options(ovik_warnings INTERFACE -Wall -Wextra -Werror
  # g++ 12 pairs Asio's coroutine frame allocation with the frame's own operator delete, which
  # frees it correctly, and warns falsely once both are inlined.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>)
