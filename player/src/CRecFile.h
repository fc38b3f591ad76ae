// The readers through which the library reads recorded files frame by
// frame: CFileAvi for H.264 AVI files, CFileAsf for record container files
// (with key descrambling); adapters over the record reader family
// (media/records) that give the player's frames and times. Created open by
// CreateRecFile.
//
// Results: 0 success, 1 failure or end of file. Every reading, seeking and
// closing operation takes the reader's lock; records come from a pool of
// five with a lock of its own, so a record may be freed on another thread.
// A caller holds at most one record at a time.
#pragma once

#include "base/WinTypes.h"
#include "common/CMutexLock.h"
#include "media/reccontainer/RecHeadData.h"
#include "media/records/CAviRecordReader.h"
#include "media/records/CContainerRecordReader.h"
#include "media/records/CRecordFramePool.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct _tagRecFrame {
    uint64_t time = 0; // µs
    std::vector<uint8_t> buffer;
    uint32_t length = 0;
    uint32_t kind = 0; // 0 key video, 1 other video, 2 audio, 3 other data
    uint8_t* data() { return buffer.data(); }
};

// Start, duration and first frame time of a file; its first 20 bytes are
// the exports' _tagPlayFileInfo.
struct RecFileBlock {
    SYSTEMTIME start{};
    uint32_t durationMs = 0;
    uint32_t unused = 0;
    uint64_t firstFrameTime = 0; // µs
};

using RecKey = RecContainer::ScrambleKey;

// How a _tagRecFrame holds its bytes, for the frame pool.
struct RecFrameStorage {
    static uint32_t Capacity(const _tagRecFrame& f) { return uint32_t(f.buffer.size()); }
    static void Allocate(_tagRecFrame& f, size_t bytes) { f.buffer.assign(bytes, 0); }
};

class CRecFile {
public:
    CRecFile() = default;
    virtual ~CRecFile() = default;
    CRecFile(const CRecFile&) = delete;
    CRecFile& operator=(const CRecFile&) = delete;

    void FreeFrame(_tagRecFrame* frame);
    // keys: candidate descrambling keys; required: refuse a scrambled file
    // none of them fits (result 3).
    virtual int Open(const char* path, const RecKey* keys, int keyCount, int required) = 0;
    virtual void Close() = 0;
    virtual int SeekToStart() = 0;
    virtual int ReadFrame(_tagRecFrame** out) = 0;
    virtual int SeekIFrame(uint32_t timeLow, uint32_t timeHigh) = 0;
    virtual int BackwardIFrame(_tagRecFrame** out) = 0;

    void GetFileBlock(RecFileBlock* out) const { *out = m_block; }
    const RecFileBlock& Block() const { return m_block; }

protected:
    // A pool record with room for `size` bytes; null when all are out.
    _tagRecFrame* AllocFrame(uint32_t size);

    CMutexLock m_lock;
    RecFileBlock m_block;

private:
    CRecordFramePool<_tagRecFrame, RecFrameStorage> m_pool;
};

class CFileAvi : public CRecFile {
public:
    static constexpr int kChunkBufferBytes = CAviRecordReader::kChunkBufferBytes;
    ~CFileAvi() override;
    int Open(const char* path, const RecKey* keys, int keyCount, int required) override;
    void Close() override;
    int SeekToStart() override;
    int ReadFrame(_tagRecFrame** out) override;
    int SeekIFrame(uint32_t timeLow, uint32_t timeHigh) override;
    int BackwardIFrame(_tagRecFrame** out) override;

private:
    int Deliver(const CAviRecordReader::Chunk& chunk, _tagRecFrame** out);

    CAviRecordReader m_reader;
    uint64_t m_lastVideoTime = 0;
    uint8_t m_info[184] = {};
    uint8_t m_extra[288] = {};
};

class CFileAsf : public CRecFile {
public:
    ~CFileAsf() override;
    int Open(const char* path, const RecKey* keys, int keyCount, int required) override;
    void Close() override;
    int SeekToStart() override;
    int ReadFrame(_tagRecFrame** out) override;
    int SeekIFrame(uint32_t timeLow, uint32_t timeHigh) override;
    int BackwardIFrame(_tagRecFrame** out) override;

    // Container milliseconds to the players' microseconds.
    static uint64_t ContainerTimeToUs(uint64_t ms);
    const RecContainer::RecHeadData& Head() const { return m_head; }
    // The container time the last seek asked for (for tests).
    uint64_t LastSeekTimeMs() const { return m_lastSeekMs; }

private:
    int ReadWith(bool backward, _tagRecFrame** out);

    CContainerRecordReader m_reader;
    RecContainer::RecHeadData m_head;
    bool m_hasKey = false;
    RecKey m_key{};
    uint64_t m_lastSeekMs = 0;
};

// kind 1 AVI, 2 record container; null (and *result non-zero) on failure.
std::unique_ptr<CRecFile> CreateRecFile(const char* path, int kind, const RecKey* keys, int keyCount, int required,
                                        int* result);
