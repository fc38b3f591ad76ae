// The video decoder of a player: decodes H.264 frames (CVDECHis, over
// FFmpeg's libavcodec), hands each picture to the renderer and the host's
// decoded callback, keeps a copy of the last picture for repaints and BMP
// capture.
//
// Threads: InputFrame on the thread that decodes; Redraw and CaptureBMP on
// any thread (picture lock); SetDecCallBack on any thread (callback lock).
#pragma once

#include "CMutexLock.h"
#include "Pavrel.h"

#include <atomic>
#include <cstdint>
#include <vector>

class IVideoRenderer;

class CVDEC {
public:
    CVDEC() = default;
    virtual ~CVDEC() = default;
    CVDEC(const CVDEC&) = delete;
    CVDEC& operator=(const CVDEC&) = delete;

    virtual int Open() { return 0; }
    // tag: the frame's tag with its low byte cleared. 1 when handled.
    virtual int Decode(uint32_t, const uint8_t*, int, uint32_t, uint32_t) { return 1; }
    virtual int Close() { return 0; }

    void SetRenderer(IVideoRenderer* renderer) { m_renderer = renderer; }
    void SetDecCallBack(void* user, DecCallBack callback);
    void SetOwner(void* player) { m_owner = player; }
    int InputFrame(uint32_t tag, const uint8_t* data, int length, uint32_t timeLow, uint32_t timeHigh);
    // Shows the saved picture again.
    void Redraw();
    // 1 written; 0 when no picture is saved; -1 when the file cannot be
    // written.
    int CaptureBMP(const char* path);
    bool IsDisplayReady() const { return m_displayReady; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

protected:
    // One decoded picture; setup 0 means it may not set up the display.
    void OnPicture(int setup, int width, int height, const uint8_t* y, int yStride, const uint8_t* u,
                   const uint8_t* v, int uvStride, uint32_t timeLow, uint32_t timeHigh);

    std::atomic<bool> m_keyWait{true};

private:
    void SetupDisplay(int setup, int width, int height);
    void AllocPicture(int width, int height);
    void SavePicture(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride);

    IVideoRenderer* m_renderer = nullptr;
    const int m_redrawMarker = 1;
    std::atomic<bool> m_displayReady{false};
    int m_width = 0;
    int m_height = 0;
    CMutexLock m_callbackLock;
    DecCallBack m_callback = nullptr;
    void* m_user = nullptr;
    CMutexLock m_pictureLock;
    std::vector<uint8_t> m_y, m_u, m_v; // chroma (width + 1) / 2 x (height + 1) / 2
    void* m_owner = nullptr;
    CMutexLock m_inputLock;
};

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// H.264 through libavcodec: one packet per frame, every picture it gives
// back shown at once. Pictures in another pixel format than 8-bit 4:2:0
// are converted with libswscale.
class CVDECHis : public CVDEC {
public:
    ~CVDECHis() override;
    int Open() override;
    int Decode(uint32_t tag, const uint8_t* data, int length, uint32_t timeLow, uint32_t timeHigh) override;
    int Close() override;

private:
    void Deliver(uint32_t timeLow, uint32_t timeHigh);

    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    std::vector<uint8_t> m_input; // frame bytes with the decoder's padding
    SwsContext* m_sws = nullptr;
    std::vector<uint8_t> m_converted;
};
