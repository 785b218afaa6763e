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
