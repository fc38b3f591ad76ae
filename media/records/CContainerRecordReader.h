// The record reader of record container files (Molveno's ASF_ reader): the
// time of the first frame, the file's information, and the frames of the
// streams the file announces, read forward or key frame by key frame
// backward. The player's and the decoder's container readers are adapters
// over it that turn its frames into theirs (and descramble, for the player).
//
// One thread at a time (the adapters hold their lock). A frame handed out
// stays valid until Release, the next read or Close.
#pragma once

#include "media/molveno/Molveno.h"

#include <cstdint>

class CContainerRecordReader {
public:
    // The kinds of frame, numbered as both callers number them.
    enum Kind : uint32_t { kKeyVideo = 0, kVideo = 1, kAudio = 2, kData = 3 };
    enum class Direction { Forward, BackwardKeyFrames };

    struct Frame {
        uint64_t timeMs = 0;           // container milliseconds
        const uint8_t* data = nullptr; // owned by the reader
        uint32_t length = 0;
        uint32_t kind = kData;
    };

    CContainerRecordReader() = default;
    ~CContainerRecordReader();
    CContainerRecordReader(const CContainerRecordReader&) = delete;
    CContainerRecordReader& operator=(const CContainerRecordReader&) = delete;

    // Opens the file and reads its first frame's time with a reader of its
    // own. False when either fails.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return m_reader != nullptr; }

    // The container time of the first frame.
    uint64_t FirstFrameMs() const { return m_firstMs; }
    // The file's information (head data owned by the reader).
    const _tagContainerInfo& Info() const { return m_info; }

    // Positions the next read at the last key frame of the stream (0: any)
    // at or before the container time.
    void Seek(uint32_t stream, uint64_t timeMs);
    // The next frame of a stream the file announces (others are passed).
    // False at the end or on an error.
    bool Next(Direction direction, Frame* out);
    // Frees the frame handed out last.
    void Release();

private:
    ASF_READER m_reader = nullptr;  // owned
    _tagContainerInfo m_info{};     // read at Open
    uint64_t m_firstMs = 0;         // the first frame's container time
    _tagContainerFrame m_current{}; // the frame handed out last
    bool m_holding = false;         // m_current is to be freed
};
