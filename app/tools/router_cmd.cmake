# router-cmd NAME '<json args>': runs one router command as the dispatcher would and prints its
# answer ({"ok":<answer>}) or its error ({"err":"<sentence>"}) on one line.
add_executable(router-cmd "${CMAKE_CURRENT_LIST_DIR}/router_cmd.cpp")
target_link_libraries(router-cmd PRIVATE app_router_ssh ovik_warnings)
if(TARGET app_router_ssh_tests)
  add_dependencies(app_router_ssh_tests router-cmd)
endif()
