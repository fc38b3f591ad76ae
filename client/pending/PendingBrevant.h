// Stand-in declarations of the server client library's C interface until
// its header lands: the functions the client managers call.
#pragma once

#include "PendingRecords.h"

extern "C" {
// Declares the C calls for two kinds of long-lived session and for a one-off query. A session is
// opened through a void** that receives its handle, and the calls that register, start, stop and
// close it take that handle. Callbacks are plain function pointers, so the user pointer is how one
// finds its way back to an object.
typedef void (*RunningCallback)(const _IDNVehicleRunning* record, void* user);
typedef void (*ConfigDownCallback)(int kind, const void* recordOrCode, void* user);
typedef void (*MngCmdMsgCallback)(_IDNMngCmdMsg* message, void* user);

int VADERID_VROpenVehiRun(void** handle);
int VADERID_VRSetRunningCB(void* handle, void* user, RunningCallback callback);
int VADERID_VRStartVRChan(void* handle);
int VADERID_VRStopVRChan(void* handle);
int VADERID_VRCloseVehiRun(void* handle);
// Adding takes the device's number and its id text, while removing takes the number alone.
int VADERID_VRAddDevice(void* handle, int deviceId, const char* idno);
int VADERID_VRDelDevice(void* handle, int deviceId);

int VADERID_DEVOpenStudentInfoDown(void** handle);
int VADERID_DEVRegStudentInfobDownCB(void* handle, void* user, ConfigDownCallback callback);
int VADERID_DEVStartStudentInfobDown(void* handle);
int VADERID_DEVStopStudentInfoDown(void* handle);
int VADERID_DEVCloseStudentInfoDown(void* handle);

int VADERID_MCReadNetFlowStatistics(const char* idno, void* user, MngCmdMsgCallback callback, void** handle);
// The message and the handle of a query have separate release functions.
int VADERID_MCReleaseMsg(_IDNMngCmdMsg* message);
int VADERID_MCReleaseHandle(void* handle);
}
