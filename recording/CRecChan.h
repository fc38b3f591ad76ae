// One recording channel: the live stream of one channel of one device,
// queued on the host's thread and written on a pool thread into a chain of
// record files, split by day, by the split minutes, by a record-type
// change and by a full or vanished recording root, each new file beginning
// at a key video frame where one comes. A file starts when its first frame
// arrived and ends when its last one arrived, on the local clock (frames
// wait in the queue for the writer for up to the flush period). It is
// written under its start time twice; once closed it is handed to the
// host, which puts it on the disk and renames it with the start and end
// times of its frames off the writer's thread (CRecFileCloser).
//
// The split time of a file is fixed by its start: its split minutes after
// the minute it started, or the next midnight if sooner. The frames decide
// by their arrival, whenever the writer takes them: a frame that arrived
// before the split time stays in the file, the first key frame that
// arrived at or after it begins the next file, so a split happens once per
// period and every file but a recording's first and last spans whole
// periods.
//
// Threads: InputData on the host's threads; Tick on one pool thread at a
// time; the queue's own lock is the only lock between them. The fields the
// host writes and the tick reads are atomic; the callback pair has a lock.
#pragma once

#include "base/WinTypes.h"
#include "common/CFrameBuf.h"
#include "platform/dexalon/DexalonRecFile.h"
#include "platform/ravlin/Ravlin.h"
#include "recording/include/Ostrana.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class IRecChanHost;

class CRecChan : public CTPThread {
public:
    static constexpr int kQueueFrames = 300;
    static constexpr int kQueueBytes = 1048576;
    static constexpr int kCopyBytes = 608256; // the longest frame taken
    static constexpr int kBatchFreeBytes = 524288;
    // The writer takes a batch once half the queue's frames are used: the
    // other half holds what comes before its next run, so a burst of frames
    // or a late writer costs none.
    static constexpr int kBatchFrames = kQueueFrames / 2;
    static constexpr DWORD kFlushMs = 30000;
    static constexpr DWORD kDriveCheckMs = 10000;
    static constexpr DWORD kFileInfoMs = 120000;
    static constexpr int kMaxSplitRequests = 10;
    static constexpr int kFallbackSplitMinutes = 30;
    // How long after its split time a file waits for a key frame to begin
    // the next one: a stream without key frames is split at its first frame
    // after that, and a file without frames is closed then.
    static constexpr DWORD kSplitKeyWaitMs = 10000;
    // Seconds after its start a new file's name may move on to when files
    // of the earlier names exist.
    static constexpr int kNameTries = 60;

    CRecChan(const char* deviceName, int deviceId, int channel, int recordType);
    ~CRecChan() override;
    CRecChan(const CRecChan&) = delete;
    CRecChan& operator=(const CRecChan&) = delete;

    // Queues one frame; ignored after the last close, refused (false) when
    // longer than kCopyBytes.
    bool InputData(const uint8_t* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh);
    void SetMsgCB(void* user, RecMsgCallback callback);
    void SetRecType(int recordType);
    void SetRecStatus(int on) { m_statusFlag = on ? 0 : 1; }
    // The path of the open file into 260 bytes; empty when none is open.
    void GetFileName(char* path);
    int Run() override
    {
        Tick();
        return TD_RUN_AGAIN;
    }
    // One step of the writer (the pool's tick).
    void Tick();

    int AddRef() { return ++m_openCount; }
    int Release() { return --m_openCount; }
    int OpenCount() const { return m_openCount.load(); }
    bool IsClosed() const { return m_closed.load(); }
    const char* DeviceName() const { return m_deviceName; }
    int Channel() const { return m_channel; }
    int RecordType() const { return m_recordType.load(); }
    int StatusFlag() const { return m_statusFlag.load(); }
    int Root() const { return m_root; }
    int SplitRequests() const { return m_splitRequests; }
    bool HasFile() const { return m_file != nullptr; }
    // Whether a frame of length bytes would be queued now without dropping
    // (a feeder that can wait uses it as back-pressure).
    bool HasRoomFor(int length) { return m_queue.GetFreeSize() >= length && m_queue.GetFrameCount() < kQueueFrames; }
    // The output time of the next frame taken (microseconds): video frames
    // from their own time, never going back; other frames keep the last
    // video frame's. The frame's time becomes the previous-frame time.
    uint64_t NextOutputTime(uint32_t tag, uint64_t frameTime);

private:
    uint64_t CheckTimestamp(uint32_t tag, uint64_t frameTime);
    void WriteFrames(bool split, bool flush);
    bool IsBufferFull();
    // Whether the open file's split time has come at nowMs (milliseconds
    // since 1970 on the injectable clock), or the clock went back to a day
    // before the file's.
    bool IsSplitDue(uint64_t nowMs);
    // Whether a frame that arrived at arrivalMs begins the next file (see
    // the head of this file).
    bool EndsFile(uint64_t arrivalMs, bool keyFrame);
    // The split time and day start of the open file, from its start and
    // the host's split minutes (again when those change).
    void UpdateSplitTime();
    void RequestSplit();
    void RequestTimeSplit(uint64_t nowMs);
    // Opens a file for the frame that arrived at arrivalMs (milliseconds
    // since 1970 on the injectable clock).
    void OpenFile(uint64_t arrivalMs);
    void CloseFile();
    SYSTEMTIME FramesEndTime(const SYSTEMTIME& closed) const;
    // The path the open file takes once closed: its name with the start and
    // end times of its frames; empty when no such name can be made.
    std::string PathWithEndTime(const SYSTEMTIME& end) const;
    void PostMsg(int code);

    // The manager that made the channel: asked for the split minutes, the
    // disks and folders, and handed the closed files.
    IRecChanHost* m_host;
    // Written by the pool thread only, unless said otherwise.
    DXL_RECFILE m_file = nullptr;
    CFrameBuf m_queue; // its own lock; the host puts, the tick takes
    char m_deviceName[64] = {};
    int m_deviceId;
    int m_channel;
    std::atomic<int> m_recordType; // written by the host
    SYSTEMTIME m_fileStart{};
    std::mutex m_pathLock; // guards m_path (read by the host)
    char m_path[260] = {};
    DWORD m_driveCheckTick;
    DWORD m_flushTick;
    int m_root = -1;
    int m_bytesWritten = 0;
    std::atomic<bool> m_waitKeyFrame{false}; // the host's threads
    std::atomic<bool> m_closed{false};       // read by the manager thread
    std::atomic<bool> m_typeChanged{false};  // set by the host
    uint64_t m_prevTime = 0, m_headTime = 0, m_outTime = 0;
    std::vector<uint8_t> m_copy;
    bool m_noDisk = false;
    bool m_pathRefused = false; // code 2 was posted; no file opened since
    std::mutex m_cbLock;        // guards the callback pair
    void* m_msgUser = nullptr;
    RecMsgCallback m_msgCallback = nullptr;
    std::atomic<int> m_openCount{0};
    std::atomic<int> m_statusFlag{0};
    int m_splitRequests = 0;
    DWORD m_fileInfoTick;
    int m_openRecordType = 0;
    // Whether the file holds a frame, and when its last one arrived
    // (milliseconds since 1970 on the injectable clock).
    bool m_fileHasFrames = false;
    uint64_t m_fileLastArrivalMs = 0;
    // The open file's split time and the start of its day (milliseconds
    // since 1970), for the split minutes they were made with (0: not yet).
    uint64_t m_splitAtMs = 0;
    uint64_t m_fileDayMs = 0;
    int m_splitMinutes = 0;
};
