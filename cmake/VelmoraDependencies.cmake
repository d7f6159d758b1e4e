# Third-party libraries, all from Debian packages installed by scripts/setup; for
# Windows, from the cross-built cache of scripts/windows-deps (VelmoraWindowsDependencies).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/VelmoraWindowsDependencies.cmake)
  return()
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
pkg_check_modules(LIBUDEV REQUIRED IMPORTED_TARGET libudev)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(pugixml REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
# Real audio devices (PipeWire, PulseAudio and ALSA through ALSA, JACK directly);
# JACK's own client library only quiets JACK's messages and builds the tests' server
# loopback.
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
pkg_check_modules(JACK IMPORTED_TARGET jack)

# SimpleIni is header-only.
find_path(SIMPLEINI_INCLUDE_DIR SimpleIni.h REQUIRED)
add_library(velmora_simpleini INTERFACE)
target_include_directories(velmora_simpleini SYSTEM INTERFACE ${SIMPLEINI_INCLUDE_DIR})

if(VELMORA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VELMORA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
if(VELMORA_BUILD_UI)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg DBus Network Test)
  set(CMAKE_AUTOMOC ON)
  set(CMAKE_AUTORCC ON)
endif()
