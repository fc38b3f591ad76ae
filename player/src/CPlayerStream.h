// The stream player: plays a live recorder stream fed as raw packet bytes
// (InputStreamData, split by CMediaParse) or as single frames
// (InputFrameData). Video and side data go to the video queue, audio blocks
// to the audio queue; the worker shows video in one of three modes: 1 paced
// by the time stamps, 2 at once (the initial mode), 0 buffered within a
// delay window.
#pragma once

#include "player/src/CBasePlayer.h"
#include "player/src/CMediaParse.h"

#include <memory>

class CPlayerStream : public CBasePlayer {
public:
    static constexpr uint32_t kParseBufferBytes = 307200;

    CPlayerStream() = default;
    ~CPlayerStream() override;

    int OpenStream(int bytes);
    int SetStreamMode(int mode);
    int InputStreamData(const uint8_t* data, int length);
    int InputFrameData(const uint8_t* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh);
    int Close() override { return CloseStream(); }
    int CloseStream();
    int ResetStream();
    int GetVideoFrameNum(int* count);
    int GetSourceBufferRemain(int* bytes);
    int SetDelayTime(int lowMs, int highMs);
    int GetPlayTime(int* ms) override;
    int SetPlayTime(int ms) override;

    // For tests.
    CMediaParse* Parser() { return m_parser.get(); }
    int Mode() const { return m_mode; }

private:
    void ParsePacks();
    void OnRecvPack(const MediaPack& pack);
    int PutVideoFrame(const uint8_t* data, int length, uint32_t tag, uint64_t time);
    int PutAudioFrame(const uint8_t* data, int length, uint32_t tag, uint64_t time);
    uint32_t Run();
    void StepPaced();
    void StepImmediate();
    void StepBuffered();

    std::unique_ptr<CMediaParse> m_parser;
    std::atomic<uint8_t> m_mode{2};
    std::atomic<bool> m_keyWait{true};
    int m_bufferState = 0; // mode 0: 0 buffering, 1 playing (play lock)
    std::atomic<int> m_delayLowMs{10000};
    std::atomic<int> m_delayHighMs{20000};
};
