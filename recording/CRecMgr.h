// The record manager: one per process, created on first use and deleted
// by IREC_UnInitialize. It keeps the split minutes, the media context of
// the live-video library, the record root folder and the manager thread.
//
// Threads: GetInstance, Start, Stop and ReleaseInstance are called from
// the host's threads one at a time (the interface's lock serialises them);
// the manager thread only waits on its stop event.
#pragma once

#include "CBaseThread.h"

#include <string>

class CRecMgr {
public:
    static CRecMgr* GetInstance();
    static void ReleaseInstance();
    // True while an instance exists.
    static bool HasInstance();

    virtual ~CRecMgr();

    int GetSplitTime() const { return m_splitMinutes; }
    void SetSplitTime(int minutes) { m_splitMinutes = minutes; }
    void* GetMediaContext() const { return m_mediaContext; }
    const std::string& GetRecordRoot() const { return m_recordRoot; }
    bool IsStarted() const { return m_thread.IsRunning(); }

    // Keeps the media context and starts the manager thread. False when
    // it runs already or the thread does not start.
    bool Start(void* mediaContext);
    // Stops the manager thread and waits for it.
    void Stop();

private:
    CRecMgr() = default;
    uint32_t ManagerLoop();

    int m_splitMinutes = 30;
    void* m_mediaContext = nullptr;
    std::string m_recordRoot = "/ZUQ_MEDIA/RECORD/";
    CBaseThread m_thread;
};
