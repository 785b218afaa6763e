# The Windows launcher under Wine: a recorder of ours as ComSpec proves the
# program/command-line split, and Wine's own cmd.exe runs both shapes with
# harmless commands. The wrapper gives the run its own prefix and a timeout.
add_executable(launch_recorder ${CMAKE_CURRENT_SOURCE_DIR}/launch_recorder.cpp)
target_compile_definitions(launch_recorder PRIVATE UNICODE _UNICODE)

add_executable(launch_win32_tests ${CMAKE_CURRENT_SOURCE_DIR}/launch_win32_test.cpp)
target_include_directories(launch_win32_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/core)
target_link_libraries(launch_win32_tests PRIVATE krn_win32 ${KRN_GTEST})

add_test(NAME launch_win32_wine
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/launcher_wine.sh
                 $<TARGET_FILE:launch_win32_tests> $<TARGET_FILE:launch_recorder>)
set_tests_properties(launch_win32_wine PROPERTIES TIMEOUT 300)
