// A fake of the few server-client functions the managers call: it records
// every call and answers with scripted results, and lets a test deliver
// callbacks as the library's thread would.
#pragma once

#include "serverclient/include/VaderId.h"

#include <string>
#include <vector>

struct FakeBrevant {
    std::vector<std::string> calls;
    int startResult = 0; // VADERID_VRStartVRChan and the student download start
    void* runUser = nullptr;
    RunningCallback runCallback = nullptr;
    void* downUser = nullptr;
    ConfigDownCallback downCallback = nullptr;
    void* cmdUser = nullptr;
    MngCmdMsgCallback cmdCallback = nullptr;
    int released = 0;    // messages given back
    int openHandles = 0; // opened minus closed
    int ackResult = 0;   // VADERID_MCAckAlarmInfo

    static FakeBrevant& Get();
    void Reset() { *this = FakeBrevant(); }
    int Count(const std::string& name) const;
};
