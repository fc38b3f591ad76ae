// The live media the video cells share: the live-stream registry the
// players and recordings join, and the voice sessions the cells' menus ask
// and silence. The client's start makes one over the process's objects (a
// test over its own) and hands it to the windows it builds, which pass it
// on to the cells and players they build.
//
// The references stay valid while the objects live: from the client's
// start to its end (in a test, until it releases them).
#pragma once

#include "client/voice/CVoiceSessions.h"

class CVideoDataRecv;

struct CLiveMedia {
    CVideoDataRecv& streams;
    CVoiceSessions voice;

    // The process's registry and voice sessions, made on first use.
    static CLiveMedia Process();
};
