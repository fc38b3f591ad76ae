// Reader of the H.264-in-AVI files of Vidrane (platform/vidrane/Vidrane.h
// holds the writer): a RIFF AVI reader of this project's own.
//
// Files have three streams: 0 H.264 video ("00dc"), 1 voice-engine audio in
// 104-byte blocks ("01wb"), 2 other data ("02dc"); an idx1 index with the
// key-frame flags; and after it a private "zqts" chunk holding each chunk's
// time in microseconds, which AVI itself has no place for (other readers
// skip it).
//
// Handles are used by one thread at a time. Results: handles are null on
// failure; lengths are positive; other calls answer 0 for success.
#pragma once

#include <cstdint>

extern "C" {

typedef void* VDR_HANDLE;

enum { VDR_STREAM_VIDEO = 0, VDR_STREAM_AUDIO = 1, VDR_STREAM_DATA = 2 };

// Reader. Null when the file is not a RIFF AVI with a video stream.
VDR_HANDLE VDR_CreateReader(const char* path);
int VDR_DestroyReader(VDR_HANDLE reader);
int VDR_SeekStart(VDR_HANDLE reader);
// The next chunk into buffer (capacity bytes): its length, its type (0
// video, 1 audio, 2 data), key flag and time; 0 at the end. Chunks of
// unknown streams and chunks larger than the buffer are skipped.
int VDR_ReadFrame(VDR_HANDLE reader, uint8_t* buffer, int capacity, int* type, int* key, uint64_t* timeUs);
// The video key frame before the chunk read last; 0 at the start of the file.
int VDR_BackwardIFrame(VDR_HANDLE reader, uint8_t* buffer, int capacity, int* type, int* key, uint64_t* timeUs);
// Positions the next read at the last video key frame at or before the
// time (else the first chunk); its time in *found. 0, -1 for a null reader.
int VDR_SeekFrame(VDR_HANDLE reader, uint32_t timeLow, uint32_t timeHigh, uint64_t* found);
// Duration of the video stream in whole seconds.
int VDR_GetDuration(VDR_HANDLE reader);
// The file's information (184 bytes: u32 width, height, rate × 1000, video
// chunks, audio chunks, data chunks, duration in ms; the rest zero) and an
// extra block of 288 bytes (zero). Either pointer may be null.
int VDR_ReadFileInfo(VDR_HANDLE reader, uint8_t* info, uint8_t* extra);
}
