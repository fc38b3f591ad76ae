// Owners of Livrane's session handles for our C++ callers: each stops and
// closes its session when it goes (CUniqueHandle), as every caller did by
// hand. Stopping a session that never started does nothing.
//
// Threads: as the session's calls; a session is ended on the thread that
// owns it, never from one of its own callbacks.
#pragma once

#include "common/CUniqueHandle.h"
#include "platform/livrane/LivraneMedia.h"

namespace livrane {

inline void EndSnapshot(LVR_HANDLE session)
{
    LVR_StopSnapshot(session);
    LVR_CloseSnapshot(session);
}

} // namespace livrane

// A snapshot download (LVR_OpenSnapshot).
using CSnapshotSessionHandle = CUniqueHandle<LVR_HANDLE, livrane::EndSnapshot>;
