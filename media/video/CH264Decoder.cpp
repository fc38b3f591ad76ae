/*
 * Turns pictures that arrive by callback into a return value: KeepPicture counts each one before
 * passing it on, and DecodeFrame compares the count from before and after InputFrame.
 */
#include "media/video/CH264Decoder.h"

int CH264Decoder::DecodeFrame(uint32_t tag, uint8_t* data, int length, uint64_t timeUs)
{
    if (!data || length < 4)
        return 0; // too short to carry a start code
    data[0] = 0;
    data[1] = 0;
    data[2] = 0;
    data[3] = 1;
    const int before = m_pictures;
    InputFrame(tag & 0xFFFFFF00u, data, length, uint32_t(timeUs), uint32_t(timeUs >> 32));
    return m_pictures != before ? 1 : 0;
}

void CH264Decoder::KeepPicture(const Planes& picture)
{
    ++m_pictures;
    CVDECHis::KeepPicture(picture);
}

bool CH264Decoder::LastPicture(const uint8_t** y, const uint8_t** u, const uint8_t** v, int* yStride, int* uvStride)
{
    // Only pointers are handed out, no pixels, so the picture lock must stay held while they are
    // used.
    Planes p;
    if (!SavedPicture(&p))
        return false;
    *y = p.y;
    *u = p.u;
    *v = p.v;
    *yStride = p.yStride;
    *uvStride = p.uvStride;
    return true;
}

void WarmUpDecoder()
{
    CH264Decoder decoder;
    decoder.Open();
    decoder.Close();
}
