# Set-up of the fuzz project that builds the driver's own libraries with
# clang++ and libFuzzer (draw/ddi/fuzz): C++20, the
# libraries only (no tests, no 32-bit twins, this project's own sanitizer
# flags, every source instrumented), and the build files of the directories
# listed in TARN_FUZZ_LIBRARY_DIRS read from TARN_SOURCE_DIR, so that a
# target builds exactly what it links. Included after project().
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

set(TARN_BUILD_TESTS OFF)
set(TARN_BUILD_32 OFF)
set(TARN_SANITIZE OFF)
set(TARN_WERROR OFF)
set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
# Unoptimised: the runs are bounded in time, and compiling every library
# again at -O1 took longer than the fuzzing.
add_compile_options(-fsanitize=fuzzer-no-link ${_san} -O0)
add_link_options(${_san})
include(${TARN_SOURCE_DIR}/cmake/TarnHelpers.cmake)
set(TARN_MODULE_DIR ${CMAKE_BINARY_DIR}/modules)

# The model library's build file also compiles the sample models, with the
# main build's compiler; the fuzz projects use the main build's compiled
# sample, if any, and never build them.
add_executable(tarn-modelc IMPORTED)
set_target_properties(tarn-modelc PROPERTIES IMPORTED_LOCATION ${TARN_MODELC})
# The option lists read the defaults library's record types through an
# include path the main build names from its own top.
include_directories(${TARN_SOURCE_DIR}/core/defaults/include)
foreach(dir ${TARN_FUZZ_LIBRARY_DIRS})
  add_subdirectory(${TARN_SOURCE_DIR}/${dir} ${dir} EXCLUDE_FROM_ALL)
endforeach()
