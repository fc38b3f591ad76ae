/*
 * Takes the place of the server-client library's C functions and keeps everything in one
 * process-wide object that the tests read and script. The functions log their names in call order,
 * except the message release, which only counts. Registering stores the callback with its user
 * pointer and runs nothing; a test delivers by calling the stored pair itself. Opening raises one
 * shared counter and closing lowers it, so zero at the end means that opens and closes balanced.
 */
#include "testsupport/FakeBrevant.h"

#include <algorithm>
#include <cstring>

namespace {
// Only the addresses serve, as non-null handles that differ by kind; nothing reads the values. Two
// opens of the same kind give the same handle.
int g_handleStore[4];
} // namespace

FakeBrevant& FakeBrevant::Get()
{
    static FakeBrevant fake;
    return fake;
}

// Matches whole entries, so a call logged with its argument needs it too:
// "MCReadNetFlowStatistics:10001" is found, the bare function name counts 0.
int FakeBrevant::Count(const std::string& name) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

extern "C" {

int VADERID_VROpenVehiRun(void** handle)
{
    FakeBrevant::Get().calls.push_back("VROpenVehiRun");
    ++FakeBrevant::Get().openHandles;
    *handle = &g_handleStore[0];
    return 0;
}

int VADERID_VRSetRunningCB(void* handle, void* user, RunningCallback callback)
{
    FakeBrevant::Get().calls.push_back("VRSetRunningCB");
    // The call is logged before this check, so a refused null handle still shows in the log but
    // leaves any stored callback in place.
    if (!handle)
        return 1;
    FakeBrevant::Get().runUser = user;
    FakeBrevant::Get().runCallback = callback;
    return 0;
}

int VADERID_VRStartVRChan(void* handle)
{
    FakeBrevant::Get().calls.push_back("VRStartVRChan");
    // A null handle gives 1 whatever startResult says; the student download start shares that
    // scripted result.
    return handle ? FakeBrevant::Get().startResult : 1;
}

int VADERID_VRStopVRChan(void* handle)
{
    FakeBrevant::Get().calls.push_back("VRStopVRChan");
    return handle ? 0 : 1;
}

int VADERID_VRCloseVehiRun(void* handle)
{
    FakeBrevant::Get().calls.push_back("VRCloseVehiRun");
    // A null handle must not lower the counter, or it would hide a handle left open.
    if (!handle)
        return 1;
    --FakeBrevant::Get().openHandles;
    return 0;
}

int VADERID_VRAddDevice(void*, int, const char*)
{
    FakeBrevant::Get().calls.push_back("VRAddDevice");
    return 0;
}

int VADERID_VRDelDevice(void*, int)
{
    FakeBrevant::Get().calls.push_back("VRDelDevice");
    return 0;
}

int VADERID_DEVOpenStudentInfoDown(void** handle)
{
    FakeBrevant::Get().calls.push_back("DEVOpenStudentInfoDown");
    ++FakeBrevant::Get().openHandles;
    *handle = &g_handleStore[1];
    return 0;
}

int VADERID_DEVRegStudentInfobDownCB(void* handle, void* user, ConfigDownCallback callback)
{
    FakeBrevant::Get().calls.push_back("DEVRegStudentInfobDownCB");
    if (!handle)
        return 1;
    FakeBrevant::Get().downUser = user;
    FakeBrevant::Get().downCallback = callback;
    return 0;
}

int VADERID_DEVStartStudentInfobDown(void* handle)
{
    FakeBrevant::Get().calls.push_back("DEVStartStudentInfobDown");
    return handle ? FakeBrevant::Get().startResult : 1;
}

int VADERID_DEVStopStudentInfoDown(void*)
{
    FakeBrevant::Get().calls.push_back("DEVStopStudentInfoDown");
    return 0;
}

int VADERID_DEVCloseStudentInfoDown(void* handle)
{
    FakeBrevant::Get().calls.push_back("DEVCloseStudentInfoDown");
    if (!handle)
        return 1;
    --FakeBrevant::Get().openHandles;
    return 0;
}

int VADERID_MCReadNetFlowStatistics(const char* idno, void* user, MngCmdMsgCallback callback, void** handle)
{
    FakeBrevant::Get().calls.push_back(std::string("MCReadNetFlowStatistics:") + idno);
    FakeBrevant::Get().cmdUser = user;
    FakeBrevant::Get().cmdCallback = callback;
    ++FakeBrevant::Get().openHandles;
    *handle = &g_handleStore[2];
    return 0;
}

int VADERID_MCReleaseMsg(_IDNMngCmdMsg* message)
{
    ++FakeBrevant::Get().released;
    // Takes ownership: a test must allocate the message it delivers with new, and not touch it
    // after the release.
    delete message;
    return 0;
}

int VADERID_MCReleaseHandle(void* handle)
{
    FakeBrevant::Get().calls.push_back("MCReleaseHandle");
    if (handle)
        --FakeBrevant::Get().openHandles;
    return 0;
}

int VADERID_MCAckAlarmInfo(const uint32_t*, int, const _IDNAlarmInfo* info, void*, MngCmdMsgCallback, VADERID_HANDLE*)
{
    // The id may fill its array without a terminating zero, hence the bounded length. A null info
    // logs "MCAckAlarmInfo:" with nothing after the colon.
    FakeBrevant::Get().calls.push_back(std::string("MCAckAlarmInfo:") +
                                       (info ? std::string(info->idNo, strnlen(info->idNo, sizeof(info->idNo))) : ""));
    return FakeBrevant::Get().ackResult;
}
}
