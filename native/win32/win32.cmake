# The Windows executable Kestrune.exe: the host library, the entry and the
# resources, linked statically so that it imports system DLLs only.
enable_language(RC)

# Windows' own libraries that it always maps from System32 (KnownDLLs) only:
# WinHTTP is not one of them, and is loaded from System32 by http_winhttp.cpp.
target_link_libraries(krn_win32 PUBLIC ole32 shell32 shlwapi user32 advapi32 uuid)
target_compile_options(krn_win32 PRIVATE -Wall -Wextra)

set(KRN_ICON_DIR ${PROJECT_SOURCE_DIR}/resources CACHE PATH
    "Folder holding the icon images icon-16.png to icon-256.png")
set(KRN_ICON_IMAGES)
foreach(size 16 32 48 64 128 256)
  list(APPEND KRN_ICON_IMAGES ${KRN_ICON_DIR}/icon-${size}.png)
endforeach()

set(KRN_ICON_GROUP ${CMAKE_CURRENT_BINARY_DIR}/icon_group.rc)
add_custom_command(
  OUTPUT ${KRN_ICON_GROUP}
  COMMAND ${CMAKE_COMMAND} -DICON_DIR=${KRN_ICON_DIR} -DOUTPUT=${KRN_ICON_GROUP}
          -P ${PROJECT_SOURCE_DIR}/cmake/IconGroup.cmake
  DEPENDS ${KRN_ICON_IMAGES} ${PROJECT_SOURCE_DIR}/cmake/IconGroup.cmake
  COMMENT "Making the icon group")
add_custom_target(krn_icon_group DEPENDS ${KRN_ICON_GROUP})

set(KRN_RC ${PROJECT_SOURCE_DIR}/resources/kestrune.rc)
set_source_files_properties(${KRN_RC} PROPERTIES OBJECT_DEPENDS "${KRN_ICON_GROUP};${KRN_ICON_IMAGES}")

add_executable(kestrune WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp ${KRN_RC})
add_dependencies(kestrune krn_icon_group)
set_target_properties(kestrune PROPERTIES OUTPUT_NAME Kestrune RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_include_directories(kestrune PRIVATE
  $<$<COMPILE_LANGUAGE:RC>:${CMAKE_CURRENT_BINARY_DIR}>
  $<$<COMPILE_LANGUAGE:RC>:${KRN_ICON_DIR}>)
# wWinMain as the entry.
target_compile_options(kestrune PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-municode>)
target_link_options(kestrune PRIVATE -municode $<$<CONFIG:Release>:-s>)  # no symbol tables in a release
target_link_libraries(kestrune PRIVATE krn_win32 krn_page)
