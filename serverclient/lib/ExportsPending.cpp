// Exports of the families that are not built yet. Each returns 1, the
// interface's failure code, and an open export hands back a null handle,
// so a caller never takes them for working sessions.
#include "VaderId.h"

extern "C" {

VADERID_API int VADERID_GetDevUpgradeFileInfo(const char*, _IDNUpgradeFileInfo*)
{
    return 1;
}

VADERID_API int VADERID_DEVDownDevList(int, int, void*, DevListCallback, int)
{
    return 1;
}

VADERID_API int VADERID_DEVOpenDevDown(VADERID_HANDLE* handle)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_DEVRegDevDownCB(VADERID_HANDLE, void*, ConfigDownCallback)
{
    return 1;
}

VADERID_API int VADERID_DEVStartDevDown(VADERID_HANDLE, int, int)
{
    return 1;
}

VADERID_API int VADERID_DEVStopDevDown(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DEVCloseDevDown(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DEVOpenArmShieldDown(VADERID_HANDLE* handle)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_DEVRegArmShieldDownCB(VADERID_HANDLE, void*, ConfigDownCallback)
{
    return 1;
}

VADERID_API int VADERID_DEVStartArmShieldDown(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DEVStopArmShieldDown(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DEVCloseArmShieldDown(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DEVOpenMapTabDown(VADERID_HANDLE* handle)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_DEVRegMapTabDownCB(VADERID_HANDLE, void*, ConfigDownCallback)
{
    return 1;
}

VADERID_API int VADERID_DEVStartMapTabDown(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DEVStopMapTabDown(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DEVCloseMapTabDown(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DEVOpenStudentInfoDown(VADERID_HANDLE* handle)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_DEVRegStudentInfobDownCB(VADERID_HANDLE, void*, ConfigDownCallback)
{
    return 1;
}

VADERID_API int VADERID_DEVStartStudentInfobDown(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DEVStopStudentInfoDown(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DEVCloseStudentInfoDown(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DEVOpenLastStatusInfoDown(VADERID_HANDLE* handle)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_DEVRegLastStatusInfobDownCB(VADERID_HANDLE, void*, ConfigDownCallback)
{
    return 1;
}

VADERID_API int VADERID_DEVStartLastStatusInfoDown(VADERID_HANDLE, const char*, int)
{
    return 1;
}

VADERID_API int VADERID_DEVStopLastStatusInfoDown(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DEVCloseLastStatusInfoDown(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_MCTCPSetMapTab(const void*, int, int, void*, ConfigDownCallback, VADERID_HANDLE*)
{
    return 1;
}

VADERID_API int VADERID_MCTCPReleaseHandle(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DLOpenGetDevCfg(VADERID_HANDLE* handle, const char*)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_DLSetGetDCfgMsgCB(VADERID_HANDLE, void*, SessionMsgCallback)
{
    return 1;
}

VADERID_API int VADERID_DLSetGetDCfgDataCB(VADERID_HANDLE, void*, SessionDataCallback)
{
    return 1;
}

VADERID_API int VADERID_DLStartGetDevCfg(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_DLStopGetDevCfg(VADERID_HANDLE)
{
    return 1;
}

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

VADERID_API int VADERID_PBSetPlaybackDataCallBack(VADERID_HANDLE, void*, PlaybackDataCallback)
{
    return 1;
}

VADERID_API int VADERID_PBStartPlayback(VADERID_HANDLE, const char*, int, int, int, int, int, int, int)
{
    return 1;
}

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

VADERID_API int VADERID_ULGetDestFileName(VADERID_HANDLE, uint32_t*, char*)
{
    return 1;
}

VADERID_API int VADERID_ULCloseUpload(VADERID_HANDLE)
{
    return 1;
}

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

VADERID_API int VADERID_VSOpenVehiStatus(VADERID_HANDLE* handle)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_VSSetStatusCB(VADERID_HANDLE, void*, VehiStatusCallback)
{
    return 1;
}

VADERID_API int VADERID_VSSetDisOnlineStatusCB(VADERID_HANDLE, void*, DisOnlineStatusCallback)
{
    return 1;
}

VADERID_API int VADERID_VSSetStatusDevice(VADERID_HANDLE, const char*, int)
{
    return 1;
}

VADERID_API int VADERID_VSStartVSChan(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_VSStopVSChan(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_VSCloseVehiStatus(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_VROpenVehiRun(VADERID_HANDLE* handle)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_VRSetRunningCB(VADERID_HANDLE, void*, RunningCallback)
{
    return 1;
}

VADERID_API int VADERID_VRAddDevice(VADERID_HANDLE, int, const char*)
{
    return 1;
}

VADERID_API int VADERID_VRDelDevice(VADERID_HANDLE, int)
{
    return 1;
}

VADERID_API int VADERID_VRStartVRChan(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_VRStopVRChan(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_VRCloseVehiRun(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_VAOpenVehiAlarm(VADERID_HANDLE* handle)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_VASetAlarmInfoCB(VADERID_HANDLE, void*, AlarmInfoCallback)
{
    return 1;
}

VADERID_API int VADERID_VASetAlarmDevice(VADERID_HANDLE, const char*, int)
{
    return 1;
}

VADERID_API int VADERID_VAStartVAChan(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_VAStopVAChan(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_VACloseVehiAlarm(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_VTOpenVehiTransparent(VADERID_HANDLE* handle)
{
    if (handle)
        *handle = nullptr;
    return 1;
}

VADERID_API int VADERID_VTSetTransparentCB(VADERID_HANDLE, void*, TransparentCallback)
{
    return 1;
}

VADERID_API int VADERID_VTSetTransparentDevice(VADERID_HANDLE, const char*, int)
{
    return 1;
}

VADERID_API int VADERID_VTStartVTChan(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_VTStopVTChan(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_VTCloseVehiTransparent(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_MCStartWork(void)
{
    return 1;
}

VADERID_API int VADERID_MCStopWork(void)
{
    return 1;
}

VADERID_API int VADERID_MCRegMsgCB(void*, MngCmdMsgCallback)
{
    return 1;
}

VADERID_API int VADERID_MCReleaseMsg(_IDNMngCmdMsg*)
{
    return 1;
}

VADERID_API int VADERID_MCReleaseHandle(VADERID_HANDLE)
{
    return 1;
}

VADERID_API int VADERID_MCSendSMS(const char*, int, const char*, const char*)
{
    return 1;
}

VADERID_API int VADERID_MCSendText(const char*, const char*, void*, MngCmdMsgCallback)
{
    return 1;
}

VADERID_API int VADERID_MCSendTTS(const char*, const char*, void*, MngCmdMsgCallback)
{
    return 1;
}

VADERID_API int VADERID_MCSendCtrl(const char*, int, const char*, const char*)
{
    return 1;
}

VADERID_API int VADERID_MCSendPtz(const char*, int, int, int, int)
{
    return 1;
}

VADERID_API int VADERID_MCSendTransparent(const char*, int, const void*, int)
{
    return 1;
}

VADERID_API int VADERID_MCReadDevStatus(const char*, void*, MngCmdMsgCallback)
{
    return 1;
}

VADERID_API int VADERID_MCChangeUsrPwd(const char*, const char*, void*, MngCmdMsgCallback, VADERID_HANDLE*)
{
    return 1;
}

VADERID_API int VADERID_MCSetGpsInterval(const char*, int, int, int, int)
{
    return 1;
}

VADERID_API int VADERID_MCCheckCtrlUsr(const char*, const char*)
{
    return 1;
}

VADERID_API int VADERID_MCReadMotionParam(const char*, int, void*, MngCmdMsgCallback, VADERID_HANDLE*)
{
    return 1;
}

VADERID_API int VADERID_MCSetMotionParam(const char*, int, const void*, void*, MngCmdMsgCallback, VADERID_HANDLE*)
{
    return 1;
}

VADERID_API int VADERID_MCConfigData_808(const char*, _tagJT808ConfigData*, void*, MngCmdMsgCallback, VADERID_HANDLE*)
{
    return 1;
}

VADERID_API int VADERID_MCReadNetFlowStatistics(const char*, void*, MngCmdMsgCallback, VADERID_HANDLE*)
{
    return 1;
}

VADERID_API int VADERID_MCSetNetFlowParam(const char*, const uint32_t*, void*, MngCmdMsgCallback, VADERID_HANDLE*)
{
    return 1;
}

VADERID_API int VADERID_MCClearNetFlowStatistics(const char*, void*, MngCmdMsgCallback, VADERID_HANDLE*)
{
    return 1;
}

VADERID_API int VADERID_MCAdjustNetFlowStatistics(const char*, int, void*, MngCmdMsgCallback, VADERID_HANDLE*)
{
    return 1;
}

VADERID_API int VADERID_MCSetUsrAlarmShield(const uint32_t*, int, void*, MngCmdMsgCallback, VADERID_HANDLE*)
{
    return 1;
}

VADERID_API int VADERID_MCSetDevIOInfo(const uint32_t*, int, const char*, void*, MngCmdMsgCallback, VADERID_HANDLE*)
{
    return 1;
}

VADERID_API int VADERID_MCSetDevMaintenanceManage(const uint32_t*, int, int, void*, MngCmdMsgCallback, VADERID_HANDLE*)
{
    return 1;
}

VADERID_API int VADERID_MCSetDevNomalInfo(const uint32_t*, int, const _tagDeviceInfo*, void*, MngCmdMsgCallback, VADERID_HANDLE*)
{
    return 1;
}

VADERID_API int VADERID_MCAckAlarmInfo(const uint32_t*, int, const _IDNAlarmInfo*, void*, MngCmdMsgCallback, VADERID_HANDLE*)
{
    return 1;
}

} // extern "C"
