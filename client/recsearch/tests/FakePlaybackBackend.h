// A fake server session and decoder for the playback engine: records the
// session controls and the frames the decoder took, refuses input on
// demand.
#pragma once

#include "client/recsearch/CPlaybackEngine.h"

#include <mutex>
#include <utility>
#include <vector>

// One accepted frame as the decoder saw it: the converted type, the joined 64-bit stamp and the
// first data byte, which is 0 for an empty frame.
struct FakeDecodedFrame {
    uint32_t type;
    int length;
    uint64_t stamp;
    uint8_t first;
};

// Stands in for both the session and the decoder. The engine's callbacks and user pointers are
// kept on opening, so a test can call them itself; calls coming the other way are recorded in the
// public fields.
class CFakePlaybackBackend : public IPlaybackBackend {
public:
    // Guards controls, frames and the reading of refuse; the other fields are written without it.
    // A test holds it when it touches those three while the engine may be feeding frames.
    std::mutex mutex;
    std::vector<std::pair<int, int>> controls;
    std::vector<FakeDecodedFrame> frames;
    std::vector<int> speeds, pauses;
    int resets = 0, started = 0;
    uint32_t playTimeSet = 0;
    uint32_t playTime = 0;
    bool refuse = false;
    void* sessionUser = nullptr;
    DataCallback data = nullptr;
    MsgCallback msg = nullptr;
    void* decoderUser = nullptr;
    UserDataCallback userData = nullptr;
    int decoderTag = 0;

    void* OpenSession(void* user, MsgCallback m, DataCallback d) override
    {
        sessionUser = user;
        msg = m;
        data = d;
        // The fake itself serves as the session handle, so the engine gets a non-null one.
        return this;
    }
    void StartSession(void*, const char*, int, int, int, int, int, int) override { ++started; }
    void ControlSession(void*, int code, int value) override
    {
        std::lock_guard lock(mutex);
        controls.emplace_back(code, value);
    }
    void CloseSession(void*) override {}
    void* CreateDecoder(void*, int step, void* user, UserDataCallback callback) override
    {
        // The step given at creation is recorded too, so the first entry of speeds is the starting
        // speed and later SetSpeed calls follow it.
        speeds.push_back(step);
        decoderUser = user;
        userData = callback;
        return &decoderTag;
    }
    // Two tags map to types 1 and 2, any other to 4.
    int ConvertFrameType(uint32_t tag) override { return tag == 0x63643000 ? 1 : tag == 0x63643100 ? 2 : 4; }
    int InputFrame(void*, const void* d, int length, int type, uint32_t lo, uint32_t hi) override
    {
        std::lock_guard lock(mutex);
        // A refused frame is not recorded, so frames holds accepted input alone.
        if (refuse)
            return -3;
        // The stamp's halves are joined again: hi 1 and lo 2 give 4294967298.
        frames.push_back({static_cast<uint32_t>(type), length, uint64_t{hi} << 32 | lo,
                          length > 0 ? static_cast<const uint8_t*>(d)[0] : uint8_t{0}});
        return 0;
    }
    void ResetBuffer(void*) override { ++resets; }
    void SetPlayTime(void*, uint32_t ms) override { playTimeSet = ms; }
    void Pause(void*, int p) override { pauses.push_back(p); }
    void SetSpeed(void*, int step) override { speeds.push_back(step); }
    uint32_t GetPlayTime(void*) override { return playTime; }
    void DestroyDecoder(void*) override {}

    // Sends one frame through the session's data callback.
    void Send(uint32_t tag, const std::vector<uint8_t>& bytes, uint64_t stampUs, uint32_t claimedLength = 0)
    {
        // Four words are filled: tag, length, then the stamp's low and high halves; the other
        // eight are zero, making the 48 bytes passed below. A non-zero claimedLength goes into the
        // header in place of the real size, while the callback still receives the real one. The
        // session must have been opened first, as that sets the callback.
        uint32_t sub[12] = {tag, claimedLength ? claimedLength : static_cast<uint32_t>(bytes.size()),
                            static_cast<uint32_t>(stampUs), static_cast<uint32_t>(stampUs >> 32)};
        data(sub, 48, bytes.data(), static_cast<int>(bytes.size()), sessionUser);
    }
};
