// A fake of the live-media library's session calls: records every call
// and lets a test play the library's thread (status and frames).
#pragma once

#include "platform/livrane/LivraneMedia.h"
#include "platform/livrane/LivraneVoice.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

struct FakeLiveSession {
    std::string idNo;
    int channel = 0, stream = 0, mode = 0;
    bool started = false, stopped = false, closed = false;
    int audioRequests = 0;
    LVR_LiveMsgCallback msg = nullptr;
    void* msgUser = nullptr;
    LVR_LiveDataCallback data = nullptr;
    void* dataUser = nullptr;
    std::mutex callbackLock; // held while a callback runs, as the library does
};

class FakeLivrane {
public:
    static FakeLivrane& Get();
    void Reset();
    // Sessions made so far (closed ones too), in order.
    std::vector<FakeLiveSession*> Sessions();
    int OpenCount();
    // Plays the library's thread.
    void Status(FakeLiveSession* s, int status);
    void Frame(FakeLiveSession* s, const char* data, int length, uint32_t tag);
    int bitRate = 0;
    std::vector<std::string> calls;
    std::mutex mutex;
    void Register(FakeLiveSession* s);
    void Note(const std::string& call);

private:
    std::vector<FakeLiveSession*> m_sessions;
};
