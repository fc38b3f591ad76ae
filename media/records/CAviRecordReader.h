// The record reader of H.264 AVI files (Vidrane's reader): chunks read,
// key frames sought forward and backward, the file's duration and
// information. The player's and the decoder's AVI readers are adapters over
// it that turn its chunks into their frames.
//
// One thread at a time (the adapters hold their lock). A chunk handed out
// stays in the reader's buffer until the next read or Close.
#pragma once

#include <cstdint>
#include <vector>

class CAviRecordReader {
public:
    // The chunk buffer: longer chunks are skipped.
    static constexpr int kChunkBufferBytes = 512000;

    struct Chunk {
        int length = 0;                // bytes at data; 0 at the end
        int type = 0;                  // 0 video, 1 audio, 2 data
        int key = 0;                   // 1 for a video key frame
        uint64_t timeUs = 0;           // the chunk's time
        const uint8_t* data = nullptr; // the reader's buffer
    };

    CAviRecordReader() = default;
    ~CAviRecordReader();
    CAviRecordReader(const CAviRecordReader&) = delete;
    CAviRecordReader& operator=(const CAviRecordReader&) = delete;

    // False when the file is no readable AVI file.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return m_reader != nullptr; }

    // Positions the next read at the first chunk.
    void SeekStart();
    // Positions the next read at the last video key frame at or before the
    // time (else the first chunk); that frame's time.
    uint64_t SeekKeyFrame(uint64_t timeUs);
    // The next chunk: its length, 0 at the end.
    int Read(Chunk* out);
    // The next video key frame, reading on (chunks between are passed).
    int ReadForwardKeyFrame(Chunk* out);
    // The video key frame before the chunk read last; 0 at the start.
    int ReadBackwardKeyFrame(Chunk* out);

    // Duration of the video stream in whole seconds.
    int DurationSeconds() const;
    // The file's 184-byte information and 288-byte extra block.
    void ReadFileInfo(uint8_t* info, uint8_t* extra) const;

private:
    void* m_reader = nullptr;      // VDR_HANDLE, owned
    std::vector<uint8_t> m_buffer; // kChunkBufferBytes while open
};
