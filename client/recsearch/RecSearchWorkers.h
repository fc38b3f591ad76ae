// The small workers of the record search panel: a search of one vehicle
// channel's recordings or pictures (on the vehicle's recorder or the
// central servers through Brevant, or on the local disks through Ostrana)
// and the download of one found file through Brevant. Each owns its library
// handle and turns the library's callbacks into typed posts to the panel's
// window (PostedEvent.h); the callbacks only copy and post.
//
// Threads: Init, Start and Stop on the user-interface thread; the callbacks
// run on the libraries' session or search threads.
#pragma once

#include "base/WinTypes.h"
#include "common/CUniqueHandle.h"
#include "platform/ui/PostedEvent.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <memory>
#include <string>

struct _tagRecFileInfo;

// What the workers post to the panel: a search's state (type 1 error,
// 3 ended; the code), each found file (a copy the panel owns), and a
// download's state (type 1 status, 3 finished, 4 progress; the code).
struct RecSearchState {
    int type = 0;
    int code = 0;
};
struct RecDownloadState {
    int type = 0;
    int code = 0;
};
using CRecSearchTarget = CPostTarget<RecSearchState, std::unique_ptr<_IDNRecFileInfo>>;
using CRecDownloadTarget = CPostTarget<RecDownloadState>;

// Search locations.
constexpr int kRecLocationDevice = 1;
constexpr int kRecLocationStorage = 2;
constexpr int kRecLocationDownload = 3;
constexpr int kRecLocationLocal = 41;

// What a search and a download share: the library's state callback posts
// the state to the worker's window.
class CRecWorkerBase {
public:
    virtual ~CRecWorkerBase() = default;
    // The library's message callback (type, value, this).
    static void StateCallback(int type, int value, void* user);
    // Posts the state (type, code) when a window is set.
    virtual void PostState(int type, int code) = 0;
};

class CSearch : public CRecWorkerBase {
public:
    ~CSearch() override = default;
    // The window the search posts to (null: nothing is posted).
    void Init(CRecSearchTarget window) { m_window = window; }
    void PostState(int type, int code) override;
    // The result of the library's start call (0 success). idNo in the form
    // the worker's library takes: the legacy code page for the servers,
    // UTF-8 for the local recordings.
    virtual int Start(const char* idNo, int channel, int recordType, int year, int month, int day, int beginSecond,
                      int endSecond) = 0;
    // Stops and closes the library handle; safe when none is open.
    virtual void Stop() = 0;
    virtual bool HasHandle() const = 0;
    int Location() const { return m_location; }

    // The library's file callback (entry, this).
    static void FileCallback(const _IDNRecFileInfo* entry, void* user);
    // Posts a copy of the entry when a window is set.
    void PostFile(const _IDNRecFileInfo& entry);

protected:
    CSearch(int location, int fileType) : m_location(location), m_fileType(fileType) {}
    CRecSearchTarget m_window;
    int m_location;
    int m_fileType; // 2 recordings, 1 pictures
};

class CNetSearch : public CSearch {
public:
    CNetSearch(int location, int fileType) : CSearch(location, fileType) {}
    ~CNetSearch() override;
    int Start(const char* idNo, int channel, int recordType, int year, int month, int day, int beginSecond,
              int endSecond) override;
    void Stop() override;
    bool HasHandle() const override { return static_cast<bool>(m_handle); }

private:
    CSearchFileHandle m_handle;
};

// Ends a local search: waits for its thread, then closes the handle.
void EndLocalSearch(void* handle);

class CLocalRecSearch : public CSearch {
public:
    CLocalRecSearch() : CSearch(kRecLocationLocal, 2) {}
    ~CLocalRecSearch() override;
    int Start(const char* idNo, int channel, int recordType, int year, int month, int day, int beginSecond,
              int endSecond) override;
    void Stop() override;
    bool HasHandle() const override { return static_cast<bool>(m_handle); }

    static void SearchMsgCallback(int code, int extra, void* user);
    static void SearchDataCallback(const _tagRecFileInfo* record, void* user);
    void OnRecFile(const _tagRecFileInfo& record);

private:
    CUniqueHandle<void*, EndLocalSearch> m_handle;
};

// A search worker for the location: 1, 2, 3 a network search, 41 a local
// one, anything else none (null).
CSearch* CreateSearch(int location, int fileType);

// A local record in the server's layout: dates and seconds of the day from
// the local start and end times, the path cut at 255 bytes (never inside a
// character), channel, size and record type, file kind 2.
_IDNRecFileInfo LocalRecordToEntry(const _tagRecFileInfo& record);

class CDownFile : public CRecWorkerBase {
public:
    explicit CDownFile(int fileKind) : m_fileKind(fileKind) {}
    ~CDownFile() override = default; // the panel stops a download before it deletes it
    // The window the download posts to (null: nothing is posted).
    void Init(CRecDownloadTarget window) { m_window = window; }
    void PostState(int type, int code) override;
    // 1 started, 0 failed (the session is closed again).
    virtual int Start(const _IDNRecFileInfo& entry, const std::string& targetPath);
    // 1 when a download was stopped, 0 when none ran.
    virtual int Stop();

private:
    CRecDownloadTarget m_window;
    CDownFileHandle m_handle;
    int m_fileKind;
};
