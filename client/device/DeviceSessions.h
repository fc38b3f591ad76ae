// The upload sessions of the device dialogs, started the same way
// everywhere: an opened upload gets its message callback and starts. The
// dialogs own their upload, upgrade and configuration-set sessions through
// the library's owners (CUploadHandle, CDevUpgradeHandle, CSetDevCfgHandle
// of VaderIdHandles.h), which stop and close them when they go.
// User-interface thread only.
#pragma once

#include "serverclient/include/VaderId.h"

namespace devsession {

// False when no upload was opened or the library refused its start (the
// local file cannot be opened): no message will ever come for it, so the
// caller ends the run itself.
inline bool StartUpload(VADERID_HANDLE handle, void* user, SessionMsgCallback callback)
{
    if (!handle)
        return false;
    VADERID_ULSetUploadMsgCB(handle, user, callback);
    return VADERID_ULStartUpload(handle) == 0;
}

} // namespace devsession
