# Fuzz projects of the main build: libFuzzer needs clang++, while the main
# build uses g++, so the fuzz targets of a directory are a small CMake
# project of their own (reading the libraries' build files through
# TarnFuzzLibraries.cmake), built with clang++ by ExternalProject, and each
# target runs as a CTest test (label `fuzz`) for a bounded time from the
# committed seeds, new inputs going to a corpus in the build tree.

include(ExternalProject)

# tarn_add_fuzz_project(<name> SOURCE_DIR <dir> BINARY_DIR <dir> TARGETS <target>...
#                       [BYPRODUCTS <file>...] [CMAKE_ARGS <arg>...] [DEPENDS <target>...])
# Builds the project in BINARY_DIR/build; TARGETS are the executables it makes.
function(tarn_add_fuzz_project name)
  cmake_parse_arguments(F "" "SOURCE_DIR;BINARY_DIR" "TARGETS;BYPRODUCTS;CMAKE_ARGS;DEPENDS" ${ARGN})
  set(byproducts ${F_BYPRODUCTS})
  foreach(target ${F_TARGETS})
    list(APPEND byproducts ${F_BINARY_DIR}/build/${target})
  endforeach()
  set(depends)
  if(F_DEPENDS)
    set(depends DEPENDS ${F_DEPENDS})
  endif()
  ExternalProject_Add(${name}
    SOURCE_DIR ${F_SOURCE_DIR}
    BINARY_DIR ${F_BINARY_DIR}/build
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    # Line tables only: reports keep file and line, compiling takes less.
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${TARN_CLANGXX} -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1
               -DTARN_SOURCE_DIR=${PROJECT_SOURCE_DIR} ${F_CMAKE_ARGS}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${byproducts}
    ${depends})
endfunction()

# tarn_add_fuzz_test(<target> BINARY_DIR <dir> SEEDS <dir under testdata> [SECONDS <n>] [TIMEOUT <n>])
# Runs a target of a fuzz project for SECONDS (20, or TARN_FUZZ_SECONDS) from its seeds.
function(tarn_add_fuzz_test target)
  cmake_parse_arguments(F "" "BINARY_DIR;SEEDS;SECONDS;TIMEOUT" "" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  tarn_fuzz_seconds(F_SECONDS ${F_SECONDS})
  if(NOT F_TIMEOUT)
    set(F_TIMEOUT 120)
  endif()
  file(MAKE_DIRECTORY ${F_BINARY_DIR}/corpus/${target})
  tarn_add_command_test(NAME ${target}
    COMMAND ${F_BINARY_DIR}/build/${target} -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048
            ${F_BINARY_DIR}/corpus/${target} ${PROJECT_SOURCE_DIR}/testdata/${F_SEEDS})
  set_tests_properties(${target} PROPERTIES LABELS fuzz TIMEOUT ${F_TIMEOUT})
endfunction()
