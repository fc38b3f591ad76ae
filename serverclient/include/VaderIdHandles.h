// The one family of owners of the server client library's handles for our
// C++ callers: each closes its handle when it goes (CUniqueHandle), stopping
// the session first where the library has a stop call for it. Stopping a
// session that never started does nothing, so a session whose start failed
// is given back the same way.
//
//   CVehiTrackHandle track;
//   VADERID_VTOpenVehiTrack(track.Receive());
//   ... VADERID_VTStartVehiTrack(track.Get(), ...) ...
//   track.Reset(); // stopped and closed (or when the owner goes)
//
// The channels a login keeps open (the status poll, the alarm channel) are
// the same owners with their opening and starting calls beside them
// (CVaderChannel): Open() makes one, Start() starts its thread.
//
// Client code opens a handle into one of these (Receive) and never pairs an
// open with a close, stop or release by hand.
//
// Threads: as the handle's calls; a handle is ended on the thread that owns
// it, never from one of its own callbacks.
#pragma once

#include "common/CUniqueHandle.h"
#include "serverclient/include/VaderId.h"

#include <memory>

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

inline void EndVehiStatus(VADERID_HANDLE handle)
{
    VADERID_VSStopVSChan(handle);
    VADERID_VSCloseVehiStatus(handle);
}

inline void EndVehiAlarm(VADERID_HANDLE handle)
{
    VADERID_VAStopVAChan(handle);
    VADERID_VACloseVehiAlarm(handle);
}

inline void EndOtherNomalQuery(VADERID_HANDLE handle)
{
    VADERID_StopOtherNomalQuery(handle);
    VADERID_CloseOtherNomalQuery(handle);
}

inline void EndUsrLogQuery(VADERID_HANDLE handle)
{
    VADERID_StopUsrLogQuery(handle);
    VADERID_CloseUsrLogQuery(handle);
}

inline void EndDownUsrList(VADERID_HANDLE handle)
{
    VADERID_USRStopDownUsrList(handle);
    VADERID_USRCloseDownUsrList(handle);
}

inline void EndSearchFile(VADERID_HANDLE handle)
{
    VADERID_DLStopSearchFile(handle);
    VADERID_DLCloseSearchFile(handle);
}

inline void EndDownFile(VADERID_HANDLE handle)
{
    VADERID_DLStopDownFile(handle);
    VADERID_DLCloseDownFile(handle);
}

inline void EndGetDevCfg(VADERID_HANDLE handle)
{
    VADERID_DLStopGetDevCfg(handle);
    VADERID_DLCloseGetDevCfg(handle);
}

inline void EndSetDevCfg(VADERID_HANDLE handle)
{
    VADERID_ULStopSetDevCfg(handle);
    VADERID_ULCloseSetDevCfg(handle);
}

inline void EndUpload(VADERID_HANDLE handle)
{
    VADERID_ULStopUpload(handle);
    VADERID_ULCloseUpload(handle);
}

inline void EndDevUpgrade(VADERID_HANDLE handle)
{
    VADERID_DUStopDevUgprade(handle);
    VADERID_DUCloseDevUpgrade(handle);
}

inline void EndPlayback(VADERID_HANDLE handle)
{
    VADERID_PBStopPlayback(handle);
    VADERID_PBClosePlayback(handle);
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
// A command reply or server message the library handed over, released with
// VADERID_MCReleaseMsg.
struct CMngCmdMsgRelease {
    void operator()(_IDNMngCmdMsg* message) const { VADERID_MCReleaseMsg(message); }
};
using CMngCmdMsgPtr = std::unique_ptr<_IDNMngCmdMsg, CMngCmdMsgRelease>;
// A device command's pending request (the VADERID_MC... calls' handles).
using CCommandRequestHandle = CUniqueHandle<VADERID_HANDLE, VADERID_MCReleaseHandle>;
// The map marks' upload over TCP (VADERID_MCTCPSetMapTab's handle).
using CTcpRequestHandle = CUniqueHandle<VADERID_HANDLE, VADERID_MCTCPReleaseHandle>;
// The other statistics' and the user log's queries (VADERID_OpenOtherNomalQuery,
// VADERID_OpenUsrLogQuery) and the user list's download (VADERID_USROpenDownUsrList).
using COtherNomalQueryHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndOtherNomalQuery>;
using CUsrLogQueryHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndUsrLogQuery>;
using CDownUsrListHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndDownUsrList>;
// A recording search and a recording download (VADERID_DLOpenSrchFileEx,
// VADERID_DLOpenDownFileEx).
using CSearchFileHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndSearchFile>;
using CDownFileHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndDownFile>;
// A recorder configuration's download and its setting (VADERID_DLOpenGetDevCfg,
// VADERID_ULOpenSetDevCfg); a file upload and a device upgrade
// (VADERID_ULOpenUpload, VADERID_DUOpenDevUpgrade).
using CGetDevCfgHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndGetDevCfg>;
using CSetDevCfgHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndSetDevCfg>;
using CUploadHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndUpload>;
using CDevUpgradeHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndDevUpgrade>;
// A remote playback (VADERID_PBOpenPlayback).
using CPlaybackHandle = CUniqueHandle<VADERID_HANDLE, vaderid::EndPlayback>;

// A channel of a login: an owner as above that also opens (Open) and starts
// its thread (Start) through the library's calls for it.
template <int (*OpenFn)(VADERID_HANDLE*), int (*StartFn)(VADERID_HANDLE), void (*EndFn)(VADERID_HANDLE)>
class CVaderChannel : public CUniqueHandle<VADERID_HANDLE, EndFn> {
public:
    CVaderChannel() = default;
    // Opens a channel (not started); Get() is null when the library refused.
    static CVaderChannel Open()
    {
        CVaderChannel channel;
        VADERID_HANDLE* out = channel.Receive();
        if (OpenFn(out) != 0)
            *out = nullptr;
        return channel;
    }
    // 0 when the channel's thread started; 1 when it holds no channel.
    int Start() const { return this->Get() ? StartFn(this->Get()) : 1; }
    // Stops its thread and frees the handle; the owner holds nothing then.
    void Close() { this->Reset(); }
};

// The status poll (VADERID_VSOpenVehiStatus) and the alarm channel
// (VADERID_VAOpenVehiAlarm) of a login.
using CStatusPollChannel = CVaderChannel<&VADERID_VSOpenVehiStatus, &VADERID_VSStartVSChan, vaderid::EndVehiStatus>;
using CAlarmChannel = CVaderChannel<&VADERID_VAOpenVehiAlarm, &VADERID_VAStartVAChan, vaderid::EndVehiAlarm>;
