// Reads one record container file (RecContainerFormat.h) frame by frame:
// forward, backwards by key frames and from a time.
//
// Open checks the header and the information record, reads the head data
// (at most RecContainer::kMaxHeadBytes) and loads the index; a file without
// an index (its writer never closed it) is indexed by scanning its frame
// records up to the first torn or foreign one. Every length and offset read
// from the file is checked against the file's size before use.
//
// One thread at a time; callers that share a reader lock around it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct RecFrame {
    uint64_t timeMs = 0; // container time
    uint16_t stream = 0;
    bool key = false;
    const uint8_t* data = nullptr; // valid until the next read or Close
    uint32_t length = 0;
};

class CRecContainerReader {
public:
    CRecContainerReader() = default;
    ~CRecContainerReader();
    CRecContainerReader(const CRecContainerReader&) = delete;
    CRecContainerReader& operator=(const CRecContainerReader&) = delete;

    // False when the file is missing, not a record container of a known
    // version, or its header, information record or head data do not fit
    // the file. Nothing stays open then.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // The 184-byte information record as stored, with the frame count,
    // first and last time and duration fields filled in from the scan when
    // the writer never closed the file.
    const uint8_t* InfoRecord() const { return m_info; }
    const std::vector<uint8_t>& HeadData() const { return m_head; }
    uint16_t VideoStream() const { return m_video; }
    uint16_t AudioStream() const { return m_audio; }
    uint16_t DataStream() const { return m_data; }
    size_t FrameCount() const { return m_index.size(); }
    bool WasIndexed() const { return m_indexed; }

    // The next frame in file order; false at the end or when the record on
    // disk does not match its index entry (the read position then moves past
    // it).
    bool ReadFrame(RecFrame* out);
    // The last key frame before the one last returned (or before the read
    // position after a seek); the next forward read follows it. False at
    // the start of the file.
    bool BackwardKeyFrame(RecFrame* out);
    // Positions the next read at the last key frame of `stream` (0: any
    // stream) whose time is at most timeMs, else at the first frame.
    void Seek(uint16_t stream, uint64_t timeMs);

private:
    struct Entry {
        uint64_t offset;
        uint64_t timeMs;
        uint32_t length;
        uint16_t stream;
        uint16_t flags;
    };

    bool ReadAt(uint64_t offset, void* data, size_t length);
    bool LoadIndex(uint64_t indexOffset, uint32_t count, uint64_t dataStart);
    void ScanRecords(uint64_t dataStart);
    bool ReadEntry(size_t pos, RecFrame* out);

    FILE* m_file = nullptr;
    uint64_t m_fileSize = 0;
    uint8_t m_info[184] = {};
    std::vector<uint8_t> m_head;
    uint16_t m_video = 0, m_audio = 0, m_data = 0;
    std::vector<Entry> m_index;
    std::vector<size_t> m_keys; // positions of key frames in m_index
    bool m_indexed = false;
    size_t m_next = 0; // the next forward read
    size_t m_last = 0; // backwards reads look before this position
    std::vector<uint8_t> m_buffer;
};
