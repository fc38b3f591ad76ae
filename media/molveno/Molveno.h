// Stand-in for the maker's record container reader: the ASF_ reader calls
// over this project's record container (media/reccontainer,
// docs/formats/record-container.md).
//
// Results: 0 success, non-zero failure or end of file. A reader handle is
// used by one thread at a time. The frame a read hands out stays valid until
// ASF_FreeFrame, the next read on the same reader, or ASF_DestroyReader.
#pragma once

#include <cstdint>

extern "C" {

// One frame as a read hands it out.
struct _tagContainerFrame {
    uint64_t time;       // container milliseconds
    const uint8_t* data; // frame bytes, owned by the reader
    uint32_t length;
    uint32_t stream; // stream number of the information record
    uint32_t key;    // 1 for a key frame
};

// The information of a file: the stored 184-byte record and the fields
// that readers take from it.
struct _tagContainerInfo {
    uint8_t record[184]; // as stored (offsets of RecContainerFormat.h)
    uint32_t hours;      // duration fields (record bytes 96, 100, 104)
    uint32_t minutes;
    uint32_t seconds;
    uint32_t videoStream; // record bytes 112, 116, 120
    uint32_t audioStream;
    uint32_t dataStream;
    const uint8_t* headData; // the head data, owned by the reader
    uint32_t headLength;
};

typedef void* ASF_READER;

int ASF_CreateReader(ASF_READER* out, const char* path);
int ASF_ReadFileInfo(ASF_READER reader, _tagContainerInfo* out);
int ASF_ReadFrame(ASF_READER reader, _tagContainerFrame* out);
int ASF_BackwardIFrame(ASF_READER reader, _tagContainerFrame* out);
int ASF_FreeFrame(_tagContainerFrame* frame);
// Positions the next read at the last key frame of the stream (0: any
// stream) at or before the container time.
int ASF_SeekFrame(ASF_READER reader, uint32_t stream, uint64_t timeMs, uint32_t flags);
int ASF_DestroyReader(ASF_READER reader);
}
