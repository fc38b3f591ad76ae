# Compiler cache, warnings and the sanitizer switch shared by every target.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra)
# In a batched (unity) build each source is included into its batch, so GCC
# takes a test fixture in an anonymous namespace for one declared in a header
# shared by several files and warns that the test classes derived from it
# have internal linkage. Within a batch that is what the fixture intends.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# lld links the large test programs several times faster than the system's
# default linker; the build falls back to that one where lld is missing.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld ZUQ_HAVE_LLD)
if(ZUQ_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# ZUQ_SANITIZE=ON builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer; UB reports abort so tests fail on them.
option(ZUQ_SANITIZE "Build with ASan and UBSan" OFF)
if(ZUQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# zuq_add_test(<name> [QT_MAIN | WIDGETS_MAIN] SOURCES ... LIBS ...): one
# GoogleTest executable per tests folder, its cases found by
# gtest_discover_tests. Its main (testsupport/) gives the process a program
# folder of its own; QT_MAIN adds one QCoreApplication for the whole run,
# WIDGETS_MAIN one QApplication (widget tests only, built with ZUQ_WIDGETS).
function(zuq_add_test name)
  cmake_parse_arguments(ARG "QT_MAIN;WIDGETS_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # The test code itself is not optimised in the sanitizer build: it
  # compiles in half the time, and what it tests keeps its flags.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
  # CTest starts the program once for every case: linked at a fixed address,
  # it starts without relocating its own (sanitizer-sized) data each time.
  target_link_options(${name} PRIVATE $<$<CONFIG:Debug>:-no-pie>)
  if(ARG_WIDGETS_MAIN)
    set(main zuq_test_main_widgets)
  elseif(ARG_QT_MAIN)
    set(main zuq_test_main_qt)
  else()
    set(main zuq_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${main} zuq_test_program_folder ${ARG_LIBS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 600
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1")
endfunction()
