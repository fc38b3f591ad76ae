// A download of a file from a device through the live-media library: the
// base that writes pieces at file offsets and tells a window how the
// download went (the device snapshot, CDownSnapshot, is one).
//
// Threads: Start, Stop and the setters run on the user-interface thread;
// the library's callbacks run on its session thread (the data callback
// writes the file, the message callback only posts). Stop waits for the
// session, so no callback runs once it has returned.
#pragma once

#include "platform/livrane/LivraneHandles.h"
#include "platform/livrane/LivraneMedia.h"
#include "platform/ui/PostedEvent.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

// How a download went, posted to its window: the notice (kFailed, kDone)
// and the library's code of a failure.
struct DownNotice {
    int notice = 0;
    int code = 0;
};

class CDownObject {
public:
    // The notices posted.
    enum Notice : int { kFailed = 1, kDone = 3 };
    // A piece ending beyond this fails the download with kTooLargeCode.
    static constexpr int64_t kMaxFileBytes = 16 * 1024 * 1024;
    static constexpr int kTooLargeCode = 53;

    CDownObject() = default;
    virtual ~CDownObject();
    CDownObject(const CDownObject&) = delete;
    CDownObject& operator=(const CDownObject&) = delete;

    // 1 when the download started; 0 when it runs already or was refused.
    virtual int Start() { return 0; }
    // 1 when a running download was stopped; the file is closed.
    virtual int Stop() { return 0; }
    virtual std::string GetTitle() const { return {}; }

    void SetFilePath(const std::string& path) { m_path = path; }
    std::string GetFilePath() const { return m_path; }
    void SetDevice(int deviceId, int channel)
    {
        m_deviceId = deviceId;
        m_channel = channel;
    }
    int GetDeviceId() const { return m_deviceId; }
    int GetChannel() const { return m_channel; }
    // The window told of the end (null: nobody).
    void SetNotify(CPostTarget<DownNotice> window);

    // Writes a piece at its offset (pieces may come out of order and
    // overlap; a gap beyond the file's end is filled with zero bytes). The
    // bytes written; 0 without an open file or for a piece that ends
    // beyond kMaxFileBytes (which fails the download once).
    int WriteAt(const char* data, int length, int offset);
    static void DataCallback(const char* data, int length, int offset, void* user);

protected:
    // Opens the path for writing, emptied: only a plain file of the user's
    // own with one name, or a new one (OwnFile.h); false otherwise.
    bool OpenFile();
    void CloseFile();
    void Post(int notice, int code);

    CSnapshotSessionHandle m_session; // a running snapshot download

private:
    std::string m_path;
    int m_deviceId = 0;
    int m_channel = 0;
    std::mutex m_fileLock; // guards the file and the overflow flag
    FILE* m_file = nullptr;
    bool m_overflow = false;
    std::mutex m_notifyLock; // guards the notify target
    CPostTarget<DownNotice> m_notify;
};
