// One local record search: finds the record files of one device and day
// under every recording root, keeps those matching a channel, a record
// type and a time window, and reports each as a _tagRecFileInfo, then the
// end of the search (0 finished, 2 stopped).
//
// Pacing: the walk waits 80 ms on its stop event per root and 50 ms per
// folder entry, so a stop is seen within those times; SetPacing(false)
// leaves the waits out (for measuring the walk itself).
//
// Threads: Start, Stop, the callback setters and the destructor on the
// host's thread; the walk and both callbacks on the search thread. The
// conditions are written only while no search runs.
#pragma once

#include "common/CBaseThread.h"
#include "platform/dexalon/DexalonRecFile.h"
#include "recording/include/Ostrana.h"

#include <atomic>
#include <mutex>
#include <string>

class CRecSearch {
public:
    CRecSearch() = default;
    // Stops a running search first.
    virtual ~CRecSearch();

    void SetMsgCB(void* user, SearchMsgCallback callback);
    void SetDataCB(void* user, SearchDataCallback callback);
    // False while a search runs.
    bool SetConditions(const char* deviceName, int channel, int recordType, int year, int month, int day,
                       int beginSecond, int endSecond);
    bool Start();
    // True when a running search was stopped.
    bool Stop();
    bool IsRunning() const { return m_thread.IsRunning(); }
    void SetPacing(bool on) { m_pacing = on; }

    // Whether a head matches the conditions (the date is the folder's).
    bool IsMatch(const _tagRecFileHead& head) const;

private:
    uint32_t Run();
    bool Wait(DWORD ms);
    void SearchRoots();
    void SearchRoot(int root);
    bool ReadFileHead(const std::string& path, _tagRecFileHead* head);

    CBaseThread m_thread;
    char m_deviceName[64] = {};
    int m_channel = -1, m_recordType = -1, m_year = 0, m_month = 0, m_day = 0;
    int m_beginSecond = 0, m_endSecond = 0;
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_pacing{true};
    std::mutex m_cbLock; // guards the four callback fields
    void* m_msgUser = nullptr;
    SearchMsgCallback m_msgCallback = nullptr;
    void* m_dataUser = nullptr;
    SearchDataCallback m_dataCallback = nullptr;
};
