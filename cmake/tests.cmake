# ovik_add_tests(<name> SOURCES ... LIBS ...)
# Every test binary runs inside a fresh network namespace of its own (scripts/netns-run), so no
# test can reach the machine's network and each may bind any port it likes.
set(OVIK_NETNS_RUN "${PROJECT_SOURCE_DIR}/scripts/netns-run")

function(ovik_add_tests name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} ovik_testing GTest::gtest GTest::gmock GTest::gtest_main
                                        ovik_warnings)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${OVIK_NETNS_RUN}")
  if(arg_DEPENDS)
    add_dependencies(${name} ${arg_DEPENDS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
