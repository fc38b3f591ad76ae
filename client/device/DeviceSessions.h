// The upload sessions of the device dialogs, started the same way
// everywhere: an opened upload gets its message callback and starts. The
// dialogs own their upload, upgrade and configuration-set sessions through
// the library's owners (CUploadHandle, CDevUpgradeHandle, CSetDevCfgHandle
// of VaderIdHandles.h), which stop and close them when they go.
// User-interface thread only.
#pragma once

#include "serverclient/include/VaderId.h"

namespace devsession {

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
