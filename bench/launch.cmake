# krnRun's cost against a direct start of the same stand-in (see launch_bench.cpp
# and launch.mjs for the round trip from the page).
add_executable(bench-launch ${CMAKE_CURRENT_LIST_DIR}/launch_bench.cpp)
target_link_libraries(bench-launch PRIVATE krn_gtk)
