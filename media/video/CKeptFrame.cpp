/*
 * Keep and Take both allocate the kept frame on first use and unreference the old picture first,
 * because libavutil would otherwise overwrite its references and leak them.
 */
#include "media/video/CKeptFrame.h"

CKeptFrame::~CKeptFrame()
{
    ffcall::av_frame_free(&m_frame);
}

bool CKeptFrame::Keep(const AVFrame& frame)
{
    if (!m_frame && !(m_frame = ffcall::av_frame_alloc()))
        return false;
    ffcall::av_frame_unref(m_frame);
    return ffcall::av_frame_ref(m_frame, &frame) == 0;
}

bool CKeptFrame::Take(AVFrame* frame)
{
    if (!m_frame && !(m_frame = ffcall::av_frame_alloc()))
        return false;
    ffcall::av_frame_unref(m_frame);
    ffcall::av_frame_move_ref(m_frame, frame);
    return true;
}

void CKeptFrame::Forget()
{
    if (m_frame)
        ffcall::av_frame_unref(m_frame);
}
