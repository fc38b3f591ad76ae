// Records two seconds of frames through the recording library, as a live
// recording does: the channel of (identity, device, channel 0) is opened,
// 50 frames of 40 ms from the local time now are written, and the channel
// is closed and waited for until its file is written and closed.
#pragma once

#include "base/WinTypes.h"
#include "client/recsearch/tests/MessageSink.h"
#include "recording/include/Ostrana.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

inline void RecordTwoSeconds(const std::string& idno, int deviceId, const SYSTEMTIME& now)
{
    void* handle = nullptr;
    ASSERT_EQ(0, IREC_OpenRecHandle(idno.c_str(), deviceId, 0, 0, &handle));
    IREC_SetRecStatus(handle, 1);
    const std::vector<uint8_t> frame(64, 1);
    const uint64_t base = (uint64_t{now.wHour} * 3600 + now.wMinute * 60 + now.wSecond) * 1000000;
    for (int i = 0; i < 50; ++i) {
        const uint64_t us = base + uint64_t(i) * 40000;
        IREC_InputRecData(handle, frame.data(), static_cast<int>(frame.size()), i % 25 ? 0x63643100 : 0x63643000,
                          static_cast<uint32_t>(us), static_cast<uint32_t>(us >> 32));
    }
    // The channel writes its frames when it closes.
    IREC_CloseRecHandle(handle);
    ASSERT_TRUE(PumpUntil([&] { return IREC_SetRecStatus(handle, 1) != 0; })); // reaped: written and closed
}
