#include "media/video/CPictureScaler.h"

CPictureScaler::~CPictureScaler()
{
    ffcall::sws_freeContext(m_sws);
}

bool CPictureScaler::Scale(const AVFrame& frame, int width, int height, AVPixelFormat format, uint8_t* const planes[],
                           const int strides[])
{
    m_sws = ffcall::sws_getCachedContext(m_sws, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                         width, height, format, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_sws)
        return false;
    ffcall::sws_scale(m_sws, frame.data, frame.linesize, 0, frame.height, planes, strides);
    return true;
}
