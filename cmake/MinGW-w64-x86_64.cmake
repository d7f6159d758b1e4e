# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers.
#
# The -posix variants are named on purpose: the default x86_64-w64-mingw32-g++ is the
# win32-thread build, whose standard library has no std::thread or std::mutex.
# Libraries built for Windows (scripts/windows-deps) are found through
# CMAKE_PREFIX_PATH / CMAKE_FIND_ROOT_PATH given on the command line.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORA_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VELMORA_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VELMORA_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Target libraries and headers come from the MinGW sysroot and the given prefixes only;
# programs (moc, rcc, rsvg-convert, …) from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${VELMORA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and helper programs run through Wine when CMake or CTest start them.
find_program(VELMORA_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VELMORA_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMORA_WINE64})
endif()
