// The core of this project's AVI writers: the chunks of a "movi" list
// appended to a file, and the idx1 index of them kept in memory and written
// last. The front ends (Vidrane's VDR_ writer, Quillan's AviWriter) own
// what differs between their files: the header region they lay out and
// patch at the end, the offset base of the index, the size limit of their
// file and what follows the index.
//
// A chunk is its code, its length, the data and a pad byte to an even
// length, written whole or reported failed: a failed chunk is not indexed
// and the next one is written where it would have started.
//
// Buffering (AviBuffering):
//   Direct    each chunk goes to the file in one system call (head, data
//             and pad gathered); a failed chunk leaves the writer usable.
//   Buffered  chunks gather in the 256 KiB buffer of a stdio stream, written
//             when full, before any WriteAt and at Flush/Close (and by
//             fflush(nullptr)). A failed write of the buffer loses chunks
//             already indexed, so it fails every later call.
//
// Not thread-safe: one thread at a time, as the front ends use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

enum class AviBuffering { Direct, Buffered };

// One idx1 entry (AVIOLDINDEX): code, flags, offset and length of a chunk.
struct AviIndexEntry {
    uint32_t ckid;   // the chunk's code, e.g. "00dc"
    uint32_t flags;  // AVIIF_KEYFRAME (0x10) and the like
    uint32_t offset; // the chunk's position less the front end's offset base
    uint32_t size;   // the data length, without head or pad
};

class CAviChunkWriter {
public:
    static constexpr uint32_t kKeyFrameFlag = 0x10; // AVIIF_KEYFRAME
    static constexpr size_t kBufferBytes = 256 * 1024;

    // Takes the open file descriptor fd (closed by Close or the
    // destructor). Chunks start at startPos; index offsets are counted
    // from indexBase.
    CAviChunkWriter(int fd, AviBuffering buffering, uint64_t startPos, uint64_t indexBase);
    ~CAviChunkWriter();
    CAviChunkWriter(const CAviChunkWriter&) = delete;
    CAviChunkWriter& operator=(const CAviChunkWriter&) = delete;

    // Appends one chunk at Position() and indexes it. False when the write
    // failed (or, buffered, an earlier one did).
    bool AppendChunk(uint32_t ckid, const void* data, uint32_t length, uint32_t flags);
    // Writes bytes at a place of the file (a header, the index): buffered
    // chunks are written first. False when the write failed.
    bool WriteAt(uint64_t pos, const void* data, size_t length);
    // Writes what the buffer holds. False when that or an earlier buffered
    // write failed.
    bool Flush();
    // Flushes and closes the file. False when a write or the close failed.
    bool Close();

    // The "idx1" chunk of every chunk appended: head and 16 bytes an entry.
    std::vector<uint8_t> IndexChunk() const;

    // Where the next chunk goes: the end of the chunks written.
    uint64_t Position() const { return m_pos; }
    size_t ChunkCount() const { return m_index.size(); }
    const std::vector<AviIndexEntry>& Index() const { return m_index; }
    // True once a buffered write failed.
    bool Failed() const { return m_failed; }
    // The file, for the front end's own calls (mode, length); -1 once closed.
    int Fd() const { return m_stream ? ::fileno(m_stream) : m_fd; }

private:
    bool WriteDirect(uint64_t pos, const uint8_t* head, const void* data, size_t length, bool pad);
    bool WriteBuffered(const uint8_t* head, const void* data, size_t length, bool pad);
    bool SeekStream(uint64_t pos);

    int m_fd;                           // the file (Direct), owned; -1 once closed
    FILE* m_stream = nullptr;           // the file (Buffered), owned
    AviBuffering m_buffering;           // how chunks reach the file
    uint64_t m_pos;                     // end of the chunks appended
    uint64_t m_indexBase;               // index offsets are counted from here
    std::vector<AviIndexEntry> m_index; // one entry a chunk, in file order
    bool m_streamAtEnd = false;         // the stream stands at m_pos
    bool m_failed = false;              // a buffered write failed (sticky)
};
