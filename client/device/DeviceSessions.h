// The upload and configuration-set sessions of the device commands, started
// the same way everywhere: an opened session gets its message callback and
// starts. The dialogs and the several-device write (CSeveralDeviceWrite)
// own their upload, upgrade and configuration-set sessions through the
// library's owners (CUploadHandle, CDevUpgradeHandle, CSetDevCfgHandle of
// VaderIdHandles.h), which stop and close them when they go.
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

// Opens into *handle the set of an uploaded configuration (value and
// destination name of the upload's result) on the device idno, gives it
// its message callback and starts it. False when no session was opened: no
// message will ever come for it, so the caller counts it as failed itself.
// (The library's start answers 1 both when its thread started and for a
// handle it does not know, so its answer tells nothing here.)
inline bool StartSet(VADERID_HANDLE* handle, const char* idno, int value, const char* destination, void* user,
                     SessionMsgCallback callback)
{
    VADERID_ULOpenSetDevCfg(handle, idno, value, destination);
    if (!*handle)
        return false;
    VADERID_ULSetSetDCfgMsgCB(*handle, user, callback);
    VADERID_ULStartSetDevCfg(*handle);
    return true;
}

} // namespace devsession
