# Third-party libraries of the Windows build (cmake/MinGW-w64-x86_64.cmake).
#
# hidapi, libsodium, pugixml and Qt are cross-built by scripts/windows-deps into
# prefixes given in CMAKE_PREFIX_PATH. The header-only libraries (SimpleIni, CLI11,
# nlohmann-json) and googletest's sources are the host's Debian packages: their headers
# are linked one by one into the build folder, since adding the host's /usr/include to a
# MinGW build would put glibc's headers before the Windows ones. The targets keep the
# names the layers use on Linux (PkgConfig::HIDAPI, …), so the layers' CMake files do not
# need to know which platform they build for.
find_package(Threads REQUIRED)

# <windows.h> without the old winsock.h (the vhid transport takes winsock2.h) and
# without the min and max macros that break std::min and std::max.
# M_PI and its kin, which MinGW's <cmath> keeps behind _USE_MATH_DEFINES in strict C++.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 _USE_MATH_DEFINES)

set(VELMORA_HOST_HEADERS "${PROJECT_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${VELMORA_HOST_HEADERS}")
foreach(header IN ITEMS SimpleIni.h ConvertUTF.h CLI nlohmann)
  if(EXISTS "/usr/include/${header}" AND NOT EXISTS "${VELMORA_HOST_HEADERS}/${header}")
    file(CREATE_LINK "/usr/include/${header}" "${VELMORA_HOST_HEADERS}/${header}" SYMBOLIC)
  endif()
endforeach()
if(NOT EXISTS "${VELMORA_HOST_HEADERS}/SimpleIni.h" OR NOT EXISTS "${VELMORA_HOST_HEADERS}/CLI"
   OR NOT EXISTS "${VELMORA_HOST_HEADERS}/nlohmann")
  message(FATAL_ERROR "SimpleIni, CLI11 or nlohmann-json headers missing: run scripts/setup")
endif()

add_library(velmora_simpleini INTERFACE)
target_include_directories(velmora_simpleini SYSTEM INTERFACE "${VELMORA_HOST_HEADERS}")
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE "${VELMORA_HOST_HEADERS}")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${VELMORA_HOST_HEADERS}")

# hidapi's Windows backend; static, so nothing more to ship beside the programs.
find_package(hidapi REQUIRED CONFIG)
add_library(PkgConfig::HIDAPI INTERFACE IMPORTED)
target_link_libraries(PkgConfig::HIDAPI INTERFACE hidapi::hidapi)
# The layers include <hidapi/hidapi.h>, as with Debian's package.
find_path(VELMORA_HIDAPI_INCLUDE hidapi/hidapi.h REQUIRED)
target_include_directories(PkgConfig::HIDAPI SYSTEM INTERFACE ${VELMORA_HIDAPI_INCLUDE})

find_path(VELMORA_SODIUM_INCLUDE sodium.h REQUIRED)
find_library(VELMORA_SODIUM_LIBRARY NAMES libsodium.a sodium REQUIRED)
add_library(PkgConfig::SODIUM INTERFACE IMPORTED)
target_include_directories(PkgConfig::SODIUM SYSTEM INTERFACE "${VELMORA_SODIUM_INCLUDE}")
# The static library: no dllimport in its header.
target_compile_definitions(PkgConfig::SODIUM INTERFACE SODIUM_STATIC=1)
target_link_libraries(PkgConfig::SODIUM INTERFACE "${VELMORA_SODIUM_LIBRARY}" ssp)

find_package(pugixml REQUIRED CONFIG)

# No udev on Windows: device arrival comes from the window's native event filter.
add_library(PkgConfig::LIBUDEV INTERFACE IMPORTED)

if(VELMORA_BUILD_TESTS)
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR "googletest's sources missing (/usr/src/googletest): run scripts/setup")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib IN ITEMS gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endif()
if(VELMORA_BUILD_BENCH)
  message(FATAL_ERROR "The benchmarks are not built for Windows: -DVELMORA_BUILD_BENCH=OFF")
endif()
if(VELMORA_BUILD_UI)
  # Qt Svg is not built for Windows: the skins are rendered to PNG when the project is
  # built. D-Bus (logind's resume signal) is Linux's; Windows tells the window itself.
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network)
  set(CMAKE_AUTOMOC ON)
  set(CMAKE_AUTORCC ON)
  # The host's rcc compresses with zstd, which the Windows Qt cannot read.
  set(CMAKE_AUTORCC_OPTIONS --no-zstd)
endif()
