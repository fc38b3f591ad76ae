// The client's model and its managers as the windows reach them. The
// client's start makes one (a test makes one over its own fixture) and
// hands it to each window it builds, which keeps it and passes it on to the
// windows it builds in turn: no window reaches for a process-wide instance
// itself.
//
// The references stay valid while the managers live: from the client's start
// to its end (in a test, until it releases them).
#pragma once

class CVMgrDevice;
class CVideoRecord;
class CVMgrMyMapInfomation;
class CMgrChannelGroup;
class CVMgrDeviceUserAlarmShield;
class CMgrParseAddress;
class CVehicleRunning;
class CDevUserInfo;
class CMgrStudentInfo;

struct CClientModel {
    CVMgrDevice& devices;
    CVideoRecord& records;
    CVMgrMyMapInfomation& mapMarks;
    CMgrChannelGroup& channelGroups;
    CVMgrDeviceUserAlarmShield& alarmShields;
    CMgrParseAddress& addresses;
    CVehicleRunning& running;
    CDevUserInfo& userInfo;
    CMgrStudentInfo& students;

    // The process's managers, made on first use: what the client's start
    // hands to its windows.
    static CClientModel Process();
};
