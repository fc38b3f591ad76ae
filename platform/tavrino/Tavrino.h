// Stand-in for the maker's AVI reader: the AR_ calls over the H.264-in-AVI
// reader of platform/vidrane. Times are microseconds; frame types 0 video,
// 1 audio, 2 data. A handle is used by one thread at a time.
#pragma once

#include <cstdint>

extern "C" {

typedef void* AR_HANDLE;

constexpr int kTavrinoBufferBytes = 512000;

// Null when the file is no readable AVI file.
AR_HANDLE AR_OpenFile(const char* path);
void AR_CloseFile(AR_HANDLE file);
// Duration of the video in whole seconds.
int AR_Get_Total_Time(AR_HANDLE file);
// Positions at the first key frame.
int AR_Seek_FirstIFrame(AR_HANDLE file);
// Positions at the last key frame at or before the time; its time in *found.
int AR_Seek_IFrame(AR_HANDLE file, uint64_t timeUs, uint64_t* found);
// The next chunk into buffer (kTavrinoBufferBytes): its length, 0 at the
// end; chunks longer than the buffer are skipped.
int AR_ReadFrame(AR_HANDLE file, uint8_t* buffer, int* type, int* keyFlag, uint64_t* timeUs, uint64_t* time2);
// The next video key frame, likewise.
int AR_ForwardIFrame(AR_HANDLE file, uint8_t* buffer, int* type, int* keyFlag, uint64_t* timeUs, uint64_t* time2);
}
