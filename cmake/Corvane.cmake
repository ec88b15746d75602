# Shared build settings and the helpers every folder uses.

# Every target links corvane_options: include roots, warnings and sanitizer flags.
add_library(corvane_options INTERFACE)
target_include_directories(corvane_options INTERFACE
  ${PROJECT_SOURCE_DIR}/engines
  ${PROJECT_SOURCE_DIR}/common/include
  ${PROJECT_SOURCE_DIR})
target_compile_options(corvane_options INTERFACE -Wall -Wextra)
target_compile_definitions(corvane_options INTERFACE _GNU_SOURCE)

if(CORVANE_SANITIZE)
  target_compile_options(corvane_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(corvane_options INTERFACE -fsanitize=address,undefined)
endif()

if(CORVANE_TSAN)
  target_compile_options(corvane_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(corvane_options INTERFACE -fsanitize=thread)
endif()

if(CORVANE_FUZZ)
  target_compile_options(corvane_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(corvane_options INTERFACE -fsanitize=address,undefined)
endif()

# corvane_library(<name> SOURCES <files...> [PUBLIC_DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# One static library per folder of the layout.
function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC corvane_options ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# corvane_test(<name> LABEL <label> SOURCES <files...> LIBS <targets...> [RUN_ELSEWHERE <suites...>])
# A GoogleTest executable whose tests are registered with CTest under the label. The suites of
# RUN_ELSEWHERE are left out: a test of the folder's own runs them where they can run (under
# xvfb-run, with a sound driver), so they are not listed a second time as skipped.
function(corvane_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS;RUN_ELSEWHERE" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE corvane_options ${ARG_LIBS} test_support GTest::gmock GTest::gtest_main Threads::Threads)
  set(filter "*")
  if(ARG_RUN_ELSEWHERE)
    list(TRANSFORM ARG_RUN_ELSEWHERE APPEND ".*")
    list(JOIN ARG_RUN_ELSEWHERE ":" elsewhere)
    set(filter "-${elsewhere}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES LABELS ${ARG_LABEL}
    TEST_FILTER ${filter}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
endfunction()

# corvane_bench(<name> [XVFB] SOURCES <files...> LIBS <targets...>)
# XVFB: make bench runs it on its own X server.
function(corvane_bench name)
  cmake_parse_arguments(ARG "XVFB" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE corvane_options ${ARG_LIBS} test_support benchmark::benchmark Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY CORVANE_BENCHMARKS ${name})
  if(ARG_XVFB)
    set_property(GLOBAL APPEND PROPERTY CORVANE_XVFB_BENCHMARKS ${name})
  endif()
endfunction()

# corvane_fuzzer(<name> SOURCES <files...> LIBS <targets...>)
# A libFuzzer target in the fuzz build; in the ordinary builds the same entry point with a replay main.
# Every target made here replays each file of fuzz/corpus/<name>/ as the test fuzz_corpus.<name> (label fuzz-corpus).
function(corvane_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(CORVANE_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY CORVANE_FUZZERS ${name})
  else()
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/CorpusReplay.cpp)
    add_test(NAME fuzz_corpus.${name} COMMAND ${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(fuzz_corpus.${name} PROPERTIES LABELS fuzz-corpus)
  endif()
  target_link_libraries(${name} PRIVATE corvane_options ${ARG_LIBS} test_support)
endfunction()

# corvane_folder_library(<name> [FLOORS <folders...>] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# The library of the current folder: every .cpp below it (subfolders such as MACOSX/ or SDL/ included).
# Globbing keeps the folders that several people add files to free of list edits.
# FLOORS names the library's subfolders, lowest first: the library is built from those alone, and
# each includes only itself and the floors below it (tests/check_floor.py reads the list here).
function(corvane_folder_library name)
  cmake_parse_arguments(ARG "" "" "FLOORS;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(ARG_FLOORS)
    list(TRANSFORM ARG_FLOORS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE patterns)
    list(TRANSFORM patterns APPEND /*.cpp)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  corvane_library(${name} SOURCES ${sources} PUBLIC_DEPS ${ARG_PUBLIC_DEPS} PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
endfunction()

# corvane_folder_tests(<library> LABEL <label> [LIBS ...] [RUN_ELSEWHERE <suites...>])
# One GoogleTest executable, <library>_tests, from every *_test.cpp of the current folder.
function(corvane_folder_tests lib)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS;RUN_ELSEWHERE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  corvane_test(${lib}_tests LABEL ${ARG_LABEL} SOURCES ${sources} LIBS ${lib} ${ARG_LIBS} RUN_ELSEWHERE ${ARG_RUN_ELSEWHERE})
endfunction()

# corvane_xvfb_test(<name> TARGET <executable> LABEL <label> [ARGS ...])
# The test program on its own X server (xvfb-run, a 1024x768 screen of 24 bits) with SDL's X11
# driver. The X servers' start-up takes turns within one ctest run. -noreset: a test that closes
# its display and opens it again would otherwise meet the server resetting after its last client.
function(corvane_xvfb_test name)
  cmake_parse_arguments(ARG "" "TARGET;LABEL" "ARGS" ${ARGN})
  add_test(NAME ${name}
    COMMAND xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset"
            env SDL_VIDEODRIVER=x11 $<TARGET_FILE:${ARG_TARGET}> ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} RESOURCE_LOCK xvfb TIMEOUT 120
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/Components_Clipboard/x11-leaks.supp")
endfunction()
