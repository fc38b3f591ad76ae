// Exports of the families that are not built yet. Each returns 1, the
// interface's failure code, and an open export hands back a null handle,
// so a caller never takes them for working sessions.
#include "VaderId.h"

extern "C" {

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
