/*
 * Binds the process's three voice sessions into one set of references.
 */
#include "client/voice/CVoiceSessions.h"

CVoiceSessions CVoiceSessions::Process()
{
    return CVoiceSessions{*CVoiceMonitor::GetInstance(), *CVoiceTalkback::GetInstance(),
                          *CVoiceBroadcast::GetInstance()};
}
