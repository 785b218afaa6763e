# The manifest reader under libFuzzer with AddressSanitizer (and its leak
# check), for a fixed short budget. Built with clang beside the main build,
# whatever compiler that uses.
find_program(KRN_CLANGXX NAMES clang++ clang++-14)
if(NOT KRN_CLANGXX)
  message(WARNING "clang++ not found: the manifest fuzz test is not built")
  return()
endif()
set(KRN_MANIFEST_FUZZER ${CMAKE_CURRENT_BINARY_DIR}/manifest_fuzzer)
add_custom_command(
  OUTPUT ${KRN_MANIFEST_FUZZER}
  COMMAND ${KRN_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
          -I${PROJECT_SOURCE_DIR}/native/core
          ${CMAKE_CURRENT_SOURCE_DIR}/manifest_fuzz.cpp ${PROJECT_SOURCE_DIR}/native/core/manifest.cpp
          ${PROJECT_SOURCE_DIR}/native/core/text.cpp
          -o ${KRN_MANIFEST_FUZZER}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/manifest_fuzz.cpp ${PROJECT_SOURCE_DIR}/native/core/manifest.cpp
          ${PROJECT_SOURCE_DIR}/native/core/manifest.hpp ${PROJECT_SOURCE_DIR}/native/core/text.cpp
          ${PROJECT_SOURCE_DIR}/native/core/text.hpp
  COMMENT "Building the manifest fuzzer with clang")
add_custom_target(manifest_fuzzer_build ALL DEPENDS ${KRN_MANIFEST_FUZZER})
# A fresh corpus each run, seeded from the checked-in samples; 30 seconds.
add_test(NAME manifest_fuzz
  COMMAND sh -c "rm -rf corpus && mkdir corpus && exec \"$0\" -max_total_time=30 -max_len=4096 -detect_leaks=1 -dict=\"$1\" corpus \"$2\""
          ${KRN_MANIFEST_FUZZER} ${CMAKE_CURRENT_SOURCE_DIR}/manifest_fuzz.dict ${CMAKE_CURRENT_SOURCE_DIR}/manifest_seeds
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(manifest_fuzz PROPERTIES TIMEOUT 120)
