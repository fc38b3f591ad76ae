// Stand-in for the maker's H.264-in-AVI library: a RIFF AVI writer and
// reader of this project's own.
//
// Files have three streams: 0 H.264 video ("00dc"), 1 voice-engine audio in
// 104-byte blocks ("01wb"), 2 other data ("02dc"); an idx1 index with the
// key-frame flags; and after it a private "zqts" chunk holding each chunk's
// time in microseconds, which AVI itself has no place for (other readers
// skip it). A file stays under 1 GiB (one RIFF, no OpenDML): writes beyond
// that are refused. The reader and the handle type are those of
// media/vidrane/VidraneReader.h.
//
// Handles are used by one thread at a time. Results: handles are null on
// failure; lengths are positive; other calls answer 0 for success.
#pragma once

#include "media/vidrane/VidraneReader.h"

#include <cstdint>

extern "C" {

// Writer.
VDR_HANDLE VDR_CreateWriter(const char* path);
// Picture size and rate of the video stream; fourcc must be "H264". Allowed
// until the writer is destroyed (the headers are written last). 0, or -1 for
// a null writer, a size outside 16..8192, a rate outside 1..240.
int VDR_SetVideoFormat(VDR_HANDLE writer, int width, int height, double fps, const char* fourcc);
// Appends one chunk to stream 0, 1 or 2; the second time is not used. The
// length written, or -1 when the writer, stream or length is bad, the file
// would pass 1 GiB, or the write failed.
int VDR_WriteFrame(VDR_HANDLE writer, const void* data, int length, int stream, int key, uint32_t timeLow,
                   uint32_t timeHigh, uint32_t time2Low, uint32_t time2High);
// Writes the index and headers and frees the writer. 0, or -1 when any write
// of the file failed (the writer is freed either way).
int VDR_DestroyWriter(VDR_HANDLE writer);
}
