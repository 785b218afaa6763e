# Kestrune.exe itself: its build facts, and the missing-runtime path run whole
# under Wine (no web view runtime exists there).
if(TARGET kestrune)
  add_executable(window_probe ${CMAKE_CURRENT_SOURCE_DIR}/window_probe.cpp)
  target_compile_definitions(window_probe PRIVATE UNICODE _UNICODE)
  target_compile_options(window_probe PRIVATE -municode)
  target_link_options(window_probe PRIVATE -municode)
  target_link_libraries(window_probe PRIVATE user32)

  add_test(NAME windows_exe_facts
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/exe_facts.sh $<TARGET_FILE:kestrune> ${KRN_ICON_DIR})
  set_tests_properties(windows_exe_facts PROPERTIES TIMEOUT 60)

  add_test(NAME windows_no_runtime
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/no_runtime.sh $<TARGET_FILE:kestrune>
                   $<TARGET_FILE:window_probe>)
  set_tests_properties(windows_no_runtime PROPERTIES TIMEOUT 240)
endif()

# The host's own parts under Wine. It carries the product's resources, so that
# the window icon it applies is the executable's own.
if(TARGET kestrune)
  enable_language(RC)
  set(KRN_TEST_RC ${PROJECT_SOURCE_DIR}/resources/kestrune.rc)
  set_source_files_properties(${KRN_TEST_RC} PROPERTIES OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/native/win32/icon_group.rc)
  add_executable(win32_host_tests ${CMAKE_CURRENT_SOURCE_DIR}/host_win32_test.cpp ${KRN_TEST_RC})
  add_dependencies(win32_host_tests krn_icon_group)
  target_include_directories(win32_host_tests PRIVATE
    $<$<COMPILE_LANGUAGE:RC>:${CMAKE_BINARY_DIR}/native/win32>
    $<$<COMPILE_LANGUAGE:RC>:${KRN_ICON_DIR}>)
  target_link_libraries(win32_host_tests PRIVATE krn_win32 gdi32 ${KRN_GTEST})
  add_test(NAME win32_host_tests COMMAND win32_host_tests)
  set_tests_properties(win32_host_tests PROPERTIES TIMEOUT 120)
endif()
