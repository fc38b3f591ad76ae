/*
 * Sets up a decoder in two steps, Prepare and then Open, each of which skips what already exists
 * and so may be called again. Close frees the frame and the packet too, so Prepare must run again
 * before a later Open, or Decode refuses every frame.
 */
#include "media/video/CH264Stream.h"

CH264Stream::~CH264Stream()
{
    Close();
}

bool CH264Stream::Prepare()
{
    if (!m_codec)
        m_codec = ffcall::avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!m_codec)
        return false;
    if (!m_frame)
        m_frame = ffcall::av_frame_alloc();
    if (!m_packet)
        m_packet = ffcall::av_packet_alloc();
    return m_frame && m_packet;
}

bool CH264Stream::Open()
{
    if (m_ctx)
        return true;
    if (!m_codec)
        return false;
    m_ctx = ffcall::avcodec_alloc_context3(m_codec);
    if (!m_ctx)
        return false;
    m_ctx->thread_count = 1;
    m_ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (ffcall::avcodec_open2(m_ctx, m_codec, nullptr) == 0)
        return true;
    // This also sets m_ctx to null, so IsOpen stays false and Open can be tried again.
    ffcall::avcodec_free_context(&m_ctx);
    return false;
}

void CH264Stream::Close()
{
    if (m_ctx)
        ffcall::avcodec_free_context(&m_ctx);
    ffcall::av_frame_free(&m_frame);
    ffcall::av_packet_free(&m_packet);
}

void CH264Stream::Flush()
{
    if (m_ctx)
        ffcall::avcodec_flush_buffers(m_ctx);
}
