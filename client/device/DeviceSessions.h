// The upload, upgrade and configuration-set sessions of the device
// dialogs, ended and started the same way everywhere: a session is stopped,
// closed and its handle forgotten; an opened upload gets its message
// callback and starts. User-interface thread only.
#pragma once

#include "serverclient/include/VaderId.h"

namespace devsession {

inline void EndUpload(VADERID_HANDLE* handle)
{
    if (*handle) {
        VADERID_ULStopUpload(*handle);
        VADERID_ULCloseUpload(*handle);
        *handle = nullptr;
    }
}

inline void EndUpgrade(VADERID_HANDLE* handle)
{
    if (*handle) {
        VADERID_DUStopDevUgprade(*handle);
        VADERID_DUCloseDevUpgrade(*handle);
        *handle = nullptr;
    }
}

inline void EndSetCfg(VADERID_HANDLE* handle)
{
    if (*handle) {
        VADERID_ULStopSetDevCfg(*handle);
        VADERID_ULCloseSetDevCfg(*handle);
        *handle = nullptr;
    }
}

// False when no upload was opened (nothing started).
inline bool StartUpload(VADERID_HANDLE handle, void* user, SessionMsgCallback callback)
{
    if (!handle)
        return false;
    VADERID_ULSetUploadMsgCB(handle, user, callback);
    VADERID_ULStartUpload(handle);
    return true;
}

} // namespace devsession
