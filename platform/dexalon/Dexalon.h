// The decoder front end's set-up calls the client makes at start-up and on
// a change of its render settings: the render mode of a media context.
//
// The mode is kept per media context (the live-video library's context,
// LVR_GetMediaContext), where the video renderers read it. Thread-safe.
#pragma once

#if defined(ZUQ_DEXALON_BUILD)
#define DXL_API __attribute__((visibility("default")))
#else
#define DXL_API
#endif

extern "C" {

// Sets the render mode of the context (each flag 0 or non-zero). 0 on
// success, 1 for a null context.
DXL_API int DXL_SetDisplayMode(void* context, int rgb16, int d3d9);
// The render mode last set for the context. 0 with both flags written;
// 1 for a null context or out pointer, or a context never set (flags 0).
DXL_API int DXL_GetDisplayMode(void* context, int* rgb16, int* d3d9);
}
