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

# ovik_batch_sources(<name> <out-var> <source>...)
# A test program's files compile eight to a translation unit: each file parses the same GoogleTest,
# JSON and Asio headers and instantiates the same templates, which a batch does once (four of the
# hub's test files took 48 s of CPU together against 102 s apart). The batches name their files relative to the
# checkout, found through the include path, so that they read the same in every clone and hit the
# same compiler cache (CMake's own unity build writes absolute paths). The files stay in the target,
# as headers, for editors. A file whose helpers' names would clash with another's in its batch keeps
# them in a namespace named after the file.
set(OVIK_TEST_BATCH_SIZE 8 CACHE STRING "Test files compiled together in one translation unit (1: each alone)")
function(ovik_batch_sources name out_var)
  if(OVIK_TEST_BATCH_SIZE LESS_EQUAL 1)
    set(${out_var} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(batches)
  set(text "")
  set(count 0)
  set(index 0)
  foreach(source IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
    set_source_files_properties("${source}" PROPERTIES HEADER_FILE_ONLY ON)
    string(APPEND text "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL OVIK_TEST_BATCH_SIZE)
      set(batch "${CMAKE_CURRENT_BINARY_DIR}/test_batches/${name}_${index}.cpp")
      file(CONFIGURE OUTPUT "${batch}" CONTENT "${text}" @ONLY)
      list(APPEND batches "${batch}")
      set(text "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  if(count GREATER 0)
    set(batch "${CMAKE_CURRENT_BINARY_DIR}/test_batches/${name}_${index}.cpp")
    file(CONFIGURE OUTPUT "${batch}" CONTENT "${text}" @ONLY)
    list(APPEND batches "${batch}")
  endif()
  # GCC takes every included file for a header and warns when a type of its own (a test's lambda)
  # reaches a template; a test file is included by its batch alone, so that cannot break the ODR.
  set_source_files_properties(${batches} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  set(${out_var} ${ARGN} ${batches} PARENT_SCOPE)
endfunction()

function(ovik_add_tests name)
  cmake_parse_arguments(arg "" "RUNNER" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT arg_RUNNER)
    set(arg_RUNNER "${OVIK_NETNS_RUN}")
  endif()
  ovik_batch_sources(${name} sources ${arg_SOURCES})
  add_executable(${name} ${sources})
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
