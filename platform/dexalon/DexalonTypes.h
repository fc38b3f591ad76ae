// The handle, frame kinds, play modes and callback types of the decoder
// front end (Dexalon.h), apart from its calls so that the decoder class
// behind those calls can use them without including the calls' header.
#pragma once

#include <cstdint>

extern "C" {

typedef void* DXL_HANDLE;

// Frame types of DXL_InputFrame (DXL_ConvertFrameType makes them from tags).
enum {
    DXL_FRAME_UNKNOWN = 0, // taken and dropped
    DXL_FRAME_VIDEO_KEY = 1,
    DXL_FRAME_VIDEO = 2,
    DXL_FRAME_AUDIO = 3,
    DXL_FRAME_USER = 4, // handed to the user-data callback
};

// Play modes.
enum {
    DXL_PLAY_PLAYBACK = 1, // paced by the time stamps, with pause and speed
    DXL_PLAY_REALTIME = 2, // every frame decoded and shown as it arrives
    DXL_PLAY_FLUENT = 3,   // buffered within the delay window, then paced
};

// The play time before the first frame and after the end marker.
constexpr uint32_t DXL_NO_PLAY_TIME = 90000000;

// Draw callback: after each picture, on the decoder's thread. hdc is a
// QPainter* on the picture (width × height pixels) for drawing over it;
// the four values are the picture's time stamp in microseconds (low, high
// word), the number of pictures shown since the decoder was made, and 0.
typedef void (*DXL_DrawCallback)(void* hdc, int width, int height, uint32_t timeLow, uint32_t timeHigh,
                                 uint32_t pictureNumber, uint32_t reserved, void* user);
// User-data callback: one frame of type DXL_FRAME_USER, data valid during
// the call.
typedef void (*DXL_UserDataCallback)(const void* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh,
                                     void* user);
}
