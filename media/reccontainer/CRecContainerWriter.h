// Writes one record container file (RecContainerFormat.h): the header and
// information record at Open, one frame record per WriteFrame, the index
// and the final information at Close. A file whose writer never closed it
// (a crash, a full disk) is still read by CRecContainerReader, which then
// rebuilds the index by scanning the frame records.
//
// One thread at a time; callers that share a writer lock around it.
// Every function reports write failures: false, and the file keeps what
// was written before.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct RecStreamNumbers {
    uint16_t video = 1;
    uint16_t audio = 2;
    uint16_t data = 3;
};

class CRecContainerWriter {
public:
    CRecContainerWriter() = default;
    ~CRecContainerWriter();
    CRecContainerWriter(const CRecContainerWriter&) = delete;
    CRecContainerWriter& operator=(const CRecContainerWriter&) = delete;

    // Creates (truncates) the file. False when it cannot be created, the
    // head data is longer than RecContainer::kMaxHeadBytes, a stream number
    // is 0 or the header cannot be written.
    bool Open(const std::string& path, const RecStreamNumbers& streams, const std::vector<uint8_t>& headData);
    // Open then creates a new file only (O_EXCL): a file or link of that
    // path, one that appeared since the caller chose the name among them,
    // is neither truncated nor followed, and Open is false with errno
    // EEXIST; a file it made whose header cannot be written is removed.
    // Off by default.
    void SetCreateNew(bool createNew) { m_createNew = createNew; }
    // Appends one frame. timeMs is the container time (the recording's time
    // plus RecContainer::kTimeBaseMs). False when no file is open, the
    // stream number is 0, the frame is longer than
    // RecContainer::kMaxFrameBytes, or the write failed.
    bool WriteFrame(uint16_t stream, bool key, uint64_t timeMs, const void* data, uint32_t length);
    // Writes the index, the frame count, first and last time and the
    // duration fields, and closes. False when any of it failed or a write
    // had failed before; the file is closed either way.
    bool Close();
    // Close then also puts the file's bytes on the disk before it returns
    // (fsync), so a file renamed or reported after its close survives a
    // power cut whole. Off by default: test and scratch files skip the wait.
    void SetSyncOnClose(bool sync) { m_syncOnClose = sync; }
    // The call that puts a file's bytes on the disk at Close: fsync, unless
    // a test or a benchmark puts in one of its own (a slow disk, a sync that
    // waits for a signal). Process-wide, any thread; null restores fsync.
    // Returns the one before. 0 for success, as fsync.
    using SyncFunction = int (*)(int fd);
    static SyncFunction SetSyncFunction(SyncFunction sync);
    // Every `bytes` written (0: never, the default), the file's new bytes
    // are handed to the disk's write-back at once (sync_file_range, which
    // does not wait for the disk), so the sync at Close has little left to
    // write. Off by default as the sync.
    void SetWriteBackBytes(uint64_t bytes) { m_writeBackBytes = bytes; }

    bool IsOpen() const { return m_file != nullptr; }
    uint32_t FrameCount() const { return static_cast<uint32_t>(m_index.size()); }
    uint64_t BytesWritten() const { return m_offset; }

private:
    struct Entry {
        uint64_t offset;
        uint64_t timeMs;
        uint32_t length;
        uint16_t stream;
        uint16_t flags;
    };

    bool Write(const void* data, size_t length);
    bool WriteAt(uint64_t offset, const void* data, size_t length);

    FILE* m_file = nullptr;
    uint64_t m_offset = 0;
    bool m_failed = false;
    bool m_syncOnClose = false;
    bool m_createNew = false;
    uint64_t m_writeBackBytes = 0;
    uint64_t m_writtenBack = 0; // the bytes handed to the write-back so far
    std::vector<Entry> m_index;
    uint64_t m_firstTimeMs = 0;
    uint64_t m_lastTimeMs = 0;
};
