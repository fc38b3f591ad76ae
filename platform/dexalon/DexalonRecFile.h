// Dexalon's record-file calls: the local recording library names, writes
// and reads its record files through them. The files are this project's
// record container (docs/formats/record-container.md, "Local recordings").
//
// Names: "CH<cc>_<yyyymmddhhmmss>_<yyyymmddhhmmss>_<N|A>.zrec" of the
// channel (1-based, two digits at least), the start and end time and the
// record kind (N normal, A alarm); DXL_OpenRecFile takes the channel, the
// start time and the kind for the file's head from such a name.
//
// Frames: the live path's tags. Key and other video frames go to the video
// stream (key flag set for key frames), audio frames to the audio stream,
// every other tag to the data stream. Times come in microseconds and are
// kept as container milliseconds from the file's first frame.
//
// Threads: one file or reader is used from one thread at a time; different
// ones from any threads. Results: 0 success, 1 failure (-1 for a bad
// argument where said).
#pragma once

#include "base/WinTypes.h"

#include <cstdint>

#if defined(ZUQ_DEXALON_BUILD)
#define DXL_REC_API __attribute__((visibility("default")))
#else
#define DXL_REC_API
#endif

extern "C" {

#pragma pack(push, 1)
// What a record file says about itself (44 bytes).
struct _tagRecFileHead {
    SYSTEMTIME start; // local time of the file's start
    SYSTEMTIME stamp; // the start time again for local recordings
    int32_t channel;  // 0-based
    int32_t recordType;
    int32_t durationMs; // 0 while the file is being written
};
#pragma pack(pop)
static_assert(sizeof(_tagRecFileHead) == 44);

typedef void* DXL_RECFILE;
typedef void* DXL_RECREADER;

// The file name for a recording (at most 259 bytes and the terminator into
// name, which holds 260). 0; -1 for a null argument.
DXL_REC_API int DXL_MakeRecFileName(void* context, const SYSTEMTIME* start, const SYSTEMTIME* end, int channel,
                                    int alarm, char* name);
// The channel (0-based), start and end time and kind (1 alarm, 0 normal)
// of a name DXL_MakeRecFileName made (a path's folders are skipped). 0;
// 1 for any other name or a null argument.
DXL_REC_API int DXL_ParseRecFileName(const char* name, int* channel, SYSTEMTIME* start, SYSTEMTIME* end, int* alarm);
// The listing pattern of record files ("*.zrec"); a static text.
DXL_REC_API const char* DXL_GetRecFilePattern(void* context);
// The head of a record file. Duration 0 when the file was never closed
// (its frames are counted only by a reader). 0; 1 when the file is not a
// local record file.
DXL_REC_API int DXL_GetRecFileHead(void* context, const char* path, _tagRecFileHead* head);

// Creates the file, a new one only: a file or link of that path is left as
// it was and the call fails. *file stays null on failure: 1 (also for a
// name DXL_MakeRecFileName did not make). The file
// holds an exclusive advisory lock (flock) until it is closed: a reader
// that takes the lock knows no writer of any process has it open.
DXL_REC_API int DXL_OpenRecFile(void* context, DXL_RECFILE* file, const char* path);
// Appends one frame. 0; 1 when it cannot be written, -1 for a bad
// argument. The two result values (may be null) get the frames and the
// kilobytes in the file.
DXL_REC_API int DXL_WriteRecFrame(DXL_RECFILE file, const void* data, int length, uint32_t tag, uint32_t timeLow,
                                  uint32_t timeHigh, int* frames, int* kilobytes);
// Writes the index and the duration and frees the file. 0; 1 when the
// close failed (the file is freed anyway).
DXL_REC_API int DXL_CloseRecFile(DXL_RECFILE file);

// Opens a record file for reading its head (a file never closed is
// scanned, so its duration counts). 0; 1 when it does not open.
DXL_REC_API int DXL_OpenRecReader(void* context, DXL_RECREADER* reader, const char* path);
DXL_REC_API int DXL_GetRecReaderHead(DXL_RECREADER reader, _tagRecFileHead* head);
DXL_REC_API int DXL_CloseRecReader(DXL_RECREADER reader);
}
