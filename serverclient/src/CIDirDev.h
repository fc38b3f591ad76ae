// The process-wide holder of the device-list change notice.
//
// The login thread calls NotifyDeviceChange when the server says the
// device list changed; the callback runs under this object's lock, which
// its setter takes too. Created on first use, released by the library's
// uninitialisation.
#pragma once

#include "common/CMutexLock.h"
#include "serverclient/include/VaderId.h"

class CIDirDev {
public:
    static CIDirDev* Get();
    static void Release();

    virtual ~CIDirDev() = default;
    void SetDeviceChangeCallback(void* user, DeviceChangeCallback function);
    void NotifyDeviceChange(int code);

private:
    CIDirDev() = default;

    CMutexLock m_lock; // guards the pair below
    DeviceChangeCallback m_function = nullptr;
    void* m_user = nullptr;
};
