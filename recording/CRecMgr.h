// The record manager: one per process, created on first use and deleted
// by IREC_UnInitialize. It keeps the split minutes, the media context of
// the live-video library and the record root folder. Local recording is not
// built, so the manager has no thread: Start only marks it started.
//
// Threads: GetInstance, HasInstance and ReleaseInstance are safe from any
// thread (CSingletonSlot.h); Start, Stop and the setters are called from
// the host's threads one at a time (the interface's lock serialises them).
#pragma once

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
    bool IsStarted() const { return m_started; }

    // Keeps the media context and marks the manager started. False when it
    // is started already.
    bool Start(void* mediaContext);
    void Stop();

private:
    CRecMgr() = default;

    int m_splitMinutes = 30;
    void* m_mediaContext = nullptr;
    std::string m_recordRoot = "/ZUQ_MEDIA/RECORD/";
    bool m_started = false;
};
