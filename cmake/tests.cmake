# ovik_add_tests(<name> SOURCES ... LIBS ... [RUNNER <program>])
# Every test binary runs inside a fresh network namespace of its own (scripts/netns-run), so no
# test can reach the machine's network and each may bind any port it likes. A RUNNER (one program,
# which itself ends in netns-run) takes its place, for tests that need more around them.
set(OVIK_NETNS_RUN "${PROJECT_SOURCE_DIR}/scripts/netns-run")

# Code that only the tests run compiles without optimisation in the sanitizer build (Debug), where
# the product's own libraries and programs keep -O1: under the sanitizers a test file took 60% more
# CPU to compile at -O1 than at -O0, and the tests spend their time waiting on the product's
# processes and sockets, not in their own code. The sanitizers stay on everywhere.
add_library(ovik_test_code_flags INTERFACE)
target_compile_options(ovik_test_code_flags INTERFACE $<$<CONFIG:Debug>:-O0>)

function(ovik_add_tests name)
  cmake_parse_arguments(arg "" "RUNNER" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT arg_RUNNER)
    set(arg_RUNNER "${OVIK_NETNS_RUN}")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} ovik_testing GTest::gtest GTest::gmock GTest::gtest_main
                                        ovik_warnings ovik_test_code_flags)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${arg_RUNNER}")
  if(arg_DEPENDS)
    add_dependencies(${name} ${arg_DEPENDS})
  endif()
  # Listing a test program's tests runs it once at build time; on a machine whose every core is
  # busy an AddressSanitizer program can take over a minute just to start.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 600 PROPERTIES TIMEOUT 300)
endfunction()
