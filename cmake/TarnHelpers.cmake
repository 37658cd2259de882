# Shared build rules: warnings, sanitizers, 32-bit variants, tests and
# deliverables with an exact export list.

set(TARN_WARNINGS -Wall -Wextra)
if(TARN_WERROR)
  list(APPEND TARN_WARNINGS -Werror)
endif()
add_compile_options(${TARN_WARNINGS})

if(TARN_SANITIZE)
  set(TARN_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  # Unoptimised: it compiles much faster.
  add_compile_options(${TARN_SAN_FLAGS})
  add_link_options(${TARN_SAN_FLAGS})
endif()

# lld links the large test programs in a fraction of the time the default
# linker takes, which matters most on small machines; the default linker
# stays where lld is missing (TARN_LLD=OFF asks for it).
option(TARN_LLD "Link with lld where the compiler can use it" ON)
if(TARN_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld TARN_HAVE_LLD)
  if(TARN_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# In every build type: no STB_GNU_UNIQUE symbols, which g++ gives some
# inline variables and static locals of inline functions and which keep
# glibc from ever unloading a library. Modules must unload with their last
# FreeLibrary as they do on Windows (their static state made afresh when
# loaded again), in an optimised build as much as in a debug one. (clang,
# which builds the fuzz targets, makes no such symbols.)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-gnu-unique)
endif()

# clang links its sanitizer runtime into programs only (the C++ part only
# into programs it links as C++); the libraries a sanitized program loads
# take the runtime's symbols from the program.
set(TARN_SANITIZER_RUNTIME_IN_PROGRAM OFF)
if(TARN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(TARN_SANITIZER_RUNTIME_IN_PROGRAM ON)
endif()

# Shared libraries are linked with every symbol they use defined, so that a
# missing one fails the link instead of the load; with the sanitizer runtime
# in the program the check cannot be made.
set(TARN_NO_UNDEFINED -Wl,--no-undefined)
if(TARN_SANITIZER_RUNTIME_IN_PROGRAM)
  set(TARN_NO_UNDEFINED)
endif()

# --- 32-bit support -------------------------------------------------------
# Every 32-bit x86 target is built with 64-bit file offsets and time values:
# without them readdir/stat fail with EOVERFLOW on file systems with 64-bit
# inode numbers, and times past 2038 cannot be held.
set(TARN_M32_FLAGS -m32 -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64)

option(TARN_EMULATE_32 "Run 32-bit programs under qemu-i386 even where the kernel runs them" OFF)

# The command that starts a 32-bit program: empty where the kernel runs them
# itself, else a wrapper around user-mode emulation (qemu-i386). Set on every
# 32-bit executable as CROSSCOMPILING_EMULATOR, which add_test honours, and handed to 32-bit tests as TARN_RUN32 for
# any 32-bit program they start themselves.
set(TARN_RUN32 "")

if(TARN_BUILD_32)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -m32)
  set(CMAKE_REQUIRED_LINK_OPTIONS -m32)
  check_cxx_source_compiles("#include <string>\nint main(){std::string s(\"x\");return (int)s.size()-1;}" TARN_HAVE_M32)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(NOT TARN_HAVE_M32)
    message(FATAL_ERROR "TARN_BUILD_32 is on but the compiler cannot build 32-bit programs; "
                        "install g++-multilib (scripts/setup does) or pass -DTARN_BUILD_32=OFF")
  endif()

  # Some kernels run 64-bit user code only (execve of an i386 program fails
  # with ENOEXEC); ask this one with a tiny program, every time we configure.
  set(_probe_dir ${CMAKE_BINARY_DIR}/m32probe)
  file(REMOVE_RECURSE ${_probe_dir})
  try_run(_m32_run _m32_built ${_probe_dir} ${PROJECT_SOURCE_DIR}/cmake/m32_probe.c
    COMPILE_DEFINITIONS ${TARN_M32_FLAGS}
    LINK_OPTIONS -m32)
  unset(_m32_built CACHE)
  set(_native FALSE)
  if(_m32_run STREQUAL "0")
    set(_native TRUE)
  endif()
  unset(_m32_run CACHE)

  if(TARN_EMULATE_32 OR NOT _native)
    find_program(TARN_QEMU_I386 qemu-i386)
    if(NOT TARN_QEMU_I386)
      message(FATAL_ERROR "This kernel does not run 32-bit programs (or TARN_EMULATE_32 is on) and "
                          "qemu-i386 was not found; install qemu-user (scripts/setup does)")
    endif()
    set(TARN_RUN32 ${CMAKE_BINARY_DIR}/tarn-run32)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/run32.sh.in ${TARN_RUN32}
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                       WORLD_READ WORLD_EXECUTE
      @ONLY)
    message(STATUS "32-bit programs run under ${TARN_QEMU_I386}")
  else()
    message(STATUS "32-bit programs run natively")
  endif()
endif()

# tarn_make_32(target [PUBLIC]): mark a target as a 32-bit x86 build
# (PUBLIC: what links it is built so too).
function(tarn_make_32 target)
  set(scope PRIVATE)
  if(ARGC GREATER 1)
    set(scope ${ARGV1})
  endif()
  target_compile_options(${target} ${scope} ${TARN_M32_FLAGS})
  target_link_options(${target} ${scope} -m32)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" AND TARN_RUN32)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${TARN_RUN32})
  endif()
endfunction()

# tarn_c_program_loads_cxx(target): a C program that loads a C++ library.
# With the sanitizer runtime in the program, the library needs the runtime's
# C++ part, which comes only with a program linked as C++.
function(tarn_c_program_loads_cxx target)
  if(TARN_SANITIZER_RUNTIME_IN_PROGRAM)
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  endif()
endfunction()

# tarn_require_targets(module target...): a module's libraries must be
# defined before it (the top-level CMakeLists.txt adds folders in that order);
# stop with the missing one named rather than leave the module out.
function(tarn_require_targets module)
  foreach(dep ${ARGN})
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "${module}: ${dep} must be defined first (check the order of add_subdirectory)")
    endif()
  endforeach()
endfunction()

# tarn_add_dual_library(name [STATIC] SOURCES ... [INCLUDES ...] [LIBS ...] [DEFINES ...])
# Builds <name> and, when 32-bit builds are on, <name>_32 from the same sources.
# LIBS names 64-bit targets; the 32-bit variant links their <lib>_32 twins
# (system libraries given as -l... or plain names without a twin are passed as they are).
function(tarn_add_dual_library name)
  cmake_parse_arguments(A "" "" "SOURCES;INCLUDES;LIBS;DEFINES" ${ARGN})
  foreach(suffix "" "_32")
    if(suffix STREQUAL "_32" AND NOT TARN_BUILD_32)
      continue()
    endif()
    set(t ${name}${suffix})
    add_library(${t} STATIC ${A_SOURCES})
    target_include_directories(${t} PUBLIC ${A_INCLUDES})
    target_compile_definitions(${t} PUBLIC ${A_DEFINES})
    set(libs)
    foreach(l ${A_LIBS})
      if(suffix STREQUAL "_32" AND TARGET ${l}_32)
        list(APPEND libs ${l}_32)
      else()
        list(APPEND libs ${l})
      endif()
    endforeach()
    target_link_libraries(${t} PUBLIC ${libs})
    if(suffix STREQUAL "_32")
      tarn_make_32(${t} PUBLIC)
    endif()
  endforeach()
endfunction()

# tarn_add_deliverable(name SOURCES ... EXPORTS <file> [WHOLE ...] [LIBS ...] [M32])
# A shared library libname.so in TARN_MODULE_DIR that exports exactly the names
# listed (one per line) in the EXPORTS file, whatever its static parts contain.
# WHOLE names static libraries linked in whole, so that exported functions
# defined in them are kept even though nothing in the library calls them.
function(tarn_add_deliverable name)
  cmake_parse_arguments(A "M32" "EXPORTS" "SOURCES;LIBS;WHOLE" ${ARGN})
  if(NOT A_SOURCES)
    set(A_SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/empty.cpp)
  endif()
  add_library(${name} SHARED ${A_SOURCES})
  file(STRINGS ${A_EXPORTS} syms REGEX "^[A-Za-z_]")
  set(script "{\n  global:\n")
  foreach(s ${syms})
    string(APPEND script "    ${s};\n")
  endforeach()
  string(APPEND script "  local: *;\n};\n")
  set(vs ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  file(GENERATE OUTPUT ${vs} CONTENT "${script}")
  target_link_options(${name} PRIVATE -Wl,--version-script=${vs} ${TARN_NO_UNDEFINED})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${TARN_MODULE_DIR}
    LINK_DEPENDS ${vs})
  foreach(w ${A_WHOLE})
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${w}>")
  endforeach()
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(A_M32)
    tarn_make_32(${name})
  endif()
endfunction()

# --- tests ----------------------------------------------------------------
# tarn_fuzz_seconds(<out> <seconds>): how long a fuzz target runs as a test,
# its own time unless TARN_FUZZ_SECONDS sets one for all (small machines
# give them less, as every second of a run takes a whole core).
function(tarn_fuzz_seconds out seconds)
  if(TARN_FUZZ_SECONDS)
    set(seconds ${TARN_FUZZ_SECONDS})
  endif()
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

# In an optimised build the libraries and programs that ship are what the
# optimiser must not break; the test programs' own code gains nothing from
# it, and optimising it costs half the build. TARN_TESTS_UNOPTIMISED
# compiles that code at -O0 (the precompiled headers with it).
set(TARN_TEST_CODE_FLAGS)
if(TARN_TESTS_UNOPTIMISED)
  set(TARN_TEST_CODE_FLAGS -O0)
endif()

# TARN_TEST_CODE_COMPILER compiles the test programs' own code (and their
# precompiled headers) with another compiler than the build's: a g++ build
# has its test code compiled by clang++ in about half the time (GoogleTest's
# macros at -O0 are most of that build), while everything the tests link
# and everything that ships stays the build's compiler's. Both compilers
# use the same C++ library and ABI; the build's compiler links.
function(tarn_test_code_compiler target)
  if(TARN_TEST_CODE_COMPILER)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${PROJECT_SOURCE_DIR}/cmake/other_compiler.sh;${TARN_TEST_CODE_COMPILER}")
  endif()
endfunction()

# TARN_TEST_CODE_CHECK passes the test programs' own code once more through
# the build's compiler with the build's optimisation, syntax only (nothing
# is generated, so it costs about what an unoptimised compile does): a
# build that compiles that code unoptimised or by another compiler still
# stops where a user's optimised build would (glibc, for one, makes some of
# its functions macros when optimising). The 32-bit programs compile the
# sources of 64-bit ones and are left out.
function(tarn_test_code_check name unity)
  set(check ${name}_code_check)
  add_library(${check} OBJECT ${ARGN})
  set_target_properties(${check} PROPERTIES
    CXX_COMPILER_LAUNCHER "${PROJECT_SOURCE_DIR}/cmake/syntax_only.sh"
    UNITY_BUILD ${unity} UNITY_BUILD_BATCH_SIZE ${TARN_UNITY_BATCH})
  # The program's own settings, read when the build is generated (the
  # directory may add to them after tarn_add_test), without -O0.
  target_include_directories(${check} PRIVATE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${check} PRIVATE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
  target_compile_options(${check} PRIVATE $<FILTER:$<TARGET_PROPERTY:${name},COMPILE_OPTIONS>,EXCLUDE,^-O0$>)
  # After the program: what its build generates (headers, resources) is there.
  add_dependencies(${check} ${name})
endfunction()

if(TARN_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(Threads REQUIRED)
  if(TARN_BUILD_32 AND NOT TARGET gtest32)
    # Debian ships GoogleTest as sources too; build them for 32-bit tests.
    set(_gt /usr/src/googletest)
    add_library(gtest32 STATIC ${_gt}/googletest/src/gtest-all.cc ${_gt}/googlemock/src/gmock-all.cc)
    target_include_directories(gtest32 SYSTEM PUBLIC
      ${_gt}/googletest/include ${_gt}/googlemock/include
      PRIVATE ${_gt}/googletest ${_gt}/googlemock)
    tarn_make_32(gtest32 PUBLIC)
    target_compile_options(gtest32 PRIVATE -w)
    target_link_libraries(gtest32 PUBLIC Threads::Threads)
    add_library(gtest32_main STATIC ${_gt}/googletest/src/gtest_main.cc)
    target_link_libraries(gtest32_main PUBLIC gtest32)
    target_compile_options(gtest32_main PRIVATE -w)
  endif()
endif()

# tarn_add_test(name SOURCES ... [LIBS ...] [M32] [LABELS ...] [ENV ...] [NO_UNITY]
#               [SHARDS n])
# One GoogleTest program, registered with CTest as one test that runs all its
# cases in one process (the output names every case and every failure).
# Starting a sanitized process per case cost more than most cases take, and
# several times more than the cases on a two-core machine; single cases run
# with `<program> --gtest_filter=...`.
# A program whose cases together take minutes (the tools' end-to-end tests,
# each starting processes) is registered as SHARDS tests instead, named
# <name>_<k>of<n>, each running every n-th case (GoogleTest's own sharding,
# by GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX) with the program's labels and
# slots: the shards run side by side, and each stays far inside the test
# command's per-test time limit on a busy two-core machine. Its cases must
# not share anything outside the process (each makes its own folders).
# GoogleTest's and GoogleMock's headers are most of what a test file costs
# to compile: the test programs reuse one precompiled copy of them per word
# size, made by a holder compiled with the same flags and definitions.
# The sources of a test program are compiled in batches of
# TARN_UNITY_BATCH files (CMake's unity build): the headers a test file
# includes and the GoogleTest and standard templates it instantiates are
# then compiled once per batch instead of once per file. Files of one
# program therefore share a
# translation unit: names at file scope (anonymous namespaces and statics
# included) must differ across the files of a program, and a test file
# includes what it uses itself. NO_UNITY compiles a program's files one by
# one.
option(TARN_UNITY "Compile sources in batches (unity build)" ON)
set(TARN_UNITY_BATCH 16 CACHE STRING "Source files per batch of a test program's unity build")

# The libraries, modules and programs are compiled in unity batches too, of
# 8 sources: the platform stand-in and standard headers a source includes
# are then parsed once per batch, which about halves what compiling the
# libraries costs. The sources of a batch share names at file scope; a
# source whose file-scope names (helpers, constants, the functions a
# stand-in module exports) meet another's of its target is named with
# tarn_compile_alone in its directory and compiled by itself. A static
# library's batch is linked whole into a program that uses any of it.
# g++ warns about types of a file's anonymous namespace used in another
# type of the batch, a warning meant for headers.
if(TARN_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endif()

# A test switch is an environment variable that a test sets to steer what it
# tests (a time scale, a fault, a fixed answer of a stand-in). Only a build
# with the tests reads them: what a user installs (scripts/build, without
# the tests) behaves the same whatever a shell or a service left in the
# environment.
if(TARN_BUILD_TESTS)
  set(TARN_READS_TEST_SWITCHES 1)
else()
  set(TARN_READS_TEST_SWITCHES 0)
endif()

# tarn_reads_test_switches(<source>...): sources of the calling directory
# that read test switches (tarnplat/test_switch.h), compiled with
# TARN_TEST_SWITCHES=1 or 0. Called before a return() that a build without
# tests takes, so that the fuzz projects see it too.
function(tarn_reads_test_switches)
  set_property(SOURCE ${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    APPEND PROPERTY COMPILE_DEFINITIONS TARN_TEST_SWITCHES=${TARN_READS_TEST_SWITCHES})
endfunction()

# tarn_compile_alone(<source>...): sources of the calling directory kept out
# of their target's unity batches. Called before a return() that a build
# without tests takes, so that the fuzz projects see it too.
function(tarn_compile_alone)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# tarn_test_pch_holder([_32]): the holder of the 64-bit (or 32-bit) copy.
function(tarn_test_pch_holder)
  set(suffix "")
  if(ARGC GREATER 0)
    set(suffix "${ARGV0}")
  endif()
  set(holder tarn_test_pch${suffix})
  if(TARGET ${holder})
    return()
  endif()
  add_executable(${holder} ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
  if(suffix STREQUAL "_32")
    target_link_libraries(${holder} PRIVATE gtest32_main)
    tarn_make_32(${holder})
    target_compile_definitions(${holder} PRIVATE TARN_RUN32="${TARN_RUN32}")
  else()
    target_link_libraries(${holder} PRIVATE GTest::gmock GTest::gtest Threads::Threads)
  endif()
  target_precompile_headers(${holder} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  target_compile_options(${holder} PRIVATE ${TARN_TEST_CODE_FLAGS})
  tarn_test_code_compiler(${holder})
  target_compile_definitions(${holder} PRIVATE
    TARN_MODULE_DIR="${TARN_MODULE_DIR}"
    TARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TARN_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# How many of CTest's slots a test takes. The test command runs CTest with
# one slot a core: a test that keeps a core busy takes two (its own process
# and the tools, printers or agents it starts); a test that spends most of
# its time waiting (on agents, printers and clocks, with little work for the
# processor) takes one. So no more test processes run at once than there
# are cores, and the sanitizer build's processes, several times slower than
# optimised ones, do not crowd each other past their time limits.
set(TARN_TEST_SLOTS_BUSY 2)
set(TARN_TEST_SLOTS_WAITING 1)

# tarn_add_command_test(NAME <name> COMMAND ...): add_test of a test that
# keeps a core busy (a script running the tools, a fuzz target).
function(tarn_add_command_test)
  cmake_parse_arguments(A "" "NAME" "" ${ARGN})
  add_test(${ARGN})
  set_tests_properties(${A_NAME} PROPERTIES PROCESSORS ${TARN_TEST_SLOTS_BUSY})
endfunction()

# tarn_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENV ...] [M32]
#               [NO_UNITY] [WAITS]): a GoogleTest program and its test;
# WAITS for one that mostly waits (see the slots above; labelled "waits").
function(tarn_add_test name)
  if(NOT TARN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "M32;NO_UNITY;WAITS" "SHARDS" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(A_M32 AND NOT TARN_BUILD_32)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${TARN_TEST_CODE_FLAGS})
  tarn_test_code_compiler(${name})
  if(A_M32)
    target_link_libraries(${name} PRIVATE ${A_LIBS} gtest32_main)
    tarn_make_32(${name})
    target_compile_definitions(${name} PRIVATE TARN_RUN32="${TARN_RUN32}")
    list(APPEND A_LABELS m32)
    tarn_test_pch_holder(_32)
    target_precompile_headers(${name} REUSE_FROM tarn_test_pch_32)
  else()
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
    tarn_test_pch_holder()
    target_precompile_headers(${name} REUSE_FROM tarn_test_pch)
  endif()
  set(unity OFF)
  if(TARN_UNITY AND NOT A_NO_UNITY)
    set(unity ON)
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${unity} UNITY_BUILD_BATCH_SIZE ${TARN_UNITY_BATCH})
  if(TARN_TEST_CODE_CHECK AND NOT A_M32)
    tarn_test_code_check(${name} ${unity} ${A_SOURCES})
  endif()
  target_compile_definitions(${name} PRIVATE
    TARN_MODULE_DIR="${TARN_MODULE_DIR}"
    TARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TARN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(props PROCESSORS ${TARN_TEST_SLOTS_BUSY})
  if(A_WAITS)
    set(props PROCESSORS ${TARN_TEST_SLOTS_WAITING})
    list(APPEND A_LABELS waits)
  endif()
  if(A_LABELS)
    list(JOIN A_LABELS "\\;" labels)
    list(APPEND props LABELS "${labels}")
  endif()
  if(NOT A_SHARDS OR A_SHARDS LESS 2)
    if(A_ENV)
      list(JOIN A_ENV "\\;" env)
      list(APPEND props ENVIRONMENT "${env}")
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${props})
    return()
  endif()
  math(EXPR last "${A_SHARDS} - 1")
  foreach(index RANGE ${last})
    math(EXPR k "${index} + 1")
    set(test ${name}_${k}of${A_SHARDS})
    set(env ${A_ENV} GTEST_TOTAL_SHARDS=${A_SHARDS} GTEST_SHARD_INDEX=${index})
    add_test(NAME ${test} COMMAND ${name})
    set_tests_properties(${test} PROPERTIES ${props} ENVIRONMENT "${env}")
  endforeach()
endfunction()

# --- benchmarks -----------------------------------------------------------
# tarn_add_benchmark(name SOURCES ... [LIBS ...])
# A Google Benchmark program, built (when libbenchmark-dev is there) but not
# run by CTest: benchmarks are run by hand, in a release build.
find_package(benchmark QUIET)
# The optimised test build leaves the benchmark programs out: the sanitizer
# build compiles them, and they run only in a release build of their own.
option(TARN_BENCHMARKS "Build the benchmark programs (where Google Benchmark is installed)" ON)
function(tarn_add_benchmark name)
  if(NOT benchmark_FOUND OR NOT TARN_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
    TARN_MODULE_DIR="${TARN_MODULE_DIR}"
    TARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TARN_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# --- compiled resources ---------------------------------------------------
# Resource scripts (.rc) are compiled to the standard .res format by windres
# (binutils-mingw-w64-x86-64), preprocessed by the host's cpp.
find_program(TARN_WINDRES NAMES x86_64-w64-mingw32-windres windres)
find_program(TARN_RC_CPP NAMES cpp)

# tarn_compile_rc(<file.rc> <out.res> [INCLUDES dir...])
# Compiles a resource script to a .res file at build time (UTF-8 source text).
function(tarn_compile_rc rc res)
  cmake_parse_arguments(A "" "" "INCLUDES" ${ARGN})
  if(NOT TARN_WINDRES OR NOT TARN_RC_CPP)
    message(FATAL_ERROR "windres or cpp not found; install binutils-mingw-w64-x86-64 and cpp "
                        "(scripts/setup does)")
  endif()
  get_filename_component(rc ${rc} ABSOLUTE)
  get_filename_component(rcdir ${rc} DIRECTORY)
  set(incs --include-dir=${rcdir})
  foreach(d ${A_INCLUDES})
    list(APPEND incs --include-dir=${d})
  endforeach()
  # The list of included files stays in the build tree, not beside the output.
  get_filename_component(resname ${res} NAME)
  set(dep ${CMAKE_CURRENT_BINARY_DIR}/${resname}.d)
  add_custom_command(OUTPUT ${res}
    COMMAND ${TARN_WINDRES} --preprocessor=${TARN_RC_CPP}
            --preprocessor-arg=-MD --preprocessor-arg=-MF --preprocessor-arg=${dep}
            --preprocessor-arg=-MT --preprocessor-arg=${res}
            ${incs} -c 65001 -J rc -O res -i ${rc} -o ${res}
    DEPENDS ${rc}
    DEPFILE ${dep}
    COMMENT "Compiling resources ${rc}"
    VERBATIM)
endfunction()

# tarn_add_resources(<target> <file.rc> [INCLUDES dir...])
# Compiles the script and links the resources into the program or shared
# library <target>, where LoadStringW, FindResourceW... on its module handle
# find them (they travel in an ELF note, "TarnRes").
function(tarn_add_resources target rc)
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.res)
  tarn_compile_rc(${rc} ${res} ${ARGN})
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  file(CONFIGURE OUTPUT ${src} @ONLY CONTENT
"// Generated by tarn_add_resources: the compiled resources of @target@.
__asm__(
    \".pushsection .note.tarn.res,\\\"a\\\",@note\\n\"
    \".balign 4\\n\"
    \".long 8\\n\"
    \".long 2f - 1f\\n\"
    \".long 0x52455300\\n\"
    \".asciz \\\"TarnRes\\\"\\n\"
    \".balign 4\\n\"
    \"1:\\n\"
    \".incbin \\\"@res@\\\"\\n\"
    \"2:\\n\"
    \".balign 4\\n\"
    \".popsection\\n\");
")
  set_source_files_properties(${src} PROPERTIES OBJECT_DEPENDS ${res})
  target_sources(${target} PRIVATE ${src})
endfunction()
