add_executable(bench-minimal-webkit ${CMAKE_CURRENT_LIST_DIR}/minimal_webkit.cpp)
target_link_libraries(bench-minimal-webkit PRIVATE PkgConfig::KRN_WEBKIT)
