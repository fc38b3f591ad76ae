// The player behind ASF_OpenFile: up to ten recorded files side by side,
// one CChannelPlayer per file and window. Each channel's worker reads
// frames into a video and an audio queue, paces the pictures by their times
// and the rate, and feeds its sound output. The master channel (earliest
// first frame) alone reports the end and data frames; the others follow its
// clock.
#pragma once

#include "common/CBaseThread.h"
#include "decoder/include/Quillan.h"
#include "decoder/src/CAudioOut.h"
#include "decoder/src/CFileReader.h"
#include "decoder/src/ChannelFrameTags.h"
#include "decoder/src/QuillanUtil.h"
#include "media/video/CH264Decoder.h"
#include "media/video/IVideoRenderer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CMultiPlayer;

// Process-wide display settings (ASF_SetDDrawParam, ASF_SetVideoParam).
void SetRgb565Rendering(bool on);
bool Rgb565Rendering();
void SetVerdictLine(bool on);
bool VerdictLine();
// The renderer each channel paints through: the library installs its
// widget renderer at load; without one (tests, benchmarks) a channel gets a
// CNullRenderer. The factory's argument is Rgb565Rendering().
void SetChannelRendererFactory(RendererFactory factory);
std::unique_ptr<IVideoRenderer> CreateChannelRenderer(bool rgb565);

// The maker's tag that recorders put at the end of video frames when the
// head data says so: the last four bytes, read as a little-endian u32 less
// the frame length minus four, carry these three bytes in their low bytes.
constexpr uint32_t kMakerTag = 'Z' | 'U' << 8 | 'Q' << 16;
bool MakerTagValid(const uint8_t* frame, uint32_t length);

class CChannelPlayer {
public:
    static constexpr int kPresentBytes = 409600;

    CChannelPlayer();
    ~CChannelPlayer();

    int Open(const char* path, void* window, CMultiPlayer* owner);
    void Close();
    void Play();
    void Stop();
    void Pause(bool pause);
    void PlayOneByOne();
    void SetPlayRate(int rate);
    int SetPlayTime(int ms);
    void PlaySound();
    void StopSound();
    void SetVolume(int volume);
    void SetOSDText(const char* text, int x, int y);
    int CaptureBMP(const char* path);
    void AdjustWindow();
    const ReaderInfo& Info() const { return m_info; }
    CFileReader* Reader() { return m_reader.get(); }

    void SetSlave(bool slave);
    void SetMaster(bool master) { m_isMaster = master; }
    void SetMasterTime(uint64_t time);
    uint64_t CurrentTime() const { return m_current; }
    uint64_t FirstTime() const { return m_first; }
    void SetEndCallBack(void* user, AsfEndCallback callback);
    void SetDataCallBack(void* user, AsfDataFrameCallback callback);

    // For tests.
    IVideoRenderer* Renderer() { return m_render.get(); }
    quillan::CWaveOut* WaveOut() { return m_wave.get(); }
    CFrameQueue& VideoQueue() { return m_video; }
    CFrameQueue& AudioQueue() { return m_audio; }
    int Interval(uint64_t next);
    void SetPrevious(uint64_t time) { m_previous = time; }
    int Presented() const { return m_presented; }
    // One forward step (under the play lock); the ms the worker then waits.
    int ForwardStep();
    int Rate() const { return m_rate; }
    // Called on the worker after each presented picture with its time (for
    // measurements); set before Play.
    void SetPresentHook(std::function<void(uint64_t timeUs)> hook) { m_presentHook = std::move(hook); }

private:
    uint32_t Run();
    void ReadFrames(int n, bool keyOnly);
    bool SyncCheck();
    int Present();
    void ReportEnd(int direction);
    void Flush();
    void RestartClock();

    CBaseThread m_thread;
    std::atomic<bool> m_stopRequest{false};
    CFrameQueue m_video, m_audio;
    std::vector<uint8_t> m_present;
    std::unique_ptr<CFileReader> m_reader;
    ReaderInfo m_info;
    std::unique_ptr<CH264Decoder> m_decoder;
    std::unique_ptr<IVideoRenderer> m_render;
    std::unique_ptr<quillan::CAudioDecoder> m_audioDecoder;
    std::unique_ptr<quillan::CWaveOut> m_wave;
    CMutexLock m_playLock, m_callbackLock, m_syncLock;
    uint64_t m_first = 0, m_current = 0, m_previous = 0;
    DWORD m_clock = 0, m_lastPresent = 0;
    int64_t m_debt = 0;
    bool m_paused = false, m_soundOn = false, m_end = false, m_endReported = false;
    int m_rate = 0;
    bool m_slave = false, m_isMaster = false;
    uint64_t m_masterTime = 0;
    CMultiPlayer* m_owner = nullptr;
    AsfEndCallback m_endCallback = nullptr;
    void* m_endUser = nullptr;
    AsfDataFrameCallback m_dataCallback = nullptr;
    void* m_dataUser = nullptr;
    std::atomic<int> m_presented{0};
    std::function<void(uint64_t)> m_presentHook;
};

class CMultiPlayer {
public:
    static constexpr int kMaxChannels = 10;

    ~CMultiPlayer() { Close(); }
    int Open(const char* const* paths, void* const* windows, int count);
    void Close();
    void GetFileInfo(_tagAsfFileInfo* out);
    int GetTerminalInfo(char* buffer);
    int GetIOName(char* buffer);
    void AdjustWindows();
    void Play();
    void Stop();
    void Pause(bool pause);
    void PlayOneByOne();
    void SetPlayRate(int rate);
    int GetPlayTime();
    int SetPlayTime(int ms);
    int ShowOSDText(int channel, const char* text, int x, int y);
    void SetEndCallBack(void* user, AsfEndCallback callback);
    void SetBFrameCallBack(void* user, AsfDataFrameCallback callback);
    int PlaySound(int channel);
    void StopSound();
    void SetVolume(int volume);
    int CaptureBMP(int channel, const char* path);

    int Count() const { return int(m_channels.size()); }
    int MasterIndex() const { return m_master; }
    CChannelPlayer* Channel(int i) { return m_channels[size_t(i)].get(); }
    // The master's newest presented time, handed to every other channel.
    void PassMasterTime(CChannelPlayer* from, uint64_t time);

private:
    std::vector<std::unique_ptr<CChannelPlayer>> m_channels;
    int m_master = 0;
};
