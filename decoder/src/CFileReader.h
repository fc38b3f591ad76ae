// Readers of recorded files: the record container and AVI files, picked by
// the file name's extension; adapters over the record reader family
// (media/records) that give the decoder's frames and times. Frames come
// from a small pool, so reading allocates nothing in the steady state;
// callers give each frame back with ReleaseFrame before the next read.
#pragma once

#include "base/WinTypes.h"
#include "common/CMutexLock.h"
#include "media/records/CAviRecordReader.h"
#include "media/records/CContainerRecordReader.h"
#include "media/records/CRecordFramePool.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum ReaderFrameType { kFrameKeyVideo = 0, kFrameVideo = 1, kFrameAudio = 2, kFrameData = 3 };

struct _tagReaderFrame {
    uint64_t time = 0; // µs
    uint8_t* data = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;
    int32_t type = 0;
    std::vector<uint8_t> storage;
};

// The reader's information block (40 bytes as callers copy it).
struct ReaderInfo {
    SYSTEMTIME start{};
    int32_t durationMs = 0;
    int32_t unused = 0;
    uint64_t firstFrameUs = 0;
    uint64_t unused2 = 0;
};
static_assert(sizeof(ReaderInfo) == 40);

// How a _tagReaderFrame holds its bytes, for the frame pool.
struct ReaderFrameStorage {
    static uint32_t Capacity(const _tagReaderFrame& f) { return f.capacity; }
    static void Allocate(_tagReaderFrame& f, size_t bytes)
    {
        f.storage.assign(bytes, 0);
        f.data = f.storage.data();
        f.capacity = uint32_t(bytes);
    }
};

class CFileReader {
public:
    using FramePool = CRecordFramePool<_tagReaderFrame, ReaderFrameStorage>;
    static constexpr int kPoolFrames = FramePool::kFrames;
    static constexpr uint32_t kPoolFrameBytes = FramePool::kFrameBytes;

    CFileReader() = default;
    virtual ~CFileReader() = default;
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;

    virtual void ReleaseFrame(_tagReaderFrame* frame);
    virtual int Open(const char* path) = 0;
    virtual void Close() = 0;
    virtual int SeekToStart() = 0;
    // 0 with the next frame; 1 at the end or on an error.
    virtual int ReadFrame(_tagReaderFrame** out) = 0;
    virtual int Seek(int ms, int ignored) = 0;
    virtual int ReadKeyFrame(_tagReaderFrame** out) = 0;

    void GetInfo(ReaderInfo* out) const { *out = m_info; }
    bool HasTerminalInfo() const { return m_hasTerminal; }
    const uint8_t* TerminalInfo() const { return m_terminal; }
    bool HasIoNames() const { return m_hasIoNames; }
    const uint8_t* IoNames() const { return m_ioNames; }
    bool MakerTag() const { return m_makerTag; }
    // A free pool frame whose buffer holds size bytes; null when all are out.
    _tagReaderFrame* GetFreeFrame(uint32_t size);

protected:
    CMutexLock m_lock;
    std::string m_path;
    ReaderInfo m_info;
    bool m_hasTerminal = false;
    uint8_t m_terminal[100]{};
    bool m_hasIoNames = false;
    uint8_t m_ioNames[180]{};
    bool m_makerTag = false;

private:
    FramePool m_pool;
};

class CRecordFileReader : public CFileReader {
public:
    ~CRecordFileReader() override;
    int Open(const char* path) override;
    void Close() override;
    int SeekToStart() override;
    int ReadFrame(_tagReaderFrame** out) override;
    int Seek(int ms, int ignored) override;
    int ReadKeyFrame(_tagReaderFrame** out) override;

    // Extension blocks of at least this many bytes carry the IO names.
    static constexpr uint32_t kIoNamesBlockEnd = 296;

private:
    int Read(CContainerRecordReader::Direction direction, _tagReaderFrame** out);

    CContainerRecordReader m_reader;
};

class CAviFileReader : public CFileReader {
public:
    ~CAviFileReader() override;
    int Open(const char* path) override;
    void Close() override;
    int SeekToStart() override;
    int ReadFrame(_tagReaderFrame** out) override;
    int Seek(int ms, int ignored) override;
    int ReadKeyFrame(_tagReaderFrame** out) override;

private:
    int Hand(const CAviRecordReader::Chunk& chunk, _tagReaderFrame** out);

    CAviRecordReader m_file;
};

// The reader for the path: AVI for a name ending in ".avi" (any case), else
// the record container; opened, or null when it cannot be opened.
std::unique_ptr<CFileReader> CreateFileReader(const char* path);
