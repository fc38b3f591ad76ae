// The client's voice sessions: listening to a device (CVoiceMonitor),
// talking with it both ways (CVoiceTalkback), and the broadcast's list
// state (CVoiceBroadcast). The client's start makes one CVoiceSessions over
// the process's sessions (a test over its own) and hands it to the windows
// it builds: the voice panes start and stop them and the cells' and tree's
// menus ask them who is listened to or talked with.
//
// The references stay valid while the sessions live.
#pragma once

#include "client/voice/CVoiceBroadcast.h"
#include "client/voice/CVoiceMonitor.h"
#include "client/voice/CVoiceTalkback.h"
#include "client/voice/VoiceLivraneCalls.h"

struct CVoiceSessions {
    CVoiceMonitor& monitor;
    CVoiceTalkback& talkback;
    CVoiceBroadcast& broadcast;

    // The process's sessions, made on first use.
    static CVoiceSessions Process();
};
