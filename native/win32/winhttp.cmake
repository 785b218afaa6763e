# WinHTTP for the Windows host's HTTP layer (http_winhttp.cpp). Include this
# after the target that compiles http_winhttp.cpp exists, naming it first:
#   set(KRN_WINHTTP_USER krn_win32)
#   include(${CMAKE_CURRENT_SOURCE_DIR}/winhttp.cmake)
if(KRN_WINHTTP_USER)
  target_link_libraries(${KRN_WINHTTP_USER} PUBLIC winhttp)
endif()
