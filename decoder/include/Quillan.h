/* Quillan: the recorded-file decoder library (libQuillan.so).
 *
 * Plays recorded files of 1 to 10 channels side by side in the host's
 * windows, builds and reads index files of the data frames of a recording,
 * captures pictures, and converts recordings to AVI files.
 *
 * Handles: every open function hands out one object through its last
 * argument; it is valid only for its own family and is freed by that
 * family's close function. A null handle makes every function that takes
 * one return 1 without doing anything.
 *
 * Results: 0 success, 1 failure (exceptions noted). Paths are 8-bit texts
 * of the system's code page (UTF-8 here). Windows are opaque pointers to
 * the host's QWidget. Callbacks run on the library's worker threads, get
 * the host's user pointer last, and must not block for long; a host that
 * needs its GUI thread posts from them.
 */
#ifndef QUILLAN_H
#define QUILLAN_H

#include <stdint.h>

#if defined(QUILLAN_BUILDING)
#define QUILLAN_API __attribute__((visibility("default")))
#else
#define QUILLAN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void* ASF_HANDLE;

/* Index build: code 0 per record written (value: whole seconds since the
 * first record), code 1 value 0 at the end of the recording; code 1 value
 * -1 when the index file could not be written (the build ends without a
 * header). Index read: code 0 with the address of a _tagIndexRecord, code 1
 * with the seconds since the first record, code 2 at the end. Conversion:
 * code 0 every 20th picture (value: ms since the start), code 1 value 0 at
 * the end of the source, code 1 value -1 when the AVI file could not be
 * written (the run ends; the file is closed by ASF_StopConvert). */
typedef void (*AsfNotifyCallback)(int code, intptr_t value, void* user);
typedef void (*AsfEndCallback)(int direction, void* user);
typedef void (*AsfDataFrameCallback)(const void* data, int length, uint32_t timeLow, uint32_t timeHigh, void* user);

typedef struct {
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} ASF_SYSTEMTIME;

/* 80 bytes. */
typedef struct {
    ASF_SYSTEMTIME start;    /* start of the recording; zero for AVI files */
    ASF_SYSTEMTIME duration; /* hour, minute and second only */
    int32_t seconds;         /* duration in whole seconds */
    uint8_t reserved[36];
    uint64_t firstFrameUs; /* time of the first frame */
} _tagAsfFileInfo;

/* 88 bytes: the master channel's information and the AVI picture size. */
typedef struct {
    _tagAsfFileInfo info;
    int32_t width;
    int32_t height;
} _tagConvertFileInfo;

/* One index record as the index reader hands it out: offsets 0, 2, 4 and
 * 12; the pointer is pointer-sized. */
#pragma pack(push, 4)
typedef struct {
    uint16_t head0;  /* first 16-bit word of the data frame's head */
    uint16_t length; /* L, the bytes at data */
    uint64_t timeUs;
    const uint8_t* data; /* valid during the callback only */
} _tagIndexRecord;
#pragma pack(pop)

typedef char ASF_PATH[260];

QUILLAN_API int ASF_Initialize(void);
QUILLAN_API int ASF_UnInitialize(void);
QUILLAN_API int ASF_SetDDrawParam(int force);
QUILLAN_API int ASF_SetVideoParam(int show);

QUILLAN_API int ASF_OpenIndexBuild(const char* recordPath, const char* indexPath, ASF_HANDLE* out);
QUILLAN_API int ASF_SetBuildCallBack(ASF_HANDLE handle, void* user, AsfNotifyCallback callback);
QUILLAN_API int ASF_GetBuildTotalSecond(ASF_HANDLE handle, int* seconds);
QUILLAN_API int ASF_StartIndexBuild(ASF_HANDLE handle);
QUILLAN_API int ASF_StopIndexBuild(ASF_HANDLE handle);
QUILLAN_API int ASF_CloseIndexBuild(ASF_HANDLE handle);

QUILLAN_API int ASF_OpenIndexReader(const char* indexPath, ASF_HANDLE* out);
QUILLAN_API int ASF_SetReaderCallBack(ASF_HANDLE handle, void* user, AsfNotifyCallback callback);
QUILLAN_API int ASF_GetIndexFileInfo(ASF_HANDLE handle, ASF_SYSTEMTIME out[2]);
QUILLAN_API int ASF_StartIndexReader(ASF_HANDLE handle);
QUILLAN_API int ASF_StopIndexReader(ASF_HANDLE handle);
QUILLAN_API int ASF_CloseIndexReader(ASF_HANDLE handle);

QUILLAN_API int ASF_OpenFile(const ASF_PATH paths[], void* windows[], int count, ASF_HANDLE* out);
QUILLAN_API int ASF_CloseFile(ASF_HANDLE handle);
QUILLAN_API int ASF_GetFileInfo(ASF_HANDLE handle, _tagAsfFileInfo* info);
QUILLAN_API int ASF_GetTerminalInfo(ASF_HANDLE handle, char buffer[100]);
QUILLAN_API int ASF_GetIOName(ASF_HANDLE handle, char buffer[180]);
QUILLAN_API int ASF_AdjustedWndRect(ASF_HANDLE handle);
QUILLAN_API int ASF_Play(ASF_HANDLE handle);
QUILLAN_API int ASF_Stop(ASF_HANDLE handle);
QUILLAN_API int ASF_Pause(ASF_HANDLE handle, int pause);
QUILLAN_API int ASF_PlayOneByOne(ASF_HANDLE handle);
QUILLAN_API int ASF_SetPlayRate(ASF_HANDLE handle, int rate);
QUILLAN_API int ASF_GetPlayTime(ASF_HANDLE handle, int* ms);
QUILLAN_API int ASF_SetPlayTime(ASF_HANDLE handle, int ms);
QUILLAN_API int ASF_ShowOSDText(ASF_HANDLE handle, int channel, const char* text, int x, int y);
QUILLAN_API int ASF_SetBFrameCallBack(ASF_HANDLE handle, void* user, AsfDataFrameCallback callback);
QUILLAN_API int ASF_SetEndCallBack(ASF_HANDLE handle, void* user, AsfEndCallback callback);
QUILLAN_API int ASF_PlaySound(ASF_HANDLE handle, int channel);
QUILLAN_API int ASF_StopSound(ASF_HANDLE handle);
QUILLAN_API int ASF_SetVolume(ASF_HANDLE handle, int volume);
QUILLAN_API int ASF_SetDecCallBack(ASF_HANDLE handle, void* user, void* callback);
QUILLAN_API int ASF_SetDisplayCallBack(ASF_HANDLE handle, void* user, void* callback);
QUILLAN_API int ASF_CaptureBMP(ASF_HANDLE handle, int channel, const char* path);
QUILLAN_API int ASF_CaptureJPEG(ASF_HANDLE handle, int channel, const char* path);

QUILLAN_API int ASF_OpenConvert(const ASF_PATH paths[], int count, int reEncode, int audioChannel, ASF_HANDLE* out);
QUILLAN_API int ASF_GetConvertFileInfo(ASF_HANDLE handle, _tagConvertFileInfo* info);
QUILLAN_API int ASF_SetConvertCallBack(ASF_HANDLE handle, void* user, AsfNotifyCallback callback);
QUILLAN_API int ASF_StartConvert(ASF_HANDLE handle, int startMs, int endMs, const char* aviPath);
QUILLAN_API int ASF_StopConvert(ASF_HANDLE handle);
QUILLAN_API int ASF_CloseConvert(ASF_HANDLE handle);

#ifdef __cplusplus
}
static_assert(sizeof(ASF_SYSTEMTIME) == 16);
static_assert(sizeof(_tagAsfFileInfo) == 80);
static_assert(sizeof(_tagConvertFileInfo) == 88);
static_assert(sizeof(_tagIndexRecord) == 12 + sizeof(void*));
static_assert(__builtin_offsetof(_tagIndexRecord, timeUs) == 4);
static_assert(__builtin_offsetof(_tagIndexRecord, data) == 12);
static_assert(__builtin_offsetof(_tagAsfFileInfo, seconds) == 32);
static_assert(__builtin_offsetof(_tagAsfFileInfo, firstFrameUs) == 72);
#endif

#endif
