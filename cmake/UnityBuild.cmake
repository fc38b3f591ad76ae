# The sanitizer build (preset asan, test.sh) compiles each target's sources
# in batches (CMAKE_UNITY_BUILD): the Qt, GoogleTest and standard headers
# are parsed once a batch instead of once a file, which halves the build.
# A batch is one translation unit, so file-local names of two sources meet
# there; the sources below define such a name that another source of their
# target defines too, and are compiled on their own. A new clash shows as
# a "redefinition" or "conflicting declaration" error in the sanitizer
# build only: add the source here (or give the name a file of its own).
set(ZUQ_COMPILED_ALONE
  client/controls/tests/PicturesTest.cpp
  client/device/tests/DeviceBodiesTest.cpp
  client/main/CDlgPaneChannelGroup.cpp
  client/main/CDlgPaneDevMenu.cpp
  client/main/CMgrParseAddress.cpp
  client/main/CVideoRecord.cpp
  client/map/CDlgMapSelectVehicle.cpp
  client/recsearch/CDlgDevPlayback.cpp
  client/statistics/core/DeviceStatistics.cpp
  client/video/CPVPolling.cpp
  platform/livrane/CVoiceSession.cpp
  platform/livrane/tests/VoiceSessionTest.cpp
  player/src/CPlayerStream.cpp
  player/src/CRecWriter.cpp
  serverclient/lib/ExportsConfig.cpp
  serverclient/lib/ExportsStatus.cpp
  serverclient/src/CIDataRecv.cpp
  serverclient/src/CIDirLogin.cpp
  serverclient/tests/DataInterfaceTest.cpp
  serverclient/tests/HostilePeerTest.cpp
)

# Source properties belong to the folder whose targets use the source, so
# the mark is set in every folder of the project.
function(zuq_folders_below dir out)
  set(result ${dir})
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    zuq_folders_below(${child} below)
    list(APPEND result ${below})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

if(CMAKE_UNITY_BUILD)
  zuq_folders_below(${CMAKE_SOURCE_DIR} zuq_folders)
  list(TRANSFORM ZUQ_COMPILED_ALONE PREPEND ${CMAKE_SOURCE_DIR}/)
  set_source_files_properties(${ZUQ_COMPILED_ALONE} DIRECTORY ${zuq_folders}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
