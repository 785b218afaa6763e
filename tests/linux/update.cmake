# The update check over the real libcurl client, against a local HTTPS server
# with a test CA made for the run (node and openssl).
find_package(CURL 7.85 REQUIRED)
add_executable(update_http_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/update_http_test.cpp
  ${PROJECT_SOURCE_DIR}/native/gtk/http_curl.cpp)
target_include_directories(update_http_tests PRIVATE ${PROJECT_SOURCE_DIR}/native/gtk ${PROJECT_SOURCE_DIR}/tests/core ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(update_http_tests PRIVATE krn_core CURL::libcurl ${KRN_GTEST})
add_test(NAME update_http
  COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with_update_server.sh $<TARGET_FILE:update_http_tests>)
set_tests_properties(update_http PROPERTIES TIMEOUT 180)
