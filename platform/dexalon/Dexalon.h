// Dexalon, the decoder front end: one decoder per video window, fed with
// the frames of a live stream or a server playback, decoding H.264 video
// (libavcodec, colour conversion with libswscale) and the voice frames
// (G.726 at 40 kbit/s or IMA ADPCM) off the user-interface thread, showing
// each picture in its window and playing the sound through the audio
// output layer. Also the render mode of a media context.
//
// Handles: a decoder is a DXL_HANDLE made by DXL_CreateDecoder and freed by
// DXL_DestroyDecoder; every call on an unknown or freed handle returns -1.
// Windows: a window is a QWidget* passed as void*; the decoder shows its
// pictures in a child widget that fills the window, scaled to fit, and
// shown from the first picture on.
//
// Threads: DXL_InputFrame on any one feeding thread (the live-media
// library's receive thread or a playback feeder); DXL_SetWindow,
// DXL_UpdateWindowSize, DXL_Refresh and DXL_DestroyDecoder on the
// user-interface thread; the rest on any thread. The draw and user-data
// callbacks run on the decoder's own thread; a callback replaced or
// removed is never called again once the setting call has returned.
//
// Results: 0 success; -1 bad handle or argument; -3 the input buffer is
// full (the frame was not taken).
#pragma once

#include "platform/dexalon/DexalonTypes.h"

#include <cstdint>

#if defined(ZUQ_DEXALON_BUILD)
#define DXL_API __attribute__((visibility("default")))
#else
#define DXL_API
#endif

extern "C" {

// ---- Render mode of a media context --------------------------------------
// Sets the render mode of the context (each flag 0 or non-zero). 0 on
// success, 1 for a null context.
DXL_API int DXL_SetDisplayMode(void* context, int rgb16, int d3d9);
// The render mode last set for the context. 0 with both flags written;
// 1 for a null context or out pointer, or a context never set (flags 0).
DXL_API int DXL_GetDisplayMode(void* context, int* rgb16, int* d3d9);

// ---- Create ----------------------------------------------------------------
// A new decoder for the media context (may be null). 0 with *decoder set;
// -1 for a null out or when the H.264 decoder is missing.
DXL_API int DXL_CreateDecoder(void* context, DXL_HANDLE* decoder);
// Allocates the input buffer (bufferBytes, 2097152 for live cells, at least
// 65536 and at most 64 MiB) and starts the decoder's thread. The two
// reserved values are 0.
DXL_API int DXL_OpenStream(DXL_HANDLE decoder, int reserved1, int reserved2, int bufferBytes);
// The window pictures go to (a QWidget*; null detaches).
DXL_API int DXL_SetWindow(DXL_HANDLE decoder, void* window);
DXL_API int DXL_SetDrawCB(DXL_HANDLE decoder, void* user, DXL_DrawCallback callback);
DXL_API int DXL_SetUserDataCB(DXL_HANDLE decoder, void* user, DXL_UserDataCallback callback);

// ---- Use -------------------------------------------------------------------
// The frame type of a frame tag; *type is zeroed first. 0; -1 for a null out.
DXL_API int DXL_ConvertFrameType(void* context, uint32_t tag, int* type);
// Queues one frame (copied). A zero-length frame is the end marker of a
// playback. -3 when it does not fit the input buffer.
DXL_API int DXL_InputFrame(DXL_HANDLE decoder, const void* data, int length, int type, uint32_t timeLow,
                           uint32_t timeHigh);
// Drops every queued frame and restarts decoding at the next key frame.
DXL_API int DXL_ResetBuffer(DXL_HANDLE decoder);
DXL_API int DXL_SetPlayMode(DXL_HANDLE decoder, int mode);
// The delay window of fluent mode: playing starts once minMs of frames are
// queued and speeds up while more than maxMs are (0 <= minMs <= maxMs).
DXL_API int DXL_SetDelayRange(DXL_HANDLE decoder, int minMs, int maxMs);
DXL_API int DXL_Pause(DXL_HANDLE decoder, int pause);
// Playback speed 2^step times normal, step -4..4.
DXL_API int DXL_SetSpeed(DXL_HANDLE decoder, int step);
// Milliseconds of the (local) day of the last frame shown; DXL_NO_PLAY_TIME
// before the first and after the end marker.
DXL_API int DXL_GetPlayTime(DXL_HANDLE decoder, uint32_t* ms);
// After DXL_ResetBuffer on a seek: the play time until the next frame.
DXL_API int DXL_SetPlayTime(DXL_HANDLE decoder, uint32_t ms);
DXL_API int DXL_SoundOn(DXL_HANDLE decoder);
DXL_API int DXL_SoundOff(DXL_HANDLE decoder);
// 0..100 (clamped).
DXL_API int DXL_SetVolume(DXL_HANDLE decoder, int volume);
DXL_API int DXL_UpdateWindowSize(DXL_HANDLE decoder);
DXL_API int DXL_Refresh(DXL_HANDLE decoder);
// Writes the current picture as a 24-bit BMP file, whole or not at all.
// The file name is this machine's (UTF-8, as the file system names its
// files), taken whole: a name the file system cannot hold (over 4,095
// bytes, or one part over 255) is refused, never cut. 0; -1 when there is
// no picture or the file cannot be written.
DXL_API int DXL_CapturePicture(DXL_HANDLE decoder, const char* fileName);

// ---- Destroy ---------------------------------------------------------------
// Stops the decoder's thread, removes its picture from the window and
// frees it.
DXL_API int DXL_DestroyDecoder(DXL_HANDLE decoder);
}
