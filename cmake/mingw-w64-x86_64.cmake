# Cross build of the Windows executable with mingw-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KRN_MINGW_PREFIX x86_64-w64-mingw32)
find_program(KRN_MINGW_CXX ${KRN_MINGW_PREFIX}-g++-posix)
find_program(KRN_MINGW_CC ${KRN_MINGW_PREFIX}-gcc-posix)
find_program(KRN_MINGW_RC ${KRN_MINGW_PREFIX}-windres)
if(NOT KRN_MINGW_CXX OR NOT KRN_MINGW_CC OR NOT KRN_MINGW_RC)
  message(FATAL_ERROR
    "mingw-w64 with posix threads was not found (${KRN_MINGW_PREFIX}-g++-posix, "
    "-gcc-posix, -windres). Install the Debian package g++-mingw-w64-x86-64-posix "
    "or run scripts/deps.")
endif()
set(CMAKE_CXX_COMPILER ${KRN_MINGW_CXX})
set(CMAKE_C_COMPILER ${KRN_MINGW_CC})
set(CMAKE_RC_COMPILER ${KRN_MINGW_RC})

set(CMAKE_FIND_ROOT_PATH /usr/${KRN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# One executable that works alone: no runtime DLL stands beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Reproducible output: the same sources and toolchain give the same bytes,
# wherever, whenever and by whom they are built (scripts/test rebuilds
# Kestrune.exe in a copy elsewhere and compares). The linker leaves the PE time
# stamp at 0 (the header checksum then follows), and file names the compiler
# writes (__FILE__, debug information) are relative: the source root becomes
# "." and the build folder "build" (the last matching map wins, and the build
# folder may lie inside the source root). Quoted for paths with blanks.
get_filename_component(KRN_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(KRN_PREFIX_MAPS "\"-ffile-prefix-map=${KRN_SOURCE_ROOT}=.\" \"-ffile-prefix-map=${CMAKE_BINARY_DIR}=build\"")
set(CMAKE_C_FLAGS_INIT "${KRN_PREFIX_MAPS}")
set(CMAKE_CXX_FLAGS_INIT "${KRN_PREFIX_MAPS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")

# ctest runs the cross-built tests under Wine. Without it ctest would hand the
# .exe files to the shell, so a missing `wine` stops here (Debian's `wine64`
# package has no `wine` command; the `wine` package has).
find_program(KRN_WINE wine)
if(NOT KRN_WINE)
  message(FATAL_ERROR
    "wine was not found: the Windows tests run under it. Install the Debian package wine "
    "(wine64 alone has no wine command) or run scripts/deps.")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${KRN_WINE})
