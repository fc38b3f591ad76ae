// The live-media library's voice calls the sessions make, as a table:
// tests put fakes in their place.
//
// Threads: any; a table set stays valid while sessions use it.
#pragma once

#include "platform/livrane/LivraneVoice.h"

struct VoiceLivraneCalls {
    int (*openMonitor)(const char* idNo, int channel, int stream, int mode, int reserved, LVR_HANDLE* session);
    int (*setMonitorMsgCB)(LVR_HANDLE session, void* user, LVR_VoiceMsgCallback callback);
    int (*startMonitor)(LVR_HANDLE session);
    int (*stopMonitor)(LVR_HANDLE session);
    int (*closeMonitor)(LVR_HANDLE session);
    int (*setMonitorSound)(LVR_HANDLE session, int on);
    int (*setMonitorVolume)(LVR_HANDLE session, int volume);
    int (*openTalkback)(const char* idNo, int channel, int reserved, LVR_HANDLE* session);
    int (*setTalkbackMsgCB)(LVR_HANDLE session, void* user, LVR_VoiceMsgCallback callback);
    int (*startTalkback)(LVR_HANDLE session);
    int (*stopTalkback)(LVR_HANDLE session);
    int (*closeTalkback)(LVR_HANDLE session);
    int (*setTalkbackSound)(LVR_HANDLE session, int on);
    int (*setTalkbackVolume)(LVR_HANDLE session, int volume);
};
// The library's own calls.
const VoiceLivraneCalls& LivraneVoiceCalls();
// The calls every session uses from now on (null: the library's own).
void SetVoiceLivraneCalls(const VoiceLivraneCalls* calls);
// The calls the sessions use now.
const VoiceLivraneCalls& CurrentVoiceLivraneCalls();
