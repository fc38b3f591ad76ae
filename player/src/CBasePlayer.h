// The engine both players share (the stream player CPlayerStream and the
// file player CPlayerFile): the video and audio queues, one worker thread,
// the decoders, the renderer and the audio output, and the clock that
// decides when the next video frame is shown: from the frames' time stamps,
// the tick counter, a lag account and the play rate.
//
// Threads: control calls on the host's threads; the worker runs each step
// under the play lock, which every control call that changes playing state
// also takes. Input threads meet the worker only in the queues.
#pragma once

#include "common/CBaseThread.h"
#include "common/CFrameBuf.h"
#include "common/CMutexLock.h"
#include "media/audio/AudioCodec.h"
#include "media/video/CVDEC.h"
#include "media/video/IVideoRenderer.h"
#include "player/include/Pavrel.h"
#include "player/src/CWaveOut.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Process-wide display settings of PAVREL_SetDDrawParam.
struct DisplaySettings {
    static std::atomic<int> rgb;
    static std::atomic<int> d3d;
};

class CBasePlayer {
public:
    static constexpr int kFrameBufferBytes = 409600;
    static constexpr int kFramePaddingBytes = 64; // zeros after each frame for the decoder
    static constexpr uint32_t kFlashMs = 500;

    CBasePlayer();
    virtual ~CBasePlayer();
    CBasePlayer(const CBasePlayer&) = delete;
    CBasePlayer& operator=(const CBasePlayer&) = delete;

    virtual int Pause(int pause);
    virtual int OneByOne();
    virtual int SetPlayRate(int rate);
    virtual int GetPlayTime(int* ms);
    virtual int SetPlayTime(int ms) = 0;
    int PlaySound();
    int StopSound();
    int SetVolume(int volume);
    int SetDecCallBack(void* user, DecCallBack callback);
    int SetDisplayCallBack(void* user, DisplayCallBack callback);
    int SetUsrDataBack(void* user, UsrDataBack callback);
    int CaptureBMP(const char* path);
    int CaptureJPEG(const char*) { return -1; }
    int Flash();
    void SetPlayWnd(void* window);
    void AdjustedWndRect();
    virtual int Close() { return 0; }

    // The pacing rules, pure so they can be checked alone.
    // Milliseconds between two frame times: 40 when going back, rounding up
    // from .6 ms.
    static uint32_t FrameInterval(uint64_t oldUs, uint64_t newUs);
    // The interval scaled by the play rate.
    static uint32_t ApplyRate(uint32_t intervalMs, int rate);
    // Whether the frame `intervalMs` after the clock's start is due at
    // `now`; moves start and lag as it decides.
    static bool IsFrameDue(uint32_t& start, uint32_t& lag, uint32_t intervalMs, uint32_t now);

    // For tests and the host's renderer.
    IVideoRenderer* Renderer() { return m_renderer.get(); }
    CFrameBuf& VideoQueue() { return m_VideoBuf; }
    CFrameBuf& AudioQueue() { return m_AudioBuf; }
    CWaveOut& AudioOut() { return m_waveOut; }
    bool SoundOn() const { return m_sound; }

protected:
    void CreateDecoders();
    void DestroyDecoders();
    void ResetQueues();
    void ResetClock();
    // One display step: frames until one video frame went to the decoder.
    // False when the queue ran empty first.
    bool DecodeNextFrame();
    // The interval to the next queued frame, scaled by the rate.
    bool NextInterval(uint32_t* ms);
    void Redraw();
    void ServiceRepaint();
    // Sleeps ms, or less when a stop is asked; true when stopping.
    bool Sleep(uint32_t ms) { return m_thread.WaitStopEvent(ms); }

    CBaseThread m_thread;
    CFrameBuf m_VideoBuf;
    CFrameBuf m_AudioBuf;
    std::unique_ptr<IVideoRenderer> m_renderer;
    std::unique_ptr<CVDEC> m_vdec;
    std::unique_ptr<CADEC> m_adec;
    CWaveOut m_waveOut;
    std::vector<uint8_t> m_frameBuf;
    std::atomic<bool> m_sound{false};
    CMutexLock m_decCallbackLock;
    DecCallBack m_decCallback = nullptr;
    void* m_decUser = nullptr;
    CMutexLock m_usrCallbackLock;
    UsrDataBack m_usrCallback = nullptr;
    void* m_usrUser = nullptr;
    void* m_displayUser = nullptr;
    DisplayCallBack m_displayCallback = nullptr;
    CMutexLock m_playLock;
    // Clock: guarded by m_playLock.
    uint32_t m_startTick = 0;
    uint32_t m_lag = 0;
    std::atomic<uint32_t> m_lastDisplayTick{0};
    std::atomic<bool> m_repaintPending{false};
    std::atomic<uint32_t> m_repaintTick{0};
    std::atomic<uint64_t> m_lastFrameTime{0};
    std::atomic<int> m_paused{0};
    std::atomic<int> m_rate{0};
};
