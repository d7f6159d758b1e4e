# Compiler settings shared by every target of the project.

# velmora_warnings(target): the project's own code builds warning-free.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  # GCC 12 at -O3 warns falsely about overlapping copies inside std::string's
  # "literal" + string&& (GCC bug 105651, fixed in GCC 13): a Release build would stop.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  # Windows programs carry their C++ runtime and threads library inside them, so that
  # velmora-cli.exe, velmora-boxsim.exe and the tests run without MinGW's DLLs beside them.
  get_target_property(type ${target} TYPE)
  if(WIN32 AND type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()

if(VELMORA_TSAN)
  add_compile_options(-fsanitize=thread -g -O1)
  add_link_options(-fsanitize=thread)
endif()

if(VELMORA_ASAN)
  if(VELMORA_TSAN)
    message(FATAL_ERROR "VELMORA_ASAN and VELMORA_TSAN exclude each other: use two build folders")
  endif()
  # Every undefined-behaviour finding ends the program, as an address error does, so that
  # a test cannot pass over one.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VELMORA_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELMORA_BUILD_FUZZ needs clang (configure with CXX=clang++ CC=clang)")
  endif()
  # Libraries are instrumented for coverage; only the fuzz executables link the
  # libFuzzer main (see fuzz/CMakeLists.txt).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()
