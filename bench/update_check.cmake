add_executable(bench-update-check ${CMAKE_CURRENT_LIST_DIR}/update_check.cpp)
target_link_libraries(bench-update-check PRIVATE krn_gtk)
