# ccache with paths relative to the checkout, so that a fresh clone elsewhere hits the same cache
# (the Makefile exports CCACHE_BASEDIR and CCACHE_NOHASHDIR).
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()
