// Video of a player channel: the H.264 decoder (libavcodec, through the
// media player library's decoder) and the renderer that paints the scaled
// picture and a two-line text overlay into the host's QWidget.
#pragma once

#include "CMutexLock.h"
#include "CVDEC.h"
#include "IVideoRenderer.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

constexpr uint32_t kTagKeyVideo = 0x63643000u;
constexpr uint32_t kTagVideo = 0x63643100u;
constexpr uint32_t kTagAudio = 0x62773100u;
constexpr uint32_t kTagData = 0x63643900u;

// One overlay line: text (at most 511 bytes), position, colour.
struct OverlayLine {
    QString text;
    int x = 20, y = 20;
    bool valid = true; // line 2: white when valid, else red
};

// What the surface paints: the picture and both overlay lines.
struct CRenderState {
    std::mutex mutex;
    QImage image;
    OverlayLine line1;
    OverlayLine line2{QString(), 20, 10, true};
};

class CRenderSurface : public QWidget {
    Q_OBJECT
public:
    CRenderSurface(std::shared_ptr<CRenderState> state, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<CRenderState> m_state;
};

class CVideoRender : public IVideoRenderer {
public:
    // rgb565: the 16-bit colour path (ASF_SetDDrawParam).
    explicit CVideoRender(bool rgb565);
    ~CVideoRender() override;
    void SetWindow(void* window) override; // a QWidget* or null
    void UpdateWindowRect() override;
    int Create(int width, int height) override;
    void Release() override;
    // -1 when no window is bound or Create has not run.
    int Display(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int marker) override;
    void SetDisplayCallBack(void*, DisplayCallBack) override {}

    void SetOverlayText(const char* text, int x, int y);
    void SetVerdictText(const char* text, bool valid);

    int CreateCount() const { return m_creates; }
    QImage Snapshot();
    QWidget* Surface();

private:
    void Attach(QWidget* host);
    void RequestPaint();

    bool m_rgb565;
    std::shared_ptr<CRenderState> m_state = std::make_shared<CRenderState>();
    QPointer<CRenderSurface> m_surface; // m_state->mutex
    bool m_bound = false;
    int m_width = 0, m_height = 0;
    std::atomic<int> m_creates{0};
};

// The decoder base: open, decode, close, the bound renderer, the last
// picture for repaints, captures and the conversion mosaic.
using CVideoDecoder = CVDEC;

// The decoder of a channel or a conversion source: libavcodec H.264. Each
// frame's first four bytes become a start code; frames before the first key
// frame and frames under 4 bytes are dropped.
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
