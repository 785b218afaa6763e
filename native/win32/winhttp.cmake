# WinHTTP for the Windows host's HTTP layer (http_winhttp.cpp, part of
# krn_win32). Included from native/win32/CMakeLists.txt after krn_win32 exists.
if(TARGET krn_win32)
  target_link_libraries(krn_win32 PUBLIC winhttp)
endif()
