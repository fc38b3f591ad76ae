// Exports of the families that are not built yet. Each returns 1, the
// interface's failure code, and an open export hands back a null handle,
// so a caller never takes them for working sessions.
#include "VaderId.h"

extern "C" {

// Neither argument is read or written, so after the 1 the caller's info record still holds
// whatever it held before the call.
VADERID_API int VADERID_GetDevUpgradeFileInfo(const char*, _IDNUpgradeFileInfo*)
{
    return 1;
}

// Only the out pointer is used; the text is ignored, so a null or malformed one gives the same
// answer as a good one.
VADERID_API int VADERID_DLOpenGetDevCfg(VADERID_HANDLE* handle, const char*)
{
    // A null out pointer is accepted and just skips the write. Otherwise the caller's variable is
    // overwritten, so a stale handle from an earlier open cannot survive this call.
    if (handle)
        *handle = nullptr;
    return 1;
}

// Neither the user pointer nor the function is kept, so nothing can call back later and the caller
// may free its user data right after the call.
VADERID_API int VADERID_DLSetGetDCfgMsgCB(VADERID_HANDLE, void*, SessionMsgCallback)
{
    return 1;
}

VADERID_API int VADERID_DLSetGetDCfgDataCB(VADERID_HANDLE, void*, SessionDataCallback)
{
    return 1;
}

// Starts no thread and sends nothing. The handle is not examined, so null and non-null ones get
// the same 1.
VADERID_API int VADERID_DLStartGetDevCfg(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DLStopGetDevCfg(VADERID_HANDLE)
{
    return 1;
}

// Releases nothing, since the matching open yields only a null handle. Calling it again is
// harmless and gives 1 again.
VADERID_API int VADERID_DLCloseGetDevCfg(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DLOpenSearchFile(VADERID_HANDLE* handle, const char*, int)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

// C linkage allows no overloads, so the variant with one more int needs its own exported name
// beside VADERID_DLOpenSearchFile.
VADERID_API int VADERID_DLOpenSrchFileEx(VADERID_HANDLE* handle, const char*, int, int)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_DLSetSearchMsgCB(VADERID_HANDLE, void*, SessionMsgCallback)
{
    return 1;
}

VADERID_API int VADERID_DLSetSearchFileCB(VADERID_HANDLE, void*, SearchFileCallback)
{
    return 1;
}

// The seven ints are not checked, so the result tells a caller nothing about whether its values
// were in range.
VADERID_API int VADERID_DLStartSearchFile(VADERID_HANDLE, int, int, int, int, int, int, int)
{
    return 1;
}

VADERID_API int VADERID_DLStopSearchFile(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DLCloseSearchFile(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DLOpenDownFile(VADERID_HANDLE* handle)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

// The int has no effect here; the outcome is the same as that of VADERID_DLOpenDownFile.
VADERID_API int VADERID_DLOpenDownFileEx(VADERID_HANDLE* handle, int)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_DLSetDFileMsgCB(VADERID_HANDLE, void*, SessionMsgCallback)
{
    return 1;
}

// The record and the text are not read and no local file is created, so there is nothing for the
// caller to clean up after the 1.
VADERID_API int VADERID_DLStartDownFile(VADERID_HANDLE, const _IDNRecFileInfo*, const char*)
{
    return 1;
}

VADERID_API int VADERID_DLStopDownFile(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DLCloseDownFile(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_PBOpenPlayback(VADERID_HANDLE* handle)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_PBSetPlaybackMsgCallBack(VADERID_HANDLE, void*, SessionMsgCallback)
{
    return 1;
}

// Takes a PlaybackDataCallback, not the SessionDataCallback of the configuration download. The two
// signatures differ, so a function written for one must not be cast to the other.
VADERID_API int VADERID_PBSetPlaybackDataCallBack(VADERID_HANDLE, void*, PlaybackDataCallback)
{
    return 1;
}

VADERID_API int VADERID_PBStartPlayback(VADERID_HANDLE, const char*, int, int, int, int, int, int, int)
{
    return 1;
}

// Keeps no state: neither int is remembered for a later start.
VADERID_API int VADERID_PBControlPlayback(VADERID_HANDLE, int, int)
{
    return 1;
}

VADERID_API int VADERID_PBStopPlayback(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_PBClosePlayback(VADERID_HANDLE)
{
    return 1;
}

// Both texts and the int are ignored; the handle write is the only effect.
VADERID_API int VADERID_ULOpenSetDevCfg(VADERID_HANDLE* handle, const char*, int, const char*)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_ULSetSetDCfgMsgCB(VADERID_HANDLE, void*, SessionMsgCallback)
{
    return 1;
}

VADERID_API int VADERID_ULStartSetDevCfg(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_ULStopSetDevCfg(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_ULCloseSetDevCfg(VADERID_HANDLE)
{
    return 1;
}

// The info record is const and unread, so the caller may pass one that
// VADERID_GetDevUpgradeFileInfo left unfilled and still get the plain 1.
VADERID_API int VADERID_ULOpenDevUpgradeFile(VADERID_HANDLE* handle, const _IDNUpgradeFileInfo*, const char*)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_ULOpenDevParamFile(VADERID_HANDLE* handle, const char*)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_ULOpenDevUserDefFile(VADERID_HANDLE* handle, _IDNUpgradeFileInfo*, const char*, int)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_ULSetUploadMsgCB(VADERID_HANDLE, void*, SessionMsgCallback)
{
    return 1;
}

VADERID_API int VADERID_ULStartUpload(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_ULStopUpload(VADERID_HANDLE)
{
    return 1;
}

// Nothing is written through either pointer: the number and the text buffer keep their former
// contents, so a caller must test the result before it reads them.
VADERID_API int VADERID_ULGetDestFileName(VADERID_HANDLE, uint32_t*, char*)
{
    return 1;
}

VADERID_API int VADERID_ULCloseUpload(VADERID_HANDLE)
{
    return 1;
}

// None of the three texts, the record or the int is copied, so the caller's buffers need to live
// no longer than the call.
VADERID_API int VADERID_DUOpenDevUpgrade(VADERID_HANDLE* handle, const char*, const _IDNUpgradeFileInfo*, int, const char*, const char*)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_DUSetDevUpMsgCB(VADERID_HANDLE, void*, SessionMsgCallback)
{
    return 1;
}

VADERID_API int VADERID_DUStartDevUpgrade(VADERID_HANDLE)
{
    return 1;
}

// The name is exported unmangled because of extern "C" and is thus part of the interface. A
// respelled name would break callers that bind to this one.
VADERID_API int VADERID_DUStopDevUgprade(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DUCloseDevUpgrade(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_OpenAlarmQuery(VADERID_HANDLE* handle, int, int, int)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_SetAlarmQueryMsgCB(VADERID_HANDLE, void*, QueryMsgCallback)
{
    return 1;
}

VADERID_API int VADERID_SetAlarmQueryDataCB(VADERID_HANDLE, void*, AlarmQueryDataCallback)
{
    return 1;
}

VADERID_API int VADERID_StartAlarmQuery(VADERID_HANDLE, const char*, int, const uint32_t*, int, const VADERID_SYSTEMTIME*, const VADERID_SYSTEMTIME*)
{
    return 1;
}

VADERID_API int VADERID_StopAlarmQuery(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_CloseAlarmQuery(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_OpenAckAlarmQuery(VADERID_HANDLE* handle, int, int)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_SetAckAlarmQueryMsgCB(VADERID_HANDLE, void*, QueryMsgCallback)
{
    return 1;
}

VADERID_API int VADERID_SetAckAlarmQueryDataCB(VADERID_HANDLE, void*, AlarmQueryDataCallback)
{
    return 1;
}

// Has one more int than VADERID_StartAlarmQuery, placed between the type count and the two times.
VADERID_API int VADERID_StartAckAlarmQuery(VADERID_HANDLE, const char*, int, const uint32_t*, int, int, const VADERID_SYSTEMTIME*, const VADERID_SYSTEMTIME*)
{
    return 1;
}

VADERID_API int VADERID_StopAckAlarmQuery(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_CloseAckAlarmQuery(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_OpenUsrLogQuery(VADERID_HANDLE* handle)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_OpenUsrLogQueryEx(VADERID_HANDLE* handle, int, int)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_SetUsrLogMsgCB(VADERID_HANDLE, void*, QueryMsgCallback)
{
    return 1;
}

VADERID_API int VADERID_SetUsrLogDataCB(VADERID_HANDLE, void*, OtherNomalDataCallback)
{
    return 1;
}

// Takes its two time arguments as uint32_t pointers, where the alarm starts take
// VADERID_SYSTEMTIME.
VADERID_API int VADERID_StartUsrLogQuery(VADERID_HANDLE, const uint32_t*, int, const uint32_t*, const uint32_t*)
{
    return 1;
}

VADERID_API int VADERID_StopUsrLogQuery(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_CloseUsrLogQuery(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_OpenOtherNomalQuery(VADERID_HANDLE* handle, int, int, int, int)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

// The three ints are dropped, so a later start cannot see them.
VADERID_API int VADERID_SetOtherNomalQueryUserLogInfo(VADERID_HANDLE, int, int, int)
{
    return 1;
}

VADERID_API int VADERID_SetOtherNomalMsgCB(VADERID_HANDLE, void*, QueryMsgCallback)
{
    return 1;
}

VADERID_API int VADERID_SetOtherNomalDataCB(VADERID_HANDLE, void*, OtherNomalDataCallback)
{
    return 1;
}

VADERID_API int VADERID_StartOtherNomalQuery(VADERID_HANDLE, const char*, int, const VADERID_SYSTEMTIME*, const VADERID_SYSTEMTIME*)
{
    return 1;
}

VADERID_API int VADERID_StopOtherNomalQuery(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_CloseOtherNomalQuery(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_VTOpenVehiTrack(VADERID_HANDLE* handle)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_VTSetVTrackMsgCB(VADERID_HANDLE, void*, QueryMsgCallback)
{
    return 1;
}

VADERID_API int VADERID_VTSetVTrackDataCB(VADERID_HANDLE, void*, TrackDataCallback)
{
    return 1;
}

// The last two parameters are narrower than int (16 and 8 bits), so larger values are already cut
// down at the call, before this body runs.
VADERID_API int VADERID_VTStartVehiTrack(VADERID_HANDLE, const char*, const VADERID_SYSTEMTIME*, const VADERID_SYSTEMTIME*, uint32_t, uint32_t, uint16_t, uint8_t)
{
    return 1;
}

VADERID_API int VADERID_VTStopVehiTrack(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_VTCloseVehiTrack(VADERID_HANDLE)
{
    return 1;
}

} // extern "C"
