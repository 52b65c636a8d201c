# app-cmd: one native command through the app's dispatcher, its answer and events on standard output.
add_executable(app-cmd "${CMAKE_CURRENT_LIST_DIR}/app_cmd.cpp")
target_link_libraries(app-cmd PRIVATE app_native ovik_warnings)
ovik_add_tests(app_cmd_tests SOURCES "${CMAKE_CURRENT_LIST_DIR}/app_cmd_test.cpp" LIBS app_base DEPENDS app-cmd)
