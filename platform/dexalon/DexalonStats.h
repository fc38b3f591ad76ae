// What a decoder has done so far, for tests and benchmarks (not part of
// the C interface the client uses).
#pragma once

#include "platform/dexalon/DexalonTypes.h"

#include <QImage>

#include <cstdint>

struct DxlStats {
    uint64_t framesIn = 0;      // taken by DXL_InputFrame
    uint64_t framesRefused = 0; // -3 answers
    uint64_t videoFrames = 0;   // video frames given to the H.264 decoder
    uint64_t pictures = 0;      // pictures converted and shown
    uint64_t decodeErrors = 0;
    uint64_t audioSamples = 0; // decoded voice samples played
    uint64_t waits = 0;        // times the decoder's thread waited for a frame or its time
};

// 0 with the counters; -1 for an unknown handle.
int DXL_GetStats(DXL_HANDLE decoder, DxlStats* stats);
// The last decoded picture (before any drawing over it); null when none.
QImage DXL_GetPicture(DXL_HANDLE decoder);
// The name of the audio backend while sound is on, else "".
const char* DXL_GetAudioBackend(DXL_HANDLE decoder);
