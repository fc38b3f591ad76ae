// One data-flow statistics request of a dialog: sends the read command for
// a device and posts its reply to the owner window as WM_MC_REPLY (WPARAM
// the reply message, which the receiver releases with VADERID_MCReleaseMsg;
// LPARAM this object). Not a singleton.
#pragma once

#include "serverclient/include/VaderId.h"

class CVDvsDevice;
class QObject;

class CDevGet3gInfo {
public:
    static constexpr unsigned kWmMcReply = 0x2501;

    CDevGet3gInfo() = default;
    virtual ~CDevGet3gInfo();
    CDevGet3gInfo(const CDevGet3gInfo&) = delete;
    CDevGet3gInfo& operator=(const CDevGet3gInfo&) = delete;

    // Nothing without a device; the result of the send otherwise.
    int Start(CVDvsDevice* device, QObject* owner);
    // Gives the request handle back.
    void Release();
    CVDvsDevice* GetDevice() const { return m_device; }
    void* GetHandle() const { return m_handle; }

    static void OnReplyCB(_IDNMngCmdMsg* message, void* user);
    void PostReply(_IDNMngCmdMsg* message);

private:
    void* m_handle = nullptr;
    CVDvsDevice* m_device = nullptr;
    QObject* m_owner = nullptr;
};
