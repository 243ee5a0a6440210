# Compiler options shared by every target of the project.
add_library(kzd_options INTERFACE)
target_compile_options(kzd_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wformat=2
  -Wimplicit-fallthrough)
if(KZD_WERROR)
  target_compile_options(kzd_options INTERFACE -Werror)
endif()

if(KZD_SANITIZE)
  target_compile_options(kzd_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kzd_options INTERFACE -fsanitize=address,undefined)
endif()

# Fuzzing build (clang only): everything carries the sanitizers, and the libraries the fuzz
# targets drive carry libFuzzer's coverage hooks too (kzd_fuzz_coverage), so the fuzz targets
# under fuzz/ see the code they drive. The hooks cost compile time, so the tests, the GUI and the
# programs go without them; in those the sanitizer runtime's empty hooks answer.
option(KZD_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(KZD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KZD_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  target_compile_options(kzd_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
    -gline-tables-only)
  target_link_options(kzd_options INTERFACE -fsanitize=address,undefined)
endif()

# kzd_fuzz_coverage(TARGET...): libFuzzer's coverage hooks on the given libraries in a KZD_FUZZ
# build; nothing otherwise.
function(kzd_fuzz_coverage)
  if(KZD_FUZZ)
    foreach(target ${ARGN})
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endforeach()
  endif()
endfunction()

# kzd_precompile(TARGET [HEADER...])
# For a target of many sources: the standard library's most used headers and the given ones are
# parsed once into a precompiled header instead of once per source. A build with
# CMAKE_DISABLE_PRECOMPILE_HEADERS=ON (the g++ Release pass of scripts/test) checks that every
# source includes what it uses.
function(kzd_precompile target)
  target_precompile_headers(${target} PRIVATE
    <algorithm> <array> <chrono> <cstdint> <cstdio> <cstring> <functional> <map> <memory>
    <optional> <set> <sstream> <string> <vector> ${ARGN})
endfunction()

# kzd_add_gtest(NAME SOURCES... LIBS... [LABELS...] [ENVIRONMENT VAR=VALUE] [WORKING_DIRECTORY dir]
#               [FIXTURES_REQUIRED fixture] [PRECOMPILE header...])
# One gtest executable whose cases ctest lists one by one under the given labels. With three
# sources or more, gtest, gmock and the PRECOMPILE headers are precompiled. Test discovery
# passes only one ENVIRONMENT entry through intact. Every case needs the given ctest fixture.
function(kzd_add_gtest name)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY;FIXTURES_REQUIRED"
                        "SOURCES;LIBS;LABELS;ENVIRONMENT;PRECOMPILE" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kzd_options ${ARG_LIBS} GTest::gtest GTest::gmock
                                        GTest::gtest_main)
  list(LENGTH ARG_SOURCES source_count)
  if(source_count GREATER 2)
    kzd_precompile(${name} <gmock/gmock.h> <gtest/gtest.h> ${ARG_PRECOMPILE})
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # Discovery flattens the properties into one list, where an empty value would make the next
  # property's name its value: only properties with values are passed.
  set(properties LABELS "${ARG_LABELS}")
  # Settings made by tests are journalled in the build tree, never in the user's state folder.
  list(APPEND properties ENVIRONMENT_MODIFICATION "XDG_STATE_HOME=set:${CMAKE_BINARY_DIR}/test-state")
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(ARG_FIXTURES_REQUIRED)
    list(APPEND properties FIXTURES_REQUIRED "${ARG_FIXTURES_REQUIRED}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY}
    PROPERTIES ${properties})
endfunction()

# kzd_helper(TARGET...): developer helper programs, not installed: out of the default build
# unless KZD_BUILD_HELPERS.
function(kzd_helper)
  if(NOT KZD_BUILD_HELPERS)
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()
