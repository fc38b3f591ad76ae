/*
 * Takes each picture from compressed frame to screen, saved copy and host callback. InputFrame
 * lets one caller in at a time and passes the frame to the virtual Decode; in CVDECHis the
 * resulting pictures go through Deliver, converted to 8-bit 4:2:0 where needed, into OnPicture.
 * That sets up the display for a first picture or a new size, then shows, saves and hands on the
 * picture. Redraw and CaptureBMP read the saved picture under the same lock it is replaced under.
 */
#include "media/video/CVDEC.h"

#include "base/AtomicFile.h"
#include "base/ondemand/FfmpegCalls.h"
#include "common/CAutoLock.h"
#include "media/video/Bmp24Head.h"
#include "media/video/IVideoRenderer.h"
#include "media/video/YuvConvert.h"

#include <cstddef>
#include <cstring>
#include <string_view>

namespace {
// Compared with the whole tag, so the caller must have cleared the low byte or the wait for a key
// frame does not end.
constexpr uint32_t kKeyFrameClass = 0x63643000u;

} // namespace

void CVDEC::SetDecCallBack(void* user, DecodedPictureCallback callback)
{
    CAutoLock lock(&m_callbackLock);
    m_callback = callback;
    m_user = user;
}

int CVDEC::InputFrame(uint32_t tag, const uint8_t* data, int length, uint32_t timeLow, uint32_t timeHigh)
{
    CAutoLock lock(&m_inputLock);
    return Decode(tag, data, length, timeLow, timeHigh);
}

void CVDEC::OnPicture(int setup, int width, int height, const uint8_t* y, int yStride, const uint8_t* u,
                      const uint8_t* v, int uvStride, uint32_t timeLow, uint32_t timeHigh)
{
    if (!m_displayReady) {
        SetupDisplay(setup, width, height);
        AllocPicture(width, height);
    } else if (width != m_width || height != m_height) {
        if (m_renderer)
            m_renderer->Release();
        // Cleared first: with setup 0 SetupDisplay does nothing, and the picture is then dropped
        // below instead of going to a released renderer.
        m_displayReady = false;
        SetupDisplay(setup, width, height);
        AllocPicture(width, height);
    }
    if (!m_displayReady)
        return; // no set-up allowed yet: neither shown, saved nor handed on
    if (m_renderer)
        m_renderer->Display(y, yStride, u, v, uvStride, 0);
    SavePicture(y, yStride, u, v, uvStride);
    // Held through the call, so SetDecCallBack on another thread waits for a running callback, and
    // the function and its user value change together.
    CAutoLock lock(&m_callbackLock);
    if (m_callback)
        m_callback(y, yStride, u, v, uvStride, width, height, timeLow, timeHigh, 0, m_user);
}

void CVDEC::SetupDisplay(int setup, int width, int height)
{
    if (!setup)
        return;
    if (m_renderer)
        m_renderer->Create(width, height);
    m_width = width;
    m_height = height;
    m_displayReady = true;
}

void CVDEC::AllocPicture(int, int)
{
    // The sizes are not needed here: KeepPicture sizes the planes itself, and an empty m_y is what
    // tells SavedPicture there is no copy.
    CAutoLock lock(&m_pictureLock);
    m_y.clear();
    m_u.clear();
    m_v.clear();
}

void CVDEC::KeepPicture(const Planes& p)
{
    // Rounded up so that an odd last column or row has its chroma: 5 x 3 pixels need 3 x 2
    // samples.
    const int cw = (m_width + 1) / 2, ch = (m_height + 1) / 2;
    m_y.resize(size_t(m_width) * m_height);
    m_u.resize(size_t(cw) * ch);
    m_v.resize(size_t(cw) * ch);
    // Row by row, since the source stride may exceed the width; the copy is packed, as
    // SavedPicture's strides expect.
    for (int r = 0; r < m_height; ++r)
        std::memcpy(&m_y[size_t(r) * m_width], p.y + ptrdiff_t(r) * p.yStride, size_t(m_width));
    for (int r = 0; r < ch; ++r) {
        std::memcpy(&m_u[size_t(r) * cw], p.u + ptrdiff_t(r) * p.uvStride, size_t(cw));
        std::memcpy(&m_v[size_t(r) * cw], p.v + ptrdiff_t(r) * p.uvStride, size_t(cw));
    }
}

bool CVDEC::SavedPicture(Planes* out)
{
    if (m_y.empty())
        return false;
    *out = {m_y.data(), m_u.data(), m_v.data(), m_width, (m_width + 1) / 2};
    return true;
}

void CVDEC::SavePicture(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride)
{
    CAutoLock lock(&m_pictureLock);
    KeepPicture({y, u, v, yStride, uvStride});
}

void CVDEC::Redraw()
{
    // Held until Display returns, because the planes point into the saved picture, which the next
    // decoded one replaces.
    CAutoLock lock(&m_pictureLock);
    Planes p;
    if (!m_displayReady || !m_renderer || !SavedPicture(&p))
        return;
    m_renderer->Display(p.y, p.yStride, p.u, p.v, p.uvStride, m_redrawMarker);
}

int CVDEC::CaptureBMP(const char* path)
{
    CAutoLock lock(&m_pictureLock);
    Planes p;
    if (!SavedPicture(&p))
        return 0;
    if (!path || !*path)
        return -1;
    const int row = int(Bmp24RowBytes(uint32_t(m_width)));
    std::vector<uint8_t> bmp(kBmp24HeadBytes + size_t(row) * size_t(m_height), 0);
    uint8_t* h = bmp.data();
    PutBmp24Head(h, uint32_t(m_width), uint32_t(m_height), 0);
    // Rows bottom-up; the padding bytes stay zero.
    YuvConvert::YUV420ToRGB24(h + kBmp24HeadBytes, row, p.y, p.u, p.v, p.yStride, p.uvStride, m_width, -m_height);
    // Whole or not at all: a full disk leaves no cut picture behind.
    const std::string_view bytes(reinterpret_cast<const char*>(bmp.data()), bmp.size());
    return WriteFileAtomically(path, bytes) ? 1 : -1;
}

// ---- CVDECHis

CVDECHis::~CVDECHis()
{
    Close();
}

int CVDECHis::Open()
{
    Close();
    if (!m_stream.Prepare() || !m_stream.Open())
        return 0;
    // A newly opened decoder has no earlier pictures to predict from, so it must start at a key
    // frame again.
    m_keyWait = true;
    return 1;
}

int CVDECHis::Close()
{
    {
        CAutoLock lock(&m_pictureLock);
        m_saved.Forget();
    }
    m_stream.Close();
    return 1;
}

int CVDECHis::Decode(uint32_t tag, const uint8_t* data, int length, uint32_t timeLow, uint32_t timeHigh)
{
    if (m_keyWait) {
        if (tag != kKeyFrameClass)
            return 0; // nothing decodes before the first key frame
        m_keyWait = false;
    }
    if (!m_stream.IsOpen() || !data || length <= 0)
        return 1;
    const uint8_t* padded = data; // read only, in place
    if (m_inputPadding < AV_INPUT_BUFFER_PADDING_SIZE) {
        // The decoder may read past the end of its input, so a frame without enough zero bytes
        // behind it is copied. The padding is cleared each time because m_input can still hold
        // bytes of a longer frame there.
        m_input.resize(size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE);
        std::memcpy(m_input.data(), data, size_t(length));
        std::memset(m_input.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        padded = m_input.data();
    }
    // A frame the decoder refuses ends like one without a picture.
    m_stream.Decode(padded, length, AV_NOPTS_VALUE, [&](const AVFrame& frame) { Deliver(frame, timeLow, timeHigh); });
    return 1;
}

void CVDECHis::AllocPicture(int width, int height)
{
    // The base takes this lock again inside the call, so CMutexLock must let one thread lock it
    // twice.
    CAutoLock lock(&m_pictureLock);
    m_saved.Forget();
    CVDEC::AllocPicture(width, height);
}

void CVDECHis::KeepPicture(const Planes& p)
{
    // The decoder's own frame is kept by reference; a converted one is copied.
    const AVFrame* frame = m_stream.Frame();
    // Equal pointers mean the planes are the decoder's own and not m_converted; if no reference
    // can be kept, the picture is copied below.
    if (frame && p.y == frame->data[0] && m_saved.Keep(*frame))
        return;
    // SavedPicture prefers m_saved, so an older reference left here would hide the new copy.
    m_saved.Forget();
    CVDEC::KeepPicture(p);
}

bool CVDECHis::SavedPicture(Planes* out)
{
    if (const AVFrame* saved = m_saved.Get()) {
        *out = {saved->data[0], saved->data[1], saved->data[2], saved->linesize[0], saved->linesize[1]};
        return true;
    }
    return CVDEC::SavedPicture(out);
}

void CVDECHis::Deliver(const AVFrame& frame, uint32_t timeLow, uint32_t timeHigh)
{
    const int w = frame.width, h = frame.height;
    if (w <= 0 || h <= 0)
        return;
    if (frame.format == AV_PIX_FMT_YUV420P || frame.format == AV_PIX_FMT_YUVJ420P) {
        OnPicture(1, w, h, frame.data[0], frame.linesize[0], frame.data[1], frame.data[2], frame.linesize[1], timeLow,
                  timeHigh);
        return;
    }
    // Other formats (4:2:2, 4:4:4, high bit depth) become 8-bit 4:2:0.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    // One buffer holds Y, U and V in turn: 5 x 3 pixels take 15 + 2 x 6 = 27 bytes, with U at 15
    // and V at 21.
    m_converted.resize(size_t(w) * h + 2 * size_t(cw) * ch);
    uint8_t* planes[3] = {m_converted.data(), m_converted.data() + size_t(w) * h,
                          m_converted.data() + size_t(w) * h + size_t(cw) * ch};
    const int strides[3] = {w, cw, cw};
    if (!m_scaler.Scale(frame, w, h, AV_PIX_FMT_YUV420P, planes, strides))
        return;
    OnPicture(1, w, h, planes[0], w, planes[1], planes[2], cw, timeLow, timeHigh);
}
