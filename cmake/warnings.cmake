# Our own code builds warning-free; library headers come in as system includes.
add_library(ovik_warnings INTERFACE)
target_compile_options(ovik_warnings INTERFACE -Wall -Wextra -Werror)
