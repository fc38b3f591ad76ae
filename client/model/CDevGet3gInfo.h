// One data-flow statistics request of a dialog: sends the read command for
// a device and posts its reply to the owner window as WM_MC_REPLY (WPARAM
// the reply message, which the posted message gives back when it goes
// unless the receiver detaches it into a CMngCmdMsgPtr of its own; LPARAM
// this object). Not a singleton.
#pragma once

#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <functional>
#include <string>
#include <utility>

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
    // Start in two steps: the device's id-no taken on the model's thread,
    // the read sent later from any thread (1 when nothing was prepared).
    void Prepare(CVDvsDevice* device, QObject* owner);
    int Send();
    // Called on the library's thread after each reply is posted to the
    // owner, while the request still holds its handle (an owner that keeps
    // a window of reads out sends the next one from there, and may take and
    // give back the handle). Set before the read is sent.
    void SetAnswered(std::function<void()> answered) { m_answered = std::move(answered); }
    // Gives the request handle back.
    void Release();
    CVDvsDevice* GetDevice() const { return m_device; }
    void* GetHandle() const { return m_handle.Get(); }
    // The handle, now the caller's: given back when the caller's owner goes
    // (empty when none is held).
    CCommandRequestHandle TakeHandle() { return std::move(m_handle); }

    static void OnReplyCB(_IDNMngCmdMsg* message, void* user);
    void PostReply(_IDNMngCmdMsg* message);

private:
    CCommandRequestHandle m_handle;
    CVDvsDevice* m_device = nullptr;
    QObject* m_owner = nullptr;
    std::string m_idno;
    std::function<void()> m_answered;
};
