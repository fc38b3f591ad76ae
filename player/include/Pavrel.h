/* Pavrel: the media player library (libPavrel.so).
 *
 * A host program loads it to play recorder streams (stream players) and
 * recorded files (file players) in its windows, to write H.264 AVI files,
 * to read the information of recorded files, and to run audio both ways
 * (capture and encode the microphone, decode and play received audio).
 *
 * Threads: every function may be called from any host thread. Each player
 * runs one worker thread of its own, which also runs the decoded-picture
 * and frame callbacks; audio capture calls back on its device thread.
 * There is no lock around handles: a close function must not run while
 * another call on the same object runs, and InputStreamData calls for one
 * handle must not overlap. Callbacks must copy what they keep and must not
 * play, stop or close the object that called them.
 *
 * Windows: PAVREL_SetPlayWnd takes a QWidget* of the host, or a native
 * window id; pictures are painted into it on the host's GUI thread (a host
 * without a QApplication gets no painting, callbacks still run).
 *
 * Results: 0 success; -1 for a bad handle (null, holding no player, or a
 * player of the other kind) or a failed open; other values per function.
 * Times are microseconds in two 32-bit halves (low, high). Paths are UTF-8.
 * Objects handed out through an out-parameter are freed only by their own
 * close function.
 */
#ifndef PAVREL_H
#define PAVREL_H

#include <stdint.h>

#if defined(PAVREL_BUILDING)
#define PAVREL_API __attribute__((visibility("default")))
#else
#define PAVREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Frame tags: four characters read as a little-endian number. */
#define PAVREL_TAG_KEY_VIDEO 0x63643030u /* "00dc" */
#define PAVREL_TAG_VIDEO 0x63643130u     /* "01dc" */
#define PAVREL_TAG_AUDIO 0x63643230u     /* "02dc" */
#define PAVREL_TAG_SIDE_DATA 0x63643930u /* "09dc" */

/* Start time and duration of a recorded file (20 bytes). */
typedef struct _tagPlayFileInfo {
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
    uint32_t durationMs;
} _tagPlayFileInfo;

/* Codec head written by the audio encoder (512 bytes): u32 0x60000001,
 * u16 codec (2 ADPCM, other G.726), u16 frame bytes (88 or 104), zeros. */
typedef struct _tagAudioHead {
    uint32_t magic;
    uint16_t codec;
    uint16_t frameBytes;
    uint8_t reserved[504];
} _tagAudioHead;

/* Encoded audio: u32 payload bytes, u32 time low, u32 time high (µs),
 * then whole codec frames back to back. */
typedef struct _tagAudioPacket {
    uint32_t payloadBytes;
    uint32_t timeLow;
    uint32_t timeHigh;
    uint8_t payload[1]; /* payloadBytes bytes */
} _tagAudioPacket;

typedef struct _tagPlayHandle* PAVREL_HANDLE;
typedef struct CRecWriter* PAVREL_WRITER;
typedef struct CRecReader* PAVREL_READER;
typedef struct CAudioCapture* PAVREL_CAPTURE;
typedef struct CAudioEncoder* PAVREL_ENCODER;
typedef struct CAudioPlayer* PAVREL_AUDIOPLAYER;

/* Each decoded picture, planar YUV 4:2:0; type is 0. Worker thread. */
typedef void (*DecCallBack)(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int width,
                            int height, uint32_t timeLow, uint32_t timeHigh, int type, void* user);
/* Each frame taken from the video queue, before it is decoded. */
typedef void (*UsrDataBack)(const uint8_t* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh,
                            void* user);
/* The file ran out of frames; direction is 0. Worker thread. */
typedef void (*EndCallBack)(int direction, void* user);
/* Captured PCM, 8 kHz 16-bit mono, normally 320 bytes (20 ms); a block
 * the device delivered short reports its real length. Device thread. */
typedef void (*CaptureCallBack)(const uint8_t* pcm, int length, void* user);
/* Stored and never called. */
typedef void (*DisplayCallBack)(void* dc, void* user);

/* Library. */
PAVREL_API int PAVREL_Initialize(void);
PAVREL_API int PAVREL_UnInitialize(void);
PAVREL_API int PAVREL_GetFileHeadLength(int* length); /* writes 512 */
/* rgb: paint through the RGB 5-6-5 conversion; d3d: kept for the host. */
PAVREL_API int PAVREL_SetDDrawParam(int rgb, int d3d);

/* Play handles and what both players do. */
PAVREL_API int PAVREL_OpenPlayHandle(PAVREL_HANDLE* out);
PAVREL_API int PAVREL_ClosePlayHandle(PAVREL_HANDLE handle);
/* Allowed before the stream or file is opened: the player takes it then. */
PAVREL_API int PAVREL_SetPlayWnd(PAVREL_HANDLE handle, void* window);
PAVREL_API int PAVREL_AdjustedWndRect(PAVREL_HANDLE handle);
PAVREL_API int PAVREL_Pause(PAVREL_HANDLE handle, int pause);
/* -2 and -1 slow (x1/4, x1/2), 0 normal, 1 x4/3, 2 x2; above 2 the file
 * player plays key frames backwards and the stream player skips to them. */
PAVREL_API int PAVREL_SetPlayRate(PAVREL_HANDLE handle, int rate);
PAVREL_API int PAVREL_GetPlayTime(PAVREL_HANDLE handle, int* ms);
/* File player: seek, 1 when the file cannot seek. Stream player: the time
 * the next interval is measured from. */
PAVREL_API int PAVREL_SetPlayTime(PAVREL_HANDLE handle, int ms);
PAVREL_API int PAVREL_PlaySound(PAVREL_HANDLE handle); /* 1 when already on */
PAVREL_API int PAVREL_StopSound(PAVREL_HANDLE handle); /* 1 when already off */
/* 0..100; kept while the sound is off and applied when it starts. */
PAVREL_API int PAVREL_SetVolume(PAVREL_HANDLE handle, int volume);
PAVREL_API int PAVREL_SetDecCallBack(PAVREL_HANDLE handle, void* user, DecCallBack callback);
PAVREL_API int PAVREL_SetUsrDataBack(PAVREL_HANDLE handle, void* user, UsrDataBack callback);
PAVREL_API int PAVREL_SetDisplayCallBack(PAVREL_HANDLE handle, void* user, DisplayCallBack callback);
/* The last decoded picture as a 24-bit BMP: 0 written; -1 when no picture
 * was decoded yet, the player holds no decoder or the file cannot be
 * written. */
PAVREL_API int PAVREL_CaptureBMP(PAVREL_HANDLE handle, const char* path);
PAVREL_API int PAVREL_CaptureJPEG(PAVREL_HANDLE handle, const char* path); /* -1 always */
/* Shows the last picture again, now or within 500 ms. */
PAVREL_API int PAVREL_FlashWnd(PAVREL_HANDLE handle);

/* Stream player. */
/* Queues of 1000 frames in `bytes` (video) and bytes / 4 (audio) bytes. */
PAVREL_API int PAVREL_OpenStream(PAVREL_HANDLE handle, int unused1, int unused2, int bytes);
/* 0 buffered within the delay window, 1 paced by time stamps, 2 at once. */
PAVREL_API int PAVREL_SetStreamMode(PAVREL_HANDLE handle, int mode);
/* Raw "$$$$$$dc" packet bytes, split anywhere. -3 when the parse buffer
 * (307,200 bytes) cannot take them; they are then dropped. */
PAVREL_API int PAVREL_InputStreamData(PAVREL_HANDLE handle, const uint8_t* data, int length);
/* One frame: 0 (also when dropped while waiting for a key frame), -3 when
 * refused (queue full, longer than 409,600 bytes, audio blocks of a size of
 * 0 or less), -4 for a tag of no known kind. */
PAVREL_API int PAVREL_InputFrameData(PAVREL_HANDLE handle, const uint8_t* data, int length, uint32_t tag,
                                     uint32_t timeLow, uint32_t timeHigh);
PAVREL_API int PAVREL_CloseStream(PAVREL_HANDLE handle);
PAVREL_API int PAVREL_GetVideoFrameNum(PAVREL_HANDLE handle, int* count);
PAVREL_API int PAVREL_ResetStream(PAVREL_HANDLE handle);
PAVREL_API int PAVREL_GetSourceBufferRemain(PAVREL_HANDLE handle, int* bytes);
PAVREL_API int PAVREL_SearchFrame(PAVREL_HANDLE handle, const uint8_t* data, int length, int unused1,
                                  int unused2); /* no effect; 1 */
/* Delay window of mode 0: 0 when 2000 <= low < high <= 20000, else 1. */
PAVREL_API int PAVREL_SetDelayTime(PAVREL_HANDLE handle, int lowMs, int highMs);

/* File player (H.264 AVI files, record container files). */
PAVREL_API int PAVREL_OpenFile(PAVREL_HANDLE handle, const char* path);
PAVREL_API int PAVREL_CloseFile(PAVREL_HANDLE handle);
PAVREL_API int PAVREL_GetFileInfo(PAVREL_HANDLE handle, _tagPlayFileInfo* out);
PAVREL_API int PAVREL_Play(PAVREL_HANDLE handle); /* from the start; 1 without file */
PAVREL_API int PAVREL_Stop(PAVREL_HANDLE handle);
PAVREL_API int PAVREL_OneByOne(PAVREL_HANDLE handle);
PAVREL_API int PAVREL_SetEndCallBack(PAVREL_HANDLE handle, void* user, EndCallBack callback);

/* AVI writer and file information reader. */
PAVREL_API int PAVREL_OpenWriter(PAVREL_WRITER* out, const char* path);
PAVREL_API int PAVREL_SetFileHead(PAVREL_WRITER writer, int unused1, int unused2);
/* 0; -1 for a null writer; -2 when the file could not be written. */
PAVREL_API int PAVREL_WriteFrame(PAVREL_WRITER writer, const uint8_t* data, int length, uint32_t tag, uint32_t timeLow,
                                 uint32_t timeHigh, int unused1, int unused2);
/* 0; -1 for null; -2 when finishing the file failed (the writer is freed). */
PAVREL_API int PAVREL_CloseWriter(PAVREL_WRITER writer);
PAVREL_API int PAVREL_OpenReader(PAVREL_READER* out, const char* path);
PAVREL_API int PAVREL_ReadFileInfo(PAVREL_READER reader, _tagPlayFileInfo* out);
PAVREL_API int PAVREL_ReadTimeOffset(PAVREL_READER reader, int unused1, int unused2);
PAVREL_API int PAVREL_CloseReader(PAVREL_READER reader);

/* Audio capture, encoder and the audio-only player. */
PAVREL_API int PAVREL_OpenAudioCapture(PAVREL_CAPTURE* out, void* user, CaptureCallBack callback);
PAVREL_API int PAVREL_CloseAudioCapture(PAVREL_CAPTURE capture);
/* codec 2 ADPCM (88-byte frames), any other value G.726 (104-byte frames). */
PAVREL_API int PAVREL_OpenAudioEncoder(PAVREL_ENCODER* out, int codec);
PAVREL_API int PAVREL_AudioEncoderHead(PAVREL_ENCODER encoder, _tagAudioHead* out, int* length);
/* Encodes the whole 320-byte blocks of pcm. *outLength: in, the packet's
 * capacity in bytes when it is at least 12 (blocks that do not fit are
 * left out), otherwise the packet must hold 12 + (length / 320) frames;
 * out, the packet's length. */
PAVREL_API int PAVREL_AudioEncoderFrame(PAVREL_ENCODER encoder, const uint8_t* pcm, int length, _tagAudioPacket* out,
                                        int* outLength);
PAVREL_API int PAVREL_CloseAudioEncoder(PAVREL_ENCODER encoder);
PAVREL_API int PAVREL_OpenAudioPlayer(PAVREL_AUDIOPLAYER* out);
PAVREL_API int PAVREL_InputAudioHead(PAVREL_AUDIOPLAYER player, const _tagAudioHead* head, int length);
PAVREL_API int PAVREL_InputAudioData(PAVREL_AUDIOPLAYER player, const _tagAudioPacket* data, int length, int unused1,
                                     int unused2);
/* timed 0: start at 20 queued frames; timed 1: at thresholdMs of audio. */
PAVREL_API int PAVREL_SetAudioMode(PAVREL_AUDIOPLAYER player, int timed, int thresholdMs);
PAVREL_API int PAVREL_PlayAudioSound(PAVREL_AUDIOPLAYER player, int on);
PAVREL_API int PAVREL_SetAudioVolume(PAVREL_AUDIOPLAYER player, int volume);
PAVREL_API int PAVREL_ResetAudioPlayer(PAVREL_AUDIOPLAYER player);
PAVREL_API int PAVREL_CloseAudioPlayer(PAVREL_AUDIOPLAYER player);

#ifdef __cplusplus
}
#endif

#endif
