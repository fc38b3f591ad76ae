// Converts and scales decoded pictures with libswscale (through
// zuq_ffmpeg_calls, bilinear): the context is kept and made anew only when
// a size or a format changes.
//
// Threads: one thread at a time.
#pragma once

#include "base/ondemand/FfmpegCalls.h"

#include <cstdint>

class CPictureScaler {
public:
    CPictureScaler() = default;
    ~CPictureScaler();
    CPictureScaler(const CPictureScaler&) = delete;
    CPictureScaler& operator=(const CPictureScaler&) = delete;

    // The whole of `frame` (its own size and format) into width x height
    // pixels of `format`, in the caller's planes. False when libswscale
    // cannot make that conversion (nothing is written then).
    bool Scale(const AVFrame& frame, int width, int height, AVPixelFormat format, uint8_t* const planes[],
               const int strides[]);

private:
    SwsContext* m_sws = nullptr;
};
