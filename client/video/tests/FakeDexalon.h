// A fake of the decoder front end's decoder calls: records the frames a
// player hands in and answers DXL_InputFrame with a chosen result.
#pragma once

#include "platform/dexalon/Dexalon.h"

#include <mutex>
#include <string>
#include <vector>

struct FakeDecoderFrame {
    uint32_t type;
    int length;
};

class FakeDexalon {
public:
    static FakeDexalon& Get();
    void Reset();
    std::mutex mutex;
    std::vector<FakeDecoderFrame> frames; // every DXL_InputFrame
    std::vector<std::string> calls;
    int inputResult = 0;
    int captureResult = 0; // DXL_CapturePicture's answer
    int created = 0, destroyed = 0;
    DXL_DrawCallback draw = nullptr;
    void* drawUser = nullptr;
};
