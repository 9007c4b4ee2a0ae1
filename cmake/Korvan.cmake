# Helpers every folder uses. A folder is one static library built from its .cpp files;
# files ending in _test.cpp form the folder's one test binary, files ending in _bench.cpp
# its one benchmark binary, and files ending in _main.cpp are program entry points.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra)
  if(NOT CMAKE_LINKER_TYPE)
    add_link_options(-fuse-ld=lld)
  endif()
  # A full-length build id names each binary in crash reports and dumps.
  add_link_options(-Wl,--build-id=sha1)
  # Each function and object in its own section, and the linker keeps only what a program
  # reaches: with unity builds one object holds a whole folder, and a program must still carry
  # only the code (and the shared libraries) it uses; the update helper, say, no HTTP client.
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections -Wl,--as-needed)
endif()
# KORVAN_WERROR (scripts/test.sh turns it on): any warning in our own code fails the build, so a
# new one is mended when it appears instead of joining the build's output unread. Off by default:
# a newcomer's build with another compiler version must not stop at a warning that one finds.
# The sanitizer and fuzzing builds keep warnings as warnings: their instrumentation changes what
# the optimizer inlines and so what it reports; they are there to find faults at run time.
option(KORVAN_WERROR "Treat warnings in the project's own code as errors (the test build)" OFF)
if(KORVAN_WERROR AND NOT KORVAN_SANITIZE AND NOT KORVAN_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Werror)
  # GCC 12 at -O2 reports false findings inside libstdc++ once its string and vector code is
  # inlined into ours: -Wrestrict for a literal + std::string&& (GCC bug 105329), -Warray-bounds
  # for a vector's insert of a few bytes (bug 107852), -Wmaybe-uninitialized for a
  # std::optional's payload read behind has_value() (bug 80635). Only the units where they were
  # seen keep those warnings as warnings; every other warning, and these anywhere else, fail.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    set(korvan_libstdcxx_false_positives
        client_ui_windows "restrict"
        client_ui_dialogs "restrict"
        client_features_items "restrict,maybe-uninitialized"
        client_features_trade "restrict,array-bounds"
        client_features_shop "array-bounds,maybe-uninitialized"
        client_render "maybe-uninitialized"
        client_app "restrict"
        tools_realm "maybe-uninitialized")
    function(korvan_werror_exemptions)
      set(list ${korvan_libstdcxx_false_positives})
      while(list)
        list(POP_FRONT list target warnings)
        if(TARGET ${target})
          string(REPLACE "," ";" warnings "${warnings}")
          foreach(warning ${warnings})
            target_compile_options(${target} PRIVATE -Wno-error=${warning})
          endforeach()
        endif()
      endwhile()
    endfunction()
    # Run once every folder has defined its targets.
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL korvan_werror_exemptions)
  endif()
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # A unity unit keeps 1-2 GB of compiler data live; GCC's default collector runs often below
  # that and hands pages back to the system only to fault them in again. Collecting from 1 GB on,
  # and only after the heap has grown fivefold, takes a tenth or more off each unit's CPU time
  # for about a quarter more memory.
  add_compile_options(--param=ggc-min-expand=400 --param=ggc-min-heapsize=1048576 -pipe)
endif()

if(KORVAN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KORVAN_FUZZ needs clang++ (CMAKE_CXX_COMPILER=clang++)")
  endif()
  # Everything is instrumented for coverage; only the fuzz programs link the libFuzzer driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -g)
  add_link_options(-fsanitize=address,undefined)
endif()

if(KORVAN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Every test ctest runs reports leaks without those of the system libraries listed in
  # cmake/lsan_suppressions.txt, and prints UBSan's findings with their stacks. ctest reads
  # the file below before it starts a test; options already in the environment still apply.
  # The leak check does not follow the blocks of dynamic thread-local storage: with them it
  # read a bogus range of a WebKit thread of the launcher's window and crashed ("Tracer caught
  # signal 11"). GTK's accessibility bridge, which has no bus to talk to under Xvfb, is not
  # loaded: it keeps strings of its set-up that no one frees.
  set(korvan_sanitizer_environment ${PROJECT_BINARY_DIR}/sanitizer_environment.cmake)
  file(WRITE ${korvan_sanitizer_environment}
       "set(ENV{LSAN_OPTIONS} \"suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.txt:intercept_tls_get_addr=0:\$ENV{LSAN_OPTIONS}\")\n"
       "set(ENV{UBSAN_OPTIONS} \"print_stacktrace=1:\$ENV{UBSAN_OPTIONS}\")\n"
       "set(ENV{NO_AT_BRIDGE} 1)\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${korvan_sanitizer_environment})
endif()

# How many times slower than a plain optimized build this build's own code may run: under the
# sanitizers our loads and frames take several times as long (a map the play suite's launcher
# road enters took 55 s to load), while the software GPU, not instrumented, keeps its pace.
# Tests that wait on whole programs stretch their bounds by it.
if(KORVAN_SANITIZE OR KORVAN_FUZZ)
  set(KORVAN_TEST_SLOWNESS 3)
else()
  set(KORVAN_TEST_SLOWNESS 1)
endif()

# Unity builds: each library's and test binary's files are compiled together in batches of
# KORVAN_UNITY_BATCH, so the headers they share (the standard library, GoogleTest, FlatBuffers
# readers, the folder's own headers) are parsed once per batch instead of once per file; parsing
# and instantiating headers is most of what a file costs. File-local names therefore must not
# clash inside a folder: helpers live in anonymous namespaces under names of their own, and
# duplicated helpers are shared through a header instead.
# Where the time of such a unit goes (GCC 12, -ftime-report): about a third in the front end
# (parsing, template instantiation, overload resolution) and two thirds in code generation,
# spread evenly over thousands of functions, with no pass or function that stands out. Compiled
# one file at a time, client_world's tests took 745 CPU-s against 78 as one unit; in such a test
# unit three fifths of the object code are the test bodies with their expanded assertions.
option(KORVAN_UNITY "Compile each folder's files in unity batches" ON)
set(KORVAN_UNITY_BATCH "0" CACHE STRING
    "Source files per unity batch; 0: each library and test binary is one unit (the least CPU for a
    whole build; a smaller batch rebuilds less after an edit)")

# korvan_unity(<target>)
# GCC warns of a class whose member has a type of an anonymous namespace when the class is not
# defined in the main file; in a unity unit no .cpp file is the main file, so the warning says
# nothing there.
function(korvan_unity target)
  if(KORVAN_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KORVAN_UNITY_BATCH})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# Compile cost. The tests' own code is compiled once and run once; optimizing it at -O3
# costs more compile time than it saves in running, so optimized builds compile it at
# KORVAN_TEST_OPTIMIZATION (a third less compile time per test file at -O1; -Og takes about a
# sixth off -O1 again in the heavier test units, and -O0 no more than -Og while it leaves the
# test code's own loops unoptimized). The libraries under test keep the flags of the build type.
# KORVAN_PCH precompiles GoogleTest and GoogleMock for the test binaries. With GCC 12 it does
# not pay: loading the 110 MB precompiled header costs about what parsing the headers does,
# and standard library code inlined from it loses its system-header mark, so GCC's false
# positives there turn into warnings (suppressed below). It is off by default; clang, whose
# precompiled headers load lazily, may gain from it. With unity builds of one unit per test
# binary it cannot pay: each precompiled header would be used by one unit only.
option(KORVAN_PCH "Precompile GoogleTest and GoogleMock for the test binaries" OFF)
set(KORVAN_TEST_OPTIMIZATION "-Og" CACHE STRING
    "Optimization of the test files in optimized builds (empty: the build type's own)")
# The test peers and fixture writers (tools/) do real work in every test run, unlike the test
# files: they write the demo folder, its textures and packs, and serve the realm. At -Og the demo
# folder writer's tests ran about half again as long as at -O1, so they keep -O1.
set(KORVAN_TEST_PEER_OPTIMIZATION "-O1" CACHE STRING
    "Optimization of the test peers and fixture writers (tools/) in optimized builds (empty: the build type's own)")

# korvan_library(<name> [DEPS <targets...>] [SOURCES_EXTRA <files...>])
# Collects the folder's sources (not tests, benchmarks or mains) into a static library.
function(korvan_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES_EXTRA" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(_test|_bench|_main)\\.cpp$")
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources} ${ARG_SOURCES_EXTRA})
  korvan_unity(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# korvan_test_flags(<target>)
# The flags of the tests' own code (see KORVAN_TEST_OPTIMIZATION; a debug build keeps -O0).
function(korvan_test_flags target)
  if(KORVAN_TEST_OPTIMIZATION AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    target_compile_options(${target} PRIVATE ${KORVAN_TEST_OPTIMIZATION})
  endif()
endfunction()

# korvan_runs_programs(<target> <programs or files...>)
# A test binary that starts other programs of the build needs them built before it runs, not
# before it compiles: add_dependencies would hold its compile back until those programs were
# linked (the game's, after the largest unit of the build), leaving it to the end of the build
# beside nothing else. The programs become inputs of its link instead. A plain path names a file
# another rule of the build writes.
function(korvan_runs_programs target)
  foreach(program ${ARGN})
    if(TARGET ${program})
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${program}>)
    else()
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${program})
    endif()
  endforeach()
endfunction()

# korvan_tests(<library> [SHARDS <n>] [DEPS <targets...>])
# Builds <library>_tests from the folder's *_test.cpp files with one shared main. With SHARDS,
# the binary runs as n ctest entries (<library>_1of<n>, ...), each a GoogleTest shard of the
# tests, so that a long suite keeps every core busy instead of running last and alone.
function(korvan_tests library)
  cmake_parse_arguments(ARG "" "SHARDS" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${library}_tests ${tests})
  korvan_unity(${library}_tests)
  korvan_test_flags(${library}_tests)
  target_link_libraries(${library}_tests PRIVATE ${library} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_property(GLOBAL APPEND PROPERTY KORVAN_TEST_TARGETS ${library}_tests)
  set(environment "KORVAN_SOURCE_DIR=${PROJECT_SOURCE_DIR};KORVAN_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${library} COMMAND ${library}_tests --gtest_brief=1
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${library} PROPERTIES TIMEOUT 900 ENVIRONMENT "${environment}")
    set_property(GLOBAL PROPERTY KORVAN_SUITE_${library} ${library})
    return()
  endif()
  set(names)
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(name ${library}_${number}of${ARG_SHARDS})
    add_test(NAME ${name} COMMAND ${library}_tests --gtest_brief=1
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 ENVIRONMENT
             "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
    list(APPEND names ${name})
  endforeach()
  set_property(GLOBAL PROPERTY KORVAN_SUITE_${library} ${names})
endfunction()

# korvan_suite_tests(<library> <result>)
# The ctest entries of <library>'s test binary: the suite itself, or its shards.
function(korvan_suite_tests library result)
  get_property(names GLOBAL PROPERTY KORVAN_SUITE_${library})
  set(${result} ${names} PARENT_SCOPE)
endfunction()

# Benchmarks. A build makes one Google Benchmark program per library (<library>_bench). CI never
# runs them but must keep them building, and one unit per library cost about a sixth of a whole
# build, most of it parsing the same headers again. With KORVAN_BENCHMARK_CHECK every library's
# benchmark files are compiled together as one unit, unoptimized, into korvan_benchmarks_check, a
# program that is linked and never run; the per-library programs stay defined but out of the
# default build (`--target <library>_bench` builds one, with the build type's flags). As all the
# benchmark files share that unit, their file-local names must not clash across folders either.
option(KORVAN_BENCHMARK_CHECK
       "Build every benchmark in one unoptimized program only to check that it builds (CI)" OFF)

# korvan_benchmarks(<library> [DEPS <targets...>])
# Builds <library>_bench from the folder's *_bench.cpp files (not run by the tests).
function(korvan_benchmarks library)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT KORVAN_BENCHMARKS)
    return()
  endif()
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
  if(NOT benches)
    return()
  endif()
  add_executable(${library}_bench ${benches})
  korvan_unity(${library}_bench)
  target_link_libraries(${library}_bench PRIVATE ${library} ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  if(KORVAN_BENCHMARK_CHECK)
    set_target_properties(${library}_bench PROPERTIES EXCLUDE_FROM_ALL ON)
    set_property(GLOBAL APPEND PROPERTY KORVAN_BENCHMARK_TARGETS ${library}_bench)
    # The check program is defined at the top, where a package found in this folder (Vulkan's,
    # say) is not seen unless its targets are global.
    foreach(dependency ${ARG_DEPS})
      if(TARGET ${dependency})
        get_target_property(imported ${dependency} IMPORTED)
        get_target_property(global ${dependency} IMPORTED_GLOBAL)
        get_target_property(aliased ${dependency} ALIASED_TARGET)
        get_target_property(folder ${dependency} SOURCE_DIR)
        if(imported AND NOT global AND NOT aliased AND folder STREQUAL CMAKE_CURRENT_SOURCE_DIR)
          set_target_properties(${dependency} PROPERTIES IMPORTED_GLOBAL TRUE)
        endif()
      endif()
    endforeach()
  endif()
endfunction()

# korvan_benchmark_check()
# With KORVAN_BENCHMARK_CHECK, builds korvan_benchmarks_check from the sources, links, definitions,
# options and dependencies of every <library>_bench, read once every folder has added its own.
# Call it once, after every folder was added.
function(korvan_benchmark_check)
  get_property(targets GLOBAL PROPERTY KORVAN_BENCHMARK_TARGETS)
  if(NOT KORVAN_BENCHMARKS OR NOT KORVAN_BENCHMARK_CHECK OR NOT targets)
    return()
  endif()
  add_executable(korvan_benchmarks_check)
  korvan_unity(korvan_benchmarks_check)
  foreach(target ${targets})
    get_target_property(folder ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      if(NOT IS_ABSOLUTE "${source}")
        set(source ${folder}/${source})
      endif()
      target_sources(korvan_benchmarks_check PRIVATE ${source})
    endforeach()
    foreach(property LINK_LIBRARIES COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
      get_target_property(values ${target} ${property})
      if(values)
        set_property(TARGET korvan_benchmarks_check APPEND PROPERTY ${property} ${values})
      endif()
    endforeach()
    # What a benchmark needs before it compiles (generated headers); the programs it starts are
    # left out, as the check never runs: waiting on them held its compile back to the build's end.
    get_target_property(dependencies ${target} MANUALLY_ADDED_DEPENDENCIES)
    if(NOT dependencies)
      set(dependencies)
    endif()
    foreach(dependency ${dependencies})
      get_target_property(type ${dependency} TYPE)
      if(NOT type STREQUAL "EXECUTABLE")
        add_dependencies(korvan_benchmarks_check ${dependency})
      endif()
    endforeach()
  endforeach()
  foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
    get_target_property(values korvan_benchmarks_check ${property})
    if(values)
      list(REMOVE_DUPLICATES values)
      set_target_properties(korvan_benchmarks_check PROPERTIES ${property} "${values}")
    endif()
  endforeach()
  # Never run: optimizing it would only cost compile time.
  target_compile_options(korvan_benchmarks_check PRIVATE -O0)
endfunction()

# korvan_flags_of(<target> <result>)
# The target's own compile definitions and options as one text; an unset property is empty.
function(korvan_flags_of target result)
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(NOT definitions)
    set(definitions "")
  endif()
  if(NOT options)
    set(options "")
  endif()
  set(${result} "${definitions}|${options}" PARENT_SCOPE)
endfunction()

# korvan_precompile_tests()
# Gives every test binary the precompiled GoogleTest and GoogleMock headers. Test binaries
# whose compile flags are the common ones share one precompiled header, built once by
# korvan_test_pch; a binary with definitions or options of its own gets its own copy, as a
# precompiled header is only valid for the flags it was built with. Call it once, after
# every folder was added.
function(korvan_precompile_tests)
  if(NOT KORVAN_PCH)
    return()
  endif()
  set(headers <gtest/gtest.h> <gmock/gmock.h>)
  # Every test binary links the platform layer (every folder links down to it), so its
  # usage requirements (the SDL2 definitions) are part of the common flags.
  add_executable(korvan_test_pch ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  korvan_test_flags(korvan_test_pch)
  target_link_libraries(korvan_test_pch PRIVATE platform GTest::gtest GTest::gmock GTest::gtest_main)
  target_precompile_headers(korvan_test_pch PRIVATE ${headers})
  korvan_flags_of(korvan_test_pch common)
  get_property(targets GLOBAL PROPERTY KORVAN_TEST_TARGETS)
  foreach(target ${targets})
    korvan_flags_of(${target} flags)
    if(flags STREQUAL common)
      target_precompile_headers(${target} REUSE_FROM korvan_test_pch)
    else()
      target_precompile_headers(${target} PRIVATE ${headers})
    endif()
  endforeach()
  # GCC loses the system-header mark of standard library code that comes from a precompiled
  # header and then reports its false overread and bounds findings inside std::string.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    foreach(target korvan_test_pch ${targets})
      target_compile_options(${target} PRIVATE -Wno-stringop-overread -Wno-array-bounds)
    endforeach()
  endif()
endfunction()

# korvan_software_gpu_suite(<library>)
# The test suites that draw on the software GPU run one at a time: lavapipe renders on every
# core, and two of them side by side on a small or busy machine slow each other's frames many
# times over. Suites that do not draw still run beside them.
function(korvan_software_gpu_suite library)
  korvan_suite_tests(${library} names)
  set_tests_properties(${names} PROPERTIES RESOURCE_LOCK software_gpu)
endfunction()
