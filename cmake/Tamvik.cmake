# Shared build rules of the project: warnings, sanitizers and the helpers that turn a folder into
# a library or a test program. Folders are globbed so that adding a file never needs a CMake edit.

add_library(tamvik_options INTERFACE)
target_compile_options(tamvik_options INTERFACE -Wall -Wextra)
target_include_directories(tamvik_options INTERFACE ${PROJECT_SOURCE_DIR})
if(TAMVIK_WERROR)
  target_compile_options(tamvik_options INTERFACE -Werror)
endif()
# LLVM's linker where the compiler can use it (tools/common.sh installs it): it links a sanitizer
# test program in less than half the CPU time of the default one and a quarter of its wall time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld TAMVIK_HAVE_LLD)
if(TAMVIK_HAVE_LLD)
  target_link_options(tamvik_options INTERFACE -fuse-ld=lld)
endif()
if(TAMVIK_SANITIZE)
  target_compile_options(tamvik_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(tamvik_options INTERFACE -fsanitize=address,undefined)
endif()
if(TAMVIK_TSAN)
  if(TAMVIK_SANITIZE)
    message(FATAL_ERROR "TAMVIK_TSAN and TAMVIK_SANITIZE cannot be combined")
  endif()
  target_compile_options(tamvik_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tamvik_options INTERFACE -fsanitize=thread)
endif()
if(TAMVIK_FUZZ)
  # Coverage for libFuzzer in every library but the per-pixel arithmetic of
  # fuzz/coverage_ignore.txt; the fuzz targets link the fuzzer itself.
  # The compiler's dependency files do not name the list: its digest on the command line makes a
  # changed list rebuild every object. (The compiler cache hashes the list's contents only when
  # told: tools/fuzz names it in CCACHE_EXTRAFILES.)
  set(coverage_ignore ${PROJECT_SOURCE_DIR}/fuzz/coverage_ignore.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${coverage_ignore})
  file(MD5 ${coverage_ignore} coverage_ignore_md5)
  target_compile_options(tamvik_options INTERFACE -fsanitize=fuzzer-no-link
    -fsanitize-coverage-ignorelist=${coverage_ignore})
  target_compile_definitions(tamvik_options INTERFACE
    TAMVIK_COVERAGE_IGNORE_MD5=${coverage_ignore_md5})
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Unity.cmake)

# tamvik_library(<name> [DIRS <dir>...] [DEPS <target>...] [ALONE])
# One static library from every .cpp in the given folders (default: the current folder).
#
# A library's files are compiled TAMVIK_BATCH at a time, as CMake's unity build: a generated
# translation unit includes them one after another, so the headers they share are parsed once
# (most of a file's compile time). The files of one batch share their file-local names (anonymous
# namespaces, statics, constants), so two files of a library do not give one such name two
# meanings. ALONE keeps a library's files apart (the battle's events and effects, whose files
# repeat many local names); a file that cannot share a batch has SKIP_UNITY_BUILD_INCLUSION.
# The fuzz build compiles each file alone: its check (tools/check_fuzz_build) runs clang over each
# file with the file's own command.
function(tamvik_library name)
  cmake_parse_arguments(ARG "ALONE" "" "DIRS;DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC tamvik_options ${ARG_DEPS})
    if(TAMVIK_BATCH GREATER 1 AND NOT ARG_ALONE AND NOT TAMVIK_FUZZ)
      set_target_properties(${name} PROPERTIES
        UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${TAMVIK_BATCH})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE tamvik_options ${ARG_DEPS})
  endif()
endfunction()

# Test programs are linked position-dependent (-no-pie). A position-independent sanitizer build
# carries millions of relative relocations (the sanitizers' descriptors of every global) that the
# loader applies at each start, touching and copying most of the data pages; with one process per
# case (TAMVIK_TEST_CASES) that start is paid thousands of times a run.
# Sanitizers work the same either way. The program itself stays position-independent.
set(TAMVIK_TEST_LINK_OPTIONS -no-pie)

# How a test program's cases become CTest tests. By default each program runs as a few processes
# (GoogleTest's own sharding: shard i of n runs every n-th case): a sanitizer build pays 0.2-0.9 s
# of CPU for each process start (loading, the sanitizers' set-up, the leak scan at exit), and one
# process per case made tools/test's run about 1.6 times as long. With TAMVIK_TEST_CASES=ON every
# case is a CTest test of its own, for `ctest -R <case>` while working on a few cases.
#
# tamvik_test(<name> DIRS <dir>... DEPS <target>... [SHARDS <n>])
# One GoogleTest program from every .cpp in the given folders. It runs as <n> CTest tests named
# <name>/<i> (default 1); give the programs with the longest runs more, so that the shards take
# well under a minute each on one core and spread over the machine's cores.
function(tamvik_test name)
  cmake_parse_arguments(ARG "" "SHARDS" "DIRS;DEPS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  tamvik_batch_sources(${name} sources ${sources})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE tamvik_options ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_link_options(${name} PRIVATE ${TAMVIK_TEST_LINK_OPTIONS})
  if(TAMVIK_SANITIZE)
    # The test bodies (assertion macros, fixtures) are most of the sanitizer build's compile time
    # and gain nothing from the optimiser; the code under test keeps the build type's level.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(TAMVIK_TEST_CASES)
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 120)
    return()
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${name}/${i} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    # The longer programs' shards first (COST orders a run that has no timings of an earlier one).
    # A shard takes well under a minute; its limit is several times that, for a loaded machine,
    # and ends a hung shard with its name in the log without holding CI up for long.
    set_tests_properties(${name}/${i} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${i}"
      COST ${ARG_SHARDS}
      TIMEOUT 300)
  endforeach()
endfunction()
