# ovik_add_layers(<program> <TestPrefix> <layer>...)
#
# One library per folder of a program's tree (<program>_<layer>), each built on the ones before it
# in the list. A layer's include root holds links to its own folder and those below it only, so an
# include that climbs up does not build. Called from the program's own folder (hub/, app/); the
# folders are included as "<program>/<layer>/file.hpp". Layers without sources are header-only.
#
# With the tests on, one CTest check per pair of neighbouring layers (<TestPrefix>Layers.<below>_
# cannot_include_<above>) proves that a header of the upper layer does not resolve from the lower.
function(ovik_add_layers program test_prefix)
  set(layers ${ARGN})
  set(layers_below)
  set(layer_before)
  foreach(layer IN LISTS layers)
    set(root "${CMAKE_CURRENT_BINARY_DIR}/include_roots/${layer}")
    file(REMOVE_RECURSE "${root}")
    file(MAKE_DIRECTORY "${root}/${program}")
    foreach(dir IN LISTS layers_below ITEMS ${layer})
      file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/${dir}" "${root}/${program}/${dir}" SYMBOLIC)
    endforeach()

    file(GLOB layer_sources CONFIGURE_DEPENDS "${layer}/*.cpp")
    list(FILTER layer_sources EXCLUDE REGEX "_test\\.cpp$")
    if(layer_sources)
      # Static in a release, shared in the test build (BUILD_SHARED_LIBS), where a dozen programs
      # would each carry a copy of the whole program.
      add_library(${program}_${layer} ${layer_sources})
      set(scope PUBLIC)
      target_link_libraries(${program}_${layer} PRIVATE ovik_warnings)
    else()
      add_library(${program}_${layer} INTERFACE)
      set(scope INTERFACE)
    endif()
    # Before the root of any layer linked below, so that this layer's own view is the one it builds with.
    target_include_directories(${program}_${layer} BEFORE ${scope} "${root}" "${CMAKE_CURRENT_BINARY_DIR}/generated")
    if(layer_before)
      target_link_libraries(${program}_${layer} ${scope} ${program}_${layer_before})
    endif()
    list(APPEND layers_below ${layer})
    set(layer_before ${layer})
  endforeach()

  if(OVIK_TESTS)
    set(layer_below)
    foreach(layer IN LISTS layers)
      file(GLOB upper_headers RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${layer}/*.hpp")
      if(layer_below AND upper_headers)
        list(SORT upper_headers)
        list(GET upper_headers 0 upper_header)
        set(probe "${CMAKE_CURRENT_BINARY_DIR}/layer_probes/${layer_below}_includes_${layer}.cpp")
        file(WRITE "${probe}" "#include \"${program}/${upper_header}\"\n")
        set(name ${test_prefix}Layers.${layer_below}_cannot_include_${layer})
        add_test(NAME ${name} COMMAND "${CMAKE_CXX_COMPILER}" -std=c++23 -fsyntax-only
                                      -I "${CMAKE_CURRENT_BINARY_DIR}/include_roots/${layer_below}" "${probe}")
        set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${program}/${upper_header}: No such file or directory")
      endif()
      set(layer_below ${layer})
    endforeach()
  endif()
endfunction()
