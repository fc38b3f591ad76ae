// The calls a real remote playback makes: the server client library's
// playback session and the Dexalon decoder. The playback dialog uses it
// unless a test hands in a fake. Thread rules are the libraries' own.
#pragma once

#include "client/recsearch/CPlaybackEngine.h"

// The Brevant and Dexalon calls of a real playback.
class CRealPlaybackBackend : public IPlaybackBackend {
public:
    void* OpenSession(void* user, MsgCallback msg, DataCallback data) override;
    void StartSession(void* session, const char* idNo, int channel, int year, int month, int day, int beginSecond,
                      int endSecond) override;
    void ControlSession(void* session, int code, int value) override;
    void CloseSession(void* session) override;
    void* CreateDecoder(void* window, int speedStep, void* user, UserDataCallback callback) override;
    int ConvertFrameType(uint32_t tag) override;
    int InputFrame(void* decoder, const void* data, int length, int type, uint32_t timeLow, uint32_t timeHigh) override;
    void ResetBuffer(void* decoder) override;
    void SetPlayTime(void* decoder, uint32_t ms) override;
    void Pause(void* decoder, int pause) override;
    void SetSpeed(void* decoder, int step) override;
    uint32_t GetPlayTime(void* decoder) override;
    void DestroyDecoder(void* decoder) override;
};
