// The decoder of recorded H.264 frames (a channel of the recorded-file
// player, a conversion source): libavcodec through CVDECHis. Each frame's
// first four bytes become a start code; frames before the first key frame
// and frames under 4 bytes are dropped.
//
// Threads: as CVDEC (DecodeFrame on the thread that decodes; the picture
// lock guards the last picture).
#pragma once

#include "common/CMutexLock.h"
#include "media/video/CVDEC.h"

#include <cstdint>

class CH264Decoder : public CVDECHis {
public:
    // Non-zero when at least one picture came out. The frame is changed in
    // place (its first four bytes).
    int DecodeFrame(uint32_t tag, uint8_t* data, int length, uint64_t timeUs);
    // The last picture, under the picture lock held by the caller's lock()
    // on PictureLock(). False when there is none.
    bool LastPicture(const uint8_t** y, const uint8_t** u, const uint8_t** v, int* yStride, int* uvStride);
    CMutexLock& PictureLock() { return m_pictureLock; }

protected:
    void KeepPicture(const Planes& picture) override;

private:
    int m_pictures = 0;
};

// Opens and closes one H.264 decoder, so the codec's first use does not fall
// on a player's first picture.
void WarmUpDecoder();
