// One decoder of the decoder front end (Dexalon.h has the contract).
//
// Frames are copied into the input ring (CFrameBuf, frame type in the
// kind field) by the feeding thread; the decoder's thread takes them when
// they are due by the play mode, decodes video with libavcodec, converts
// each picture to 32-bit RGB with libswscale, runs the draw callback over
// a copy of it and hands it to the window's surface; voice frames are
// decoded and written to the audio output while the sound is on.
#pragma once

#include "common/CBaseThread.h"
#include "common/CFrameBuf.h"
#include "media/audio/VoiceCodec.h"
#include "media/picture/CPictureWidget.h"
#include "media/video/CH264Stream.h"
#include "media/video/CKeptFrame.h"
#include "media/video/CPictureScaler.h"
#include "platform/dexalon/DexalonStats.h"
#include "platform/dexalon/DexalonTypes.h"

#include <QImage>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class IAudioOut;

class CDxlDecoder {
public:
    CDxlDecoder();
    ~CDxlDecoder();
    CDxlDecoder(const CDxlDecoder&) = delete;
    CDxlDecoder& operator=(const CDxlDecoder&) = delete;

    // False when libavcodec has no H.264 decoder (the codec itself opens on
    // the decoder thread).
    bool Init();
    int OpenStream(int bufferBytes);
    int SetWindow(QWidget* window);
    void SetDrawCallback(void* user, DXL_DrawCallback callback);
    void SetUserDataCallback(void* user, DXL_UserDataCallback callback);
    int InputFrame(const void* data, int length, int type, uint32_t timeLow, uint32_t timeHigh);
    int ResetBuffer();
    int SetPlayMode(int mode);
    int SetDelayRange(int minMs, int maxMs);
    void Pause(bool pause)
    {
        m_paused = pause;
        Wake();
    }
    int SetSpeed(int step);
    uint32_t PlayTime() const { return m_playTimeMs; }
    void SetPlayTime(uint32_t ms) { m_playTimeMs = ms; }
    void SoundOn();
    void SoundOff();
    void SetVolume(int volume);
    void UpdateWindowSize();
    void Refresh();
    int Capture(const char* fileName);
    DxlStats Stats() const;
    QImage Picture();
    const char* AudioBackend();

private:
    uint32_t Run();
    void Wake();
    // The next frame when it is due by the play mode (into m_scratch);
    // else false with how long to wait.
    bool TakeDueFrame(_tagFrameHead* head, int* waitMs);
    void Process(const _tagFrameHead& head);
    void DecodeVideo(const _tagFrameHead& head);
    // Converts the decoder's frame and keeps it (taking its reference).
    void ShowPicture(AVFrame* frame, uint64_t timeUs);
    void PlayAudio(const _tagFrameHead& head);
    void Deliver(const QImage& picture);
    void ApplyReset();

    // Input, written by the feeder, read by the decoder thread.
    CFrameBuf m_input;
    std::atomic<bool> m_opened{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCv;
    bool m_wakePending = false; // guarded by m_wakeMutex
    std::atomic<bool> m_resetPending{false};

    // Settings, any thread.
    std::atomic<int> m_mode{DXL_PLAY_REALTIME};
    std::atomic<int> m_delayMinMs{0}, m_delayMaxMs{0};
    std::atomic<bool> m_paused{false};
    std::atomic<int> m_speedStep{0};
    std::atomic<uint32_t> m_playTimeMs{DXL_NO_PLAY_TIME};

    // Callbacks, guarded by m_callbackLock (held while one runs).
    std::recursive_mutex m_callbackLock;
    void* m_drawUser = nullptr;
    DXL_DrawCallback m_draw = nullptr;
    void* m_userDataUser = nullptr;
    DXL_UserDataCallback m_userData = nullptr;

    // Sound, guarded by m_audioLock.
    std::mutex m_audioLock;
    std::unique_ptr<IAudioOut> m_audio;
    int m_volume = 100;

    // Decoder thread only (Init prepares it on the caller's).
    CH264Stream m_stream;
    // A frame as the decoder takes it, with libavcodec's padding; left
    // uninitialised (each frame writes its bytes and zeroes its padding),
    // so making a decoder touches none of its pages.
    std::unique_ptr<uint8_t[]> m_scratch;
    size_t m_scratchBytes = 0;
    bool m_waitKey = true;
    bool m_buffering = true;
    bool m_paceValid = false;
    uint64_t m_paceBaseTs = 0, m_paceBaseUs = 0, m_lastTs = 0;
    double m_paceRate = 1.0;
    // The play time: milliseconds of the local day of a frame's stamp. The
    // local time of the stamp's minute is looked up once a minute (the
    // clock's offset from UTC changes only at whole minutes), since the C
    // library's look-up takes a lock every decoder in the process shares.
    class DayClock {
    public:
        uint32_t MsOfDay(uint64_t timeUs);

    private:
        uint64_t m_minute = UINT64_MAX;
        uint32_t m_minuteMs = 0;
    };
    DayClock m_clock;
    CVoiceDecoder m_voice;
    std::vector<int16_t> m_pcm;

    // The last decoded frame, kept by reference for capture, which
    // converts it at the video's own size; guarded by m_pictureLock.
    std::mutex m_pictureLock;
    CKeptFrame m_kept;
    CPictureScaler m_keptScaler;
    QImage CleanPicture(); // the kept frame as a picture; under m_pictureLock
    // The two pictures the decoder converts into, in turn (decoder thread,
    // under m_pictureLock).
    static constexpr int kPictureBuffers = 2;
    // Larger windows than this get the picture at the video's own size.
    static constexpr int kMaxShownSide = 8192;
    QImage m_buffers[kPictureBuffers];
    // The pictures of the size converted to before the last change of size:
    // a cell whose page is switched out of sight and back alternates between
    // the video's size and the window's, and takes them up again rather
    // than fresh memory at every switch.
    QImage m_spareBuffers[kPictureBuffers];
    // Two conversions, each kept for the size it last converted to, for
    // the same reason: making one anew allocates and fills its tables.
    CPictureScaler m_scalers[2];
    QSize m_scalerSizes[2];
    int m_lastScaler = 0;
    int m_nextBuffer = 0;

    // The window's picture widget (user-interface thread; hidden until the
    // first picture) and the feed it shares with the decoder thread.
    std::shared_ptr<CPictureFeed> m_feed = std::make_shared<CPictureFeed>();
    QPointer<CPictureWidget> m_surface;

    std::atomic<uint64_t> m_framesIn{0}, m_framesRefused{0}, m_videoFrames{0}, m_pictures{0}, m_decodeErrors{0},
        m_audioSamples{0}, m_waits{0};

    CBaseThread m_thread;
};
