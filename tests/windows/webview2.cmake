# The web view layer: our runtime declarations against the published slots and
# IIDs, and the whole host flow under Wine against a fake runtime of our own.
add_executable(webview2_abi_tests ${CMAKE_CURRENT_LIST_DIR}/webview2_abi_test.cpp)
target_include_directories(webview2_abi_tests PRIVATE ${PROJECT_SOURCE_DIR}/native/win32)
target_link_libraries(webview2_abi_tests PRIVATE ${KRN_GTEST} ole32)
add_test(NAME webview2_abi_tests COMMAND webview2_abi_tests)
set_tests_properties(webview2_abi_tests PROPERTIES TIMEOUT 120)

# The fake runtime, in the folder layout the loader expects under
# WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll.
set(KRN_FAKE_RUNTIME_DIR ${CMAKE_CURRENT_BINARY_DIR}/fake-runtime)
add_library(fake_webview_runtime SHARED ${CMAKE_CURRENT_LIST_DIR}/webview2_fake_runtime.cpp)
set_target_properties(fake_webview_runtime PROPERTIES
  OUTPUT_NAME EmbeddedBrowserWebView PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${KRN_FAKE_RUNTIME_DIR}/EBWebView/x64)
target_include_directories(fake_webview_runtime PRIVATE ${PROJECT_SOURCE_DIR}/native/win32)
target_compile_definitions(fake_webview_runtime PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_options(fake_webview_runtime PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(fake_webview_runtime PRIVATE ole32 user32)

find_program(KRN_BASH bash REQUIRED)
# The product itself against the fake.
if(TARGET kestrune)
  add_test(NAME webview2_flow_exe
           COMMAND ${KRN_BASH} ${CMAKE_CURRENT_LIST_DIR}/webview2_flow.sh $<TARGET_FILE:kestrune>
                   ${KRN_FAKE_RUNTIME_DIR} ${PROJECT_SOURCE_DIR}/page/index.html)
  set_tests_properties(webview2_flow_exe PROPERTIES TIMEOUT 400)
endif()
