# libFuzzer targets: each is built with clang in a build of its own by
# scripts/run_fuzz.sh and run for a bounded time over a copy of its committed
# corpus, as a test labelled "fuzz". ZUQ_CLANGXX is empty where clang++ is
# missing; callers then add no fuzz test.
find_program(ZUQ_CLANGXX clang++)
set(ZUQ_FUZZ_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/run_fuzz.sh)

# CMake hands the script what to compile (the
# sources of the targets a fuzz target covers), the include folders and the
# definitions, one a line in a folder of lists.
# The .cpp sources of a target as absolute paths.
function(zuq_target_cpp_sources target out)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(result)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cpp$")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
      list(APPEND result ${source})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The project's libraries a target links, directly or not, itself included.
function(zuq_link_closure target out)
  set(result ${target})
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(type ${current} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(NOT TARGET "${link}")
        continue()
      endif()
      get_target_property(aliased ${link} ALIASED_TARGET)
      if(aliased)
        set(link ${aliased})
      endif()
      get_target_property(imported ${link} IMPORTED)
      if(NOT imported AND NOT link IN_LIST result)
        list(APPEND result ${link})
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# zuq_add_fuzz(<test name> SECONDS s TIMEOUT t CORPUS dir [MAX_LEN bytes]
#              SOURCES ... INCLUDES ... DEFINES ... [LIBS ...]): the longest
# input is 4096 bytes unless MAX_LEN says otherwise. LIBS are linker
# arguments for the system libraries the sources call (-lspandsp).
function(zuq_add_fuzz name)
  cmake_parse_arguments(ARG "" "SECONDS;TIMEOUT;CORPUS;MAX_LEN" "SOURCES;INCLUDES;DEFINES;LIBS" ${ARGN})
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 4096)
  endif()
  set(lists ${CMAKE_CURRENT_BINARY_DIR}/fuzz-lists-${name})
  file(GENERATE OUTPUT ${lists}/sources.txt CONTENT "$<JOIN:${ARG_SOURCES},\n>\n")
  file(GENERATE OUTPUT ${lists}/includes.txt CONTENT "$<JOIN:${ARG_INCLUDES},\n>\n")
  file(GENERATE OUTPUT ${lists}/defines.txt CONTENT "$<JOIN:${ARG_DEFINES},\n>\n")
  file(GENERATE OUTPUT ${lists}/libs.txt CONTENT "$<JOIN:${ARG_LIBS},\n>\n")
  add_test(NAME ${name}
    COMMAND ${ZUQ_FUZZ_SCRIPT} ${ZUQ_CLANGXX} ${lists} ${CMAKE_CURRENT_BINARY_DIR}/${name}
            ${ARG_CORPUS} ${ARG_SECONDS} ${ARG_MAX_LEN})
  # The test compiles its sources first: on a saturated machine that takes
  # many times its usual minute, so the time-out is at least half an hour.
  set(timeout ${ARG_TIMEOUT})
  if(timeout LESS 1800)
    set(timeout 1800)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} LABELS fuzz)
endfunction()

