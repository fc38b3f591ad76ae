// The video decoder of a player: decodes H.264 frames (CVDECHis, over
// FFmpeg's libavcodec), hands each picture to the renderer and the host's
// decoded callback, keeps a copy of the last picture for repaints and BMP
// capture.
//
// Threads: InputFrame on the thread that decodes; Redraw and CaptureBMP on
// any thread (picture lock); SetDecCallBack on any thread (callback lock).
#pragma once

#include "common/CMutexLock.h"
#include "media/video/CH264Stream.h"
#include "media/video/CKeptFrame.h"
#include "media/video/CPictureScaler.h"

#include <atomic>
#include <cstdint>
#include <vector>

class IVideoRenderer;

// Each decoded picture, planar YUV 4:2:0 of width x height; type is 0
// (the shape of the player library's DecCallBack). Thread that decodes.
using DecodedPictureCallback = void (*)(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                                        int width, int height, uint32_t timeLow, uint32_t timeHigh, int type,
                                        void* user);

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
    void SetDecCallBack(void* user, DecodedPictureCallback callback);
    void SetOwner(void* player) { m_owner = player; }
    // The caller puts this many zero bytes after every frame it inputs, so
    // the decoder may read the frame in place.
    void SetInputPadding(int bytes) { m_inputPadding = bytes; }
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
    struct Planes {
        const uint8_t* y = nullptr;
        const uint8_t* u = nullptr;
        const uint8_t* v = nullptr;
        int yStride = 0;
        int uvStride = 0;
    };

    // One decoded picture; setup 0 means it may not set up the display.
    void OnPicture(int setup, int width, int height, const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v,
                   int uvStride, uint32_t timeLow, uint32_t timeHigh);
    // Forgets the saved picture for a new picture size (picture lock).
    virtual void AllocPicture(int width, int height);
    // Keeps the picture for repaints and capture (picture lock held); the
    // base copies it.
    virtual void KeepPicture(const Planes& picture);
    // The kept picture (picture lock held); false when there is none.
    virtual bool SavedPicture(Planes* out);

    std::atomic<bool> m_keyWait{true};
    CMutexLock m_pictureLock;
    int m_inputPadding = 0;

private:
    void SetupDisplay(int setup, int width, int height);
    void SavePicture(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride);

    IVideoRenderer* m_renderer = nullptr;
    const int m_redrawMarker = 1;
    std::atomic<bool> m_displayReady{false};
    int m_width = 0;
    int m_height = 0;
    CMutexLock m_callbackLock;
    DecodedPictureCallback m_callback = nullptr;
    void* m_user = nullptr;
    std::vector<uint8_t> m_y, m_u, m_v; // chroma (width + 1) / 2 x (height + 1) / 2
    void* m_owner = nullptr;
    CMutexLock m_inputLock;
};

// H.264 through libavcodec: one packet per frame, every picture it gives
// back shown at once. Pictures in another pixel format than 8-bit 4:2:0
// are converted with libswscale. The last picture is kept by holding a
// reference to the decoder's frame rather than by copying it.
class CVDECHis : public CVDEC {
public:
    ~CVDECHis() override;
    int Open() override;
    int Decode(uint32_t tag, const uint8_t* data, int length, uint32_t timeLow, uint32_t timeHigh) override;
    int Close() override;

protected:
    void AllocPicture(int width, int height) override;
    void KeepPicture(const Planes& picture) override;
    bool SavedPicture(Planes* out) override;

private:
    void Deliver(const AVFrame& frame, uint32_t timeLow, uint32_t timeHigh);

    CKeptFrame m_saved; // the last picture shown (picture lock)
    CH264Stream m_stream;
    std::vector<uint8_t> m_input; // frame bytes with the decoder's padding
    CPictureScaler m_scaler;
    std::vector<uint8_t> m_converted;
};
