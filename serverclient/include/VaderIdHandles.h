// Owners of the server client library's session handles for our C++
// callers: each closes its handle when it goes (CUniqueHandle), stopping the
// session first where the library has a stop call for it, as every caller
// did by hand. Stopping a session that never started does nothing, so a
// session whose start failed is given back the same way.
//
//   CVehiTrackHandle track;
//   VADERID_VTOpenVehiTrack(track.Receive());
//   ... VADERID_VTStartVehiTrack(track.Get(), ...) ...
//   track.Reset(); // stopped and closed (or when the owner goes)
//
// Threads: as the handle's calls; a handle is ended on the thread that owns
// it, never from one of its own callbacks.
#pragma once

#include "common/CUniqueHandle.h"
#include "serverclient/include/VaderId.h"

namespace vaderid {

inline void EndVehiRun(VADERID_HANDLE handle)
{
    VADERID_VRStopVRChan(handle);
    VADERID_VRCloseVehiRun(handle);
}

inline void EndVehiTrack(VADERID_HANDLE handle)
{
    VADERID_VTStopVehiTrack(handle);
    VADERID_VTCloseVehiTrack(handle);
}

inline void EndStudentInfoDown(VADERID_HANDLE handle)
{
    VADERID_DEVStopStudentInfoDown(handle);
    VADERID_DEVCloseStudentInfoDown(handle);
}

inline void EndDevDown(VADERID_HANDLE handle)
{
    VADERID_DEVStopDevDown(handle);
    VADERID_DEVCloseDevDown(handle);
}

inline void EndArmShieldDown(VADERID_HANDLE handle)
{
    VADERID_DEVStopArmShieldDown(handle);
    VADERID_DEVCloseArmShieldDown(handle);
}

inline void EndMapTabDown(VADERID_HANDLE handle)
{
    VADERID_DEVStopMapTabDown(handle);
    VADERID_DEVCloseMapTabDown(handle);
}

inline void EndLastStatusInfoDown(VADERID_HANDLE handle)
{
    VADERID_DEVStopLastStatusInfoDown(handle);
    VADERID_DEVCloseLastStatusInfoDown(handle);
}

inline void EndAlarmQuery(VADERID_HANDLE handle)
{
    VADERID_StopAlarmQuery(handle);
    VADERID_CloseAlarmQuery(handle);
}

inline void EndAckAlarmQuery(VADERID_HANDLE handle)
{
    VADERID_StopAckAlarmQuery(handle);
    VADERID_CloseAckAlarmQuery(handle);
}

} // namespace vaderid

// The running records of the devices (VADERID_VROpenVehiRun).
using CVehiRunHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndVehiRun>;
// A track query (VADERID_VTOpenVehiTrack).
using CVehiTrackHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndVehiTrack>;
// The downloads of the device list, the alarm shields and the map marks
// (VADERID_DEVOpenDevDown, ...ArmShieldDown, ...MapTabDown).
using CDevDownHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndDevDown>;
using CArmShieldDownHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndArmShieldDown>;
using CMapTabDownHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndMapTabDown>;
// The student information download (VADERID_DEVOpenStudentInfoDown).
using CStudentInfoDownHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndStudentInfoDown>;
// The last-status download (VADERID_DEVOpenLastStatusInfoDown).
using CLastStatusInfoDownHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndLastStatusInfoDown>;
// The alarm queries (VADERID_OpenAlarmQuery, VADERID_OpenAckAlarmQuery).
using CAlarmQueryHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndAlarmQuery>;
using CAckAlarmQueryHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndAckAlarmQuery>;
// A device command's pending request (the VADERID_MC... calls' handles).
using CCommandRequestHandle = CUniqueHandle<VADERID_HANDLE, VADERID_MCReleaseHandle>;
