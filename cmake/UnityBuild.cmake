# The sanitizer build (preset asan, test.sh) compiles each target's sources
# in batches (CMAKE_UNITY_BUILD): the Qt, GoogleTest and standard headers
# are parsed once a batch instead of once a file, which halves the build.
# A batch is one translation unit, so file-local names of two sources meet
# there; the sources below define such a name that another source of their
# target defines too, and are compiled on their own (so do the player's
# adapters over the audio layer, whose names meet the player's own). A new clash shows as
# a "redefinition" or "conflicting declaration" error in the sanitizer
# build only: add the source here (or give the name a file of its own).
# A batch is also one member of its static library: the sources that call
# the server client's, the decoder's or the recording library's C functions
# stay apart, so a test that links a stand-in for those functions pulls in
# no more of the real library than it did file by file.
set(ZUQ_COMPILED_ALONE
  client/alarm/core/CArmAction.cpp
  client/controls/tests/PicturesTest.cpp
  client/device/CDlgDevChnMotionDetectConfig.cpp
  client/device/CDlgDevSms.cpp
  client/device/tests/DeviceBodiesTest.cpp
  client/mainwindow/CDlgPaneChannelGroup.cpp
  client/mainwindow/CDlgPaneDevMenu.cpp
  client/mainwindow/tests/window/DemoFleetRoadTest.cpp
  client/mainwindow/tests/window/DeviceMenuWindowTest.cpp
  client/map/CDlgMapSelectVehicle.cpp
  client/map/CDlgPositionFocus.cpp
  client/model/CDevGet3gInfo.cpp
  client/model/CDevUserInfo.cpp
  client/model/CMgrChannelGroup.cpp
  client/model/CMgrParseAddress.cpp
  client/model/CMgrStudentInfo.cpp
  client/model/CVMgrDevice.cpp
  client/model/CVMgrDeviceUserAlarmShield.cpp
  client/model/CVMgrMyMapInfomation.cpp
  client/model/CVehicleRunning.cpp
  client/model/CVideoRecord.cpp
  client/recsearch/CDlgDevPlayback.cpp
  client/settings/widgets/CDlgLogUsr.cpp
  client/settings/widgets/CDlgSystemSet.cpp
  client/settings/widgets/SmallSettingsDialogs.cpp
  client/statistics/core/DeviceStatistics.cpp
  client/statistics/widgets/tests/OtherStatisticsPageTest.cpp
  client/video/CPVDataRecord.cpp
  client/video/CPVFrameWnd.cpp
  client/video/CPVLivrane.cpp
  client/video/CPVPlay.cpp
  client/video/CPVPolling.cpp
  client/video/CVideoDataRecv.cpp
  decoder/src/CIndexFile.cpp
  decoder/tests/AviWriterTest.cpp
  decoder/tests/ConvertTest.cpp
  decoder/tests/IndexTest.cpp
  decoder/tests/PlayerTest.cpp
  maplib/src/CGpsFixTable.cpp
  maplib/src/CMapLanguage.cpp
  platform/dexalon/Dexalon.cpp
  platform/kestral/Kestral.cpp
  platform/livrane/CVoiceSession.cpp
  platform/livrane/LivraneMedia.cpp
  platform/livrane/tests/VoiceSessionTest.cpp
  platform/miravel/MiravelViewer.cpp
  platform/stordel/Stordel.cpp
  player/src/AudioDevice.cpp
  player/src/CBlockAudioIn.cpp
  player/src/CPacedAudioOut.cpp
  player/src/CPlayerStream.cpp
  player/src/CRecWriter.cpp
  player/tests/AudioAdapterTest.cpp
  recording/CRecMgr.cpp
  recording/IRecExports.cpp
  recording/tests/RecRecoveryTest.cpp
  serverclient/lib/ExportsConfig.cpp
  serverclient/lib/ExportsStatus.cpp
  serverclient/lib/LiveHandles.cpp
  serverclient/src/CIDataRecv.cpp
  serverclient/src/CIDirDev.cpp
  serverclient/src/CIDirLogin.cpp
  serverclient/src/CIMngCmdMgr.cpp
  serverclient/src/CIVSVehiStatus.cpp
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
