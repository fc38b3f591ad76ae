// The writer and reader objects behind the writer and reader exports.
//
// CRecWriter turns the tagged frames a host receives from a recorder into
// an H.264 AVI file (Vidrane): it waits for a key frame, takes the picture
// size from that frame's sequence parameter set, writes video, audio in
// 104-byte blocks and other data as streams 0, 1 and 2, and reports write
// failures. Every call takes the writer's lock.
//
// CRecReader opens a recorded file only for its start time and duration.
#pragma once

#include "common/CMutexLock.h"
#include "player/include/Pavrel.h"
#include "player/src/CRecFile.h"

#include <memory>

class CRecWriter {
public:
    static constexpr int kDefaultWidth = 352;
    static constexpr int kDefaultHeight = 288;
    virtual ~CRecWriter();
    // 0 created; -1 when the file cannot be created.
    int Open(const char* path);
    // 0 written or dropped (waiting for a key frame); -2 when the file
    // could not be written.
    int WriteFrame(const uint8_t* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh);
    // 0 finished; -2 when finishing the file failed.
    int Close();

private:
    int WriteChunk(const uint8_t* data, int length, int stream, int key, uint32_t timeLow, uint32_t timeHigh);

    CMutexLock m_lock;
    void* m_handle = nullptr;
    bool m_keyWait = true;
    bool m_failed = false;
};

class CRecReader {
public:
    virtual ~CRecReader();
    int Open(const char* path);
    int ReadFileInfo(_tagPlayFileInfo* out) const;
    void Close();

private:
    std::unique_ptr<CRecFile> m_file;
};
