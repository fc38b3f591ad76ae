/*
 * Holds the library's own voice calls and an atomic pointer to the table in use, which can be
 * swapped at run time.
 */
#include "client/voice/VoiceLivraneCalls.h"

#include <atomic>

namespace {

// Filled by position: the order must match the struct, as several entries share a type and a swap
// would still compile.
const VoiceLivraneCalls kLivraneCalls = {
    LVR_OpenVoiceMonitor,  LVR_SetVoiceMonitorMsgCB, LVR_StartVoiceMonitor,     LVR_StopVoiceMonitor,
    LVR_CloseVoiceMonitor, LVR_SetVoiceMonitorSound, LVR_SetVoiceMonitorVolume, LVR_OpenTalkback,
    LVR_SetTalkbackMsgCB,  LVR_StartTalkback,        LVR_StopTalkback,          LVR_CloseTalkback,
    LVR_SetTalkbackSound,  LVR_SetTalkbackVolume,
};

std::atomic<const VoiceLivraneCalls*> g_calls{&kLivraneCalls};

} // namespace

const VoiceLivraneCalls& LivraneVoiceCalls()
{
    return kLivraneCalls;
}

void SetVoiceLivraneCalls(const VoiceLivraneCalls* calls)
{
    g_calls = calls ? calls : &kLivraneCalls;
}

const VoiceLivraneCalls& CurrentVoiceLivraneCalls()
{
    return *g_calls.load();
}
