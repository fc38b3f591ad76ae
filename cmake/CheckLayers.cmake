# Keeps the link line the boundary between the layers: the configuration
# fails when the links between this project's libraries form a cycle, or
# when a library outside ZUQ_WIDGET_TARGETS reaches Qt Widgets. A shared
# library keeps what it links privately behind its C interface: a caller
# reaches only what the library passes on. Programs and tests may link
# anything. docs/folders.md lists what each may link.
set(ZUQ_WIDGET_TARGETS
  zuq_ui_widgets zuq_core_widgets zuq_controls zuq_client_main_widgets zuq_client_maindlg
  zuq_client_video_widgets zuq_client_alarm_widgets zuq_client_recsearch_widgets zuq_karvela zuq_karvela_main
  zuq_dexalon zuq_sollenta_controls zuq_sollenta_pages Sollenta Pavrel
  Quillan zuq_dorvik zuq_media_picture_widgets
  zuq_test_main_widgets zuq_testsupport_ui
  zuq_stordel_widgets zuq_ostrana_dialogs Ostrana
  zuq_client_device_widgets zuq_kestral_pages
  zuq_client_export zuq_client_events
  zuq_client_settings_widgets
  zuq_statistics_widgets
  zuq_ui_print
  zuq_mapcanvas zuq_miravel_map zuq_client_map_widgets Lumora
  zuq_client_snapshot_widgets zuq_client_campane
  zuq_track_widgets zuq_karvela_maplinks zuq_client_voice_widgets
  zuq_client_videoset)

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
    if("Qt6::Widgets" IN_LIST reached AND NOT target IN_LIST ZUQ_WIDGET_TARGETS)
      message(FATAL_ERROR "${target} is logic but links Qt Widgets")
    endif()
  endforeach()
endfunction()

zuq_check_layers()
