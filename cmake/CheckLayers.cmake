# Keeps the link line the boundary between the layers: the configuration
# fails when the links between this project's libraries form a cycle, or
# when a logic library reaches Qt Widgets. A library is on the Widgets side
# by where it lives or by its name, never by a list:
#   - its name ends in "_widgets" (zuq_controls_widgets, zuq_client_map_widgets);
#   - or it is a shared library whose C interface takes a widget: its folder's
#     CMakeLists.txt says so with
#       set_property(DIRECTORY PROPERTY ZUQ_WIDGETS_INTERFACE ON)
#     (Sollenta, Pavrel, Quillan, Ostrana, Lumora); the folder's static
#     libraries still follow the name rule.
# A shared library keeps what it links privately behind its C interface: a
# caller reaches only what the library passes on. Programs and tests may
# link anything. docs/folders.md lists what each may link.

# Whether the library may reach Qt Widgets (out: TRUE or FALSE).
function(zuq_may_link_widgets target out)
  set(result FALSE)
  get_target_property(type ${target} TYPE)
  get_target_property(folder ${target} SOURCE_DIR)
  get_property(interface DIRECTORY ${folder} PROPERTY ZUQ_WIDGETS_INTERFACE)
  if(target MATCHES "_widgets$" OR (type STREQUAL "SHARED_LIBRARY" AND interface))
    set(result TRUE)
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(zuq_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    zuq_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets a target links directly, aliases resolved. Imported targets
# seen only in another folder (Qt6::Widgets) are kept by name. As a
# dependency (third argument DEPENDENCY), a shared library gives only the
# links it passes on to its callers.
function(zuq_link_targets target out)
  get_target_property(type ${target} TYPE)
  set(items)
  if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT (ARGV2 STREQUAL "DEPENDENCY" AND type STREQUAL "SHARED_LIBRARY"))
    get_target_property(items ${target} LINK_LIBRARIES)
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  set(result)
  foreach(item IN LISTS items interface)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item MATCHES "\\$<" OR NOT (TARGET "${item}" OR item MATCHES "::"))
      continue()
    endif()
    if(TARGET "${item}")
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        set(item ${aliased})
      endif()
    endif()
    list(APPEND result ${item})
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Depth-first walk over what linking a target brings in: fails on a cycle;
# returns every target reached.
function(zuq_walk_links target path out)
  if(NOT TARGET "${target}")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  get_property(reached GLOBAL PROPERTY ZUQ_REACHED_${target} SET)
  if(reached)
    get_property(result GLOBAL PROPERTY ZUQ_REACHED_${target})
    set(${out} ${result} PARENT_SCOPE)
    return()
  endif()
  if(target IN_LIST path)
    list(APPEND path ${target})
    list(JOIN path " -> " shown)
    message(FATAL_ERROR "Link cycle: ${shown}")
  endif()
  zuq_link_targets(${target} links DEPENDENCY)
  set(result ${links})
  set(next ${path})
  list(APPEND next ${target})
  foreach(link IN LISTS links)
    zuq_walk_links(${link} "${next}" more)
    list(APPEND result ${more})
  endforeach()
  list(REMOVE_DUPLICATES result)
  set_property(GLOBAL PROPERTY ZUQ_REACHED_${target} "${result}")
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(zuq_check_layers)
  zuq_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "LIBRARY$")
      continue()
    endif()
    # The library's own links in full, then what each of them brings in.
    zuq_link_targets(${target} links)
    set(reached ${links})
    foreach(link IN LISTS links)
      zuq_walk_links(${link} "${target}" more)
      list(APPEND reached ${more})
    endforeach()
    if("Qt6::Widgets" IN_LIST reached)
      zuq_may_link_widgets(${target} allowed)
      if(NOT allowed)
        message(FATAL_ERROR "${target} is logic but links Qt Widgets: a library on the Widgets side takes a "
                            "name ending in _widgets (see cmake/CheckLayers.cmake)")
      endif()
    endif()
  endforeach()
endfunction()

zuq_check_layers()
